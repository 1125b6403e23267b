// The character template's camera as a player meets it: how far a mouse move turns the view with
// the default settings.
#include <cmath>

#include "movement_template_fixture.h"

namespace mimicry::test {
namespace {

using CameraTemplate = TemplateTest;

// About an inch of mouse at 800 dots per inch turns a quarter circle; a tenth of a screen for a
// long move is too slow to play.
TEST_F(CameraTemplate, AThousandCountsOfMouseTurnAboutAQuarterCircle) {
    // The controller never initialises here, so the camera is read by its orbit angle.
    const float before = cameraController->_phi;
    for (int i = 0; i < 10; ++i) cameraController->OnPlayerLook(100.f, 0.f);
    const float turned = glm::degrees(std::abs(cameraController->_phi - before));
    EXPECT_GT(turned, 75.f);
    EXPECT_LT(turned, 105.f);
}

}  // namespace
}  // namespace mimicry::test
