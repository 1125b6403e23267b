/*
 * Press raises OnPress locally, then starts the click and the jolt through an RPC, or directly
 * when the object has no network view. OnUpdate adds a punch offset to the stored rest position
 * until kPunchTime has passed; a negative _punchStarted means no jolt is running.
 */
#include "mechanisms/button_press.h"

#include "platform/audio.h"
#include "platform/multiplayer.h"
#include "platform/tween.h"

namespace mimicry {

namespace {
constexpr double kPunchTime = 1.5;
const glm::vec3 kPunch(0.f, -0.5f, 0.f);
}  // namespace

void ButtonPress::OnCreate() {
    _sfxSource = GetComponent<AudioSource>();
    if (_button != nullptr) _buttonRest = _button->transform().localPosition();
}

void ButtonPress::Press() {
    OnPress(leftOrRight);
    if (NetworkView* view = GetComponent<NetworkView>()) {
        view->RPC("RPCPlayPressSFX");
    } else {
        RPCPlayPressSFX();
    }
}

void ButtonPress::RPCPlayPressSFX() {
    if (_sfxSource != nullptr) _sfxSource->Play();
    if (_button == nullptr) return;
    // The rest is read again only when no jolt is running. During one the button is displaced, and
    // taking that as its rest would leave it shifted for good.
    if (_punchStarted < 0) _buttonRest = _button->transform().localPosition();
    _punchStarted = world().time().time;
}

void ButtonPress::OnUpdate() {
    if (_punchStarted < 0 || _button == nullptr) return;
    const double elapsed = world().time().time - _punchStarted;
    _button->transform().SetLocalPosition(_buttonRest + tween::Punch(kPunch, elapsed, kPunchTime));
    if (elapsed >= kPunchTime) _punchStarted = -1.0;
}

MIMICRY_REGISTER(ButtonPress, Field("leftOrRight", &ButtonPress::leftOrRight), Field("_button", &ButtonPress::_button));
MIMICRY_RPC(ButtonPress, RPCPlayPressSFX, RpcDelivery::AllViaServer, RpcSender::Member);

}  // namespace mimicry
