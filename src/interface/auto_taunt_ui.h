// The HUD's auto-taunt countdown: a ring that empties as the local prop's countdown runs out,
// turning from its calm colour to its warning colour.
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

namespace mimicry {

class PlayerAutoTaunt;
class PlayerController;

class AutoTauntUI : public Component {
    MIMICRY_COMPONENT(AutoTauntUI)
public:
    GameObject* _widgets = nullptr;  // shown or hidden as a whole
    Image* _cooldownImage = nullptr;
    Color _beginColor{0.47f, 0.74f, 0.38f, 1.f};
    Color _endColor{0.93f, 0.36f, 0.30f, 1.f};

    void OnLocalPlayerSpawn(PlayerController& player);
    void OnCooldownUpdate(float progress);
    void OnToggle(bool visible);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Unbind();
    Ref<PlayerAutoTaunt> _autoTaunt;
    bool _subscribed = false;
};

}  // namespace mimicry
