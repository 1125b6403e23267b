// A link breaks beyond 6 m, beyond 110 degrees off the hunter's facing, and after 0.7 s of
// scenery in between; just inside those limits it holds and completes.
#include "controller_fixture.h"

namespace mimicry::test {
namespace {

// Starts one capture link between a hunter and a prop on separate clients, disturbs it in one way,
// and measures when it ends. Each case names the disturbance, its size and whether the link should
// break. The prop is moved in its own world, while the wall is put into the hunter's. The end
// time, counted from the shot or from the disturbance, then separates a broken link from a
// completed one, and the prop's team confirms the outcome.
enum class Push { Distance, Angle, Occlusion };

struct BreakCase {
    const char* name;
    Push push;
    float amount;  // metres, degrees off the facing, or seconds of occlusion
    bool breaks;
};

class CaptureBreak : public TwoClients, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(CaptureBreak, BreaksOnlyPastTheLimit) {
    const BreakCase c = GetParam();
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    AimLevel(*hunter, {0, 0, 1});
    StepFor(0.3);

    // Counting starts before the shot, so no award can be missed.
    const auto captured = CountCaptures(*hunter);
    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching()) << "the shot found no prop";
    const double start = hunterWorld->time().time;
    const float captureTime = hunter->hunterCapture().TimeToCatch();
    // The longest disturbance must fit in before the link completes by itself: 0.2 s of holding
    // plus 0.9 s of wall is 1.1 s.
    ASSERT_GT(captureTime, 1.5f);
    StepFor(0.2);

    double brokeAt = -1;
    GameObject* wall = nullptr;
    switch (c.push) {
        case Push::Distance: {
            World::Scope scope(*propWorld);
            prop->Teleport({0, 0, c.amount});
            break;
        }
        case Push::Angle: {
            const float r = glm::radians(c.amount);
            World::Scope scope(*propWorld);
            // The prop stays on a circle of 4 m round the hunter, so only the angle can break the
            // link: 125 degrees puts it at about (3.28, 0, -2.29).
            prop->Teleport({4.f * std::sin(r), 0, 4.f * std::cos(r)});
            break;
        }
        case Push::Occlusion: {
            // Only the hunter's client looks for scenery in between.
            World::Scope scope(*hunterWorld);
            wall = &hunterWorld->CreateObject("Wall");
            wall->SetLayer(hunterWorld->NameToLayer("StaticEnvironment"));
            // Halfway between the hunter at z = 0 and the prop at z = 4, across the line between
            // them.
            wall->transform().SetPosition({0, 1, 2});
            wall->AddComponent<BoxCollider>().SetSize({3, 3, 0.2f});
            break;
        }
    }
    const double pushedAt = hunterWorld->time().time;
    // The extra second lets a link that holds run to its end. Completing and breaking both clear
    // IsCatching, so the loop records only the time.
    while (hunterWorld->time().time - start < captureTime + 1.0) {
        Step();
        if (wall != nullptr && hunterWorld->time().time - pushedAt >= c.amount) {
            hunterWorld->Destroy(*wall);
            wall = nullptr;
        }
        if (brokeAt < 0 && !hunter->hunterCapture().IsCatching()) brokeAt = hunterWorld->time().time;
        if (!hunter->hunterCapture().IsCatching()) break;
    }
    ASSERT_GE(brokeAt, 0) << "the link never ended";
    if (c.breaks) {
        EXPECT_EQ(*captured, 0);
        EXPECT_LT(brokeAt - start, captureTime);
        if (c.push == Push::Occlusion) {
            EXPECT_NEAR(brokeAt - pushedAt, 0.7, 3.5 * kFrame);
        }
        // The prop's client learns of the break by message, so it gets a moment to catch up.
        ASSERT_TRUE(StepUntil([&] { return !prop->propCapture().IsBeingCaptured(); }, 1.0));
        EXPECT_EQ(prop->_team, GameProperties::PROPS);
        EXPECT_EQ(prop->propCapture().CatchingHunterID(), -1);
    } else {
        // The link completes on time; the award follows when the server hands the claim back.
        EXPECT_NEAR(brokeAt - start, captureTime, 2.5 * kFrame);
        ASSERT_TRUE(StepUntil([&] { return *captured > 0; }, 1.0));
        StepFor(0.3);
        EXPECT_EQ(*captured, 1);
        ASSERT_TRUE(StepUntil([&] { return prop->_team == GameProperties::HUNTERS; }, 1.0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CaptureBreak,
    ::testing::Values(BreakCase{"Beyond6m", Push::Distance, 6.6f, true}, BreakCase{"Within6m", Push::Distance, 5.5f, false},
                      BreakCase{"Beyond110deg", Push::Angle, 125.f, true}, BreakCase{"Within110deg", Push::Angle, 95.f, false},
                      BreakCase{"Occluded08s", Push::Occlusion, 0.9f, true},
                      BreakCase{"Occluded05s", Push::Occlusion, 0.5f, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mimicry::test
