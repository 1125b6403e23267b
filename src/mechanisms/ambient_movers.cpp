/*
 * Each mover stores its placed pose in OnStart, then sets its pose afresh every frame from that
 * rest and AmbientClock. Nothing is added up from frame to frame, so slow frames cause no drift.
 */
#include "mechanisms/ambient_movers.h"

#include "platform/multiplayer.h"
#include "platform/tween.h"

namespace mimicry {

using tween::LoopType;

double AmbientClock(World& world) {
    Multiplayer& net = Multiplayer::Of(world);
    return net.InRoom() ? net.serverTime() : world.time().time;
}

glm::vec3 PlatformMovementsPingPong::PlaceAt(double t) const {
    // Progress runs to 1 and back to 0: with time 10 the platform is at the far end at t = 10 and
    // at rest again at t = 20.
    return _rest + amountMov * tween::Progress(t, time, LoopType::PingPong);
}

void PlatformMovementsPingPong::OnUpdate() { transform().SetLocalPosition(PlaceAt(AmbientClock(world()))); }

void WaterWheelRotation::OnUpdate() {
    const float turn = tween::Progress(AmbientClock(world()), _TimeToCompleteRound, LoopType::Loop);
    // The turn stands to the right of _rest, so the wheel spins about its own x axis as placed,
    // not its parent's.
    transform().SetLocalRotation(_rest * tween::Turns(glm::vec3(1, 0, 0), turn));
}

void WindTurbineBladesRotation::OnUpdate() {
    // Any text other than "x" or "y" selects the z axis.
    const glm::vec3 axis = rotationAxis == "x" ? glm::vec3(1, 0, 0) : (rotationAxis == "y" ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1));
    const float turn = tween::Progress(AmbientClock(world()), timeToFullCircle, LoopType::Loop);
    transform().SetLocalRotation(_rest * tween::Turns(axis, turn));
}

MIMICRY_REGISTER(PlatformMovementsPingPong, Field("time", &PlatformMovementsPingPong::time),
                 Field("amountMov", &PlatformMovementsPingPong::amountMov));
MIMICRY_REGISTER(WaterWheelRotation, Field("_TimeToCompleteRound", &WaterWheelRotation::_TimeToCompleteRound));
MIMICRY_REGISTER(WindTurbineBladesRotation, Field("timeToFullCircle", &WindTurbineBladesRotation::timeToFullCircle),
                 Field("rotationAxis", &WindTurbineBladesRotation::rotationAxis));

}  // namespace mimicry
