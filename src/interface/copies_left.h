// How many object copies the local prop may still make, on the copy button.
#pragma once

#include <optional>

#include "match/game_properties.h"
#include "platform/engine.h"

namespace mimicry {

class PlayerController;
class Text;

class CopiesLeft : public Component {
    MIMICRY_COMPONENT(CopiesLeft)
public:
    Text* _copiesLeftText = nullptr;
    GameObject* _copiesLeftButton = nullptr;
    Ref<PlayerController> _localPlayer;

    void OnCopied(int copiesLeft);
    void OnLocalPlayerChangedTeam(std::optional<TEAM> team);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Bind(PlayerController& player);
    void Unbind();
    bool _subscribed = false;
};

}  // namespace mimicry
