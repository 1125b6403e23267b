// The hunter's proximity meter: how near the closest prop is, full at `_hotDistance` or nearer,
// empty at `_coldDistance` or farther (or with no prop about). Only in a room that switches it
// on ("EnableProxyMeter"), and only while the local player hunts.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "player/character_watch.h"

namespace mimicry {

class PlayerController;
class Slider;

class ProximitySlider : public Component {
    MIMICRY_COMPONENT(ProximitySlider)
  public:
    Slider* _slider = nullptr;  // shown and hidden with its object
    float _hotDistance = 5.f;   // metres
    float _coldDistance = 20.f;
    Ref<PlayerController> _localPlayer;
    std::vector<Ref<PlayerController>> _otherPlayers;
    bool _gameAllowsProxyMeter = false;

    // The meter's value for the nearest prop at distance d (metres).
    float ValueAt(float d) const;
    // What the meter shows now (0 when hidden).
    float value() const;

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;

  private:
    void Subscribe();
    void ReadRoomSetting();
    void Show(bool show);

    CharacterWatch _watch{_localPlayer, _otherPlayers};
    bool _roomSettingRead = false;
};

}  // namespace mimicry
