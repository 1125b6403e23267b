#include "interface/proximity_slider.h"

#include <algorithm>
#include <limits>

#include "match/game_controller.h"
#include "match/game_properties.h"
#include "platform/multiplayer.h"
#include "platform/ui.h"
#include "player/player_controller.h"

namespace mimicry {

MIMICRY_REGISTER(ProximitySlider, Field("_slider", &ProximitySlider::_slider),
                 Field("_hotDistance", &ProximitySlider::_hotDistance),
                 Field("_coldDistance", &ProximitySlider::_coldDistance));

float ProximitySlider::ValueAt(float d) const {
    const float span = _coldDistance - _hotDistance;
    if (span <= 0.f) return d <= _hotDistance ? 1.f : 0.f;
    return 1.f - (std::clamp(d, _hotDistance, _coldDistance) - _hotDistance) / span;
}

float ProximitySlider::value() const {
    return _slider != nullptr && _slider->gameObject().activeSelf() ? _slider->value() : 0.f;
}

void ProximitySlider::OnCreate() {
    _otherPlayers.clear();
    if (_slider != nullptr) {
        _slider->minValue = 0.f;
        _slider->maxValue = 1.f;
        _slider->interactable = false;  // a display, not a control
    }
    Show(false);
    Subscribe();
}

void ProximitySlider::OnStart() {
    ReadRoomSetting();
    Subscribe();
}

void ProximitySlider::ReadRoomSetting() {
    // Read once, on the first frame in the room (a map loaded before joining waits for it): the
    // room's settings are fixed before a game starts. Offline there is no meter.
    Multiplayer& net = Multiplayer::Of(world());
    if (_roomSettingRead || !net.IsConnectedAndReady() || net.offlineMode() || !net.InRoom()) return;
    const Properties& room = net.roomProperties();
    auto it = room.find(GameProperties::ENABLE_PROXY_METER);
    _gameAllowsProxyMeter = it != room.end() && it->second.IsBool() && it->second.AsBool();
    _roomSettingRead = true;
}

void ProximitySlider::Subscribe() {
    _watch.Start(*this, [this](PlayerController* local, std::optional<GameProperties::TEAM> t) {
        Show(local != nullptr && t == GameProperties::HUNTERS);
    });
}

void ProximitySlider::Show(bool show) {
    // A room without the meter never shows it, whatever the team.
    if (_slider != nullptr) _slider->gameObject().SetActive(show && _gameAllowsProxyMeter);
}

void ProximitySlider::OnUpdate() {
    if (!_roomSettingRead) ReadRoomSetting();
    if (!_gameAllowsProxyMeter || _slider == nullptr) return;
    PlayerController* me = _localPlayer.get();
    if (me == nullptr || me->_team != GameProperties::HUNTERS) return;
    // The meter may have been told the team before the room flag was read.
    if (!_slider->gameObject().activeSelf()) Show(true);
    const glm::vec3 at = me->transform().position();
    float nearest = std::numeric_limits<float>::infinity();
    for (const Ref<PlayerController>& other : _otherPlayers) {
        const PlayerController* p = other.get();
        if (p == nullptr || p->_team != GameProperties::PROPS) continue;
        nearest = std::min(nearest, glm::distance(at, p->transform().position()));
    }
    _slider->SetValueWithoutNotify(ValueAt(nearest));
}

void ProximitySlider::OnDestroyed() { _watch.Stop(); }

}  // namespace mimicry
