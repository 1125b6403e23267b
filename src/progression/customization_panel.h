// The choices of the pre-game screen: one row per kind (hunter, hat, face, taunt, prop item)
// and the skill. A row steps through the items the player may see (hidden ones only once
// owned); an owned or free item is chosen at once, a locked one is shown with its price and
// the row's unlock button buys it. The skill row keeps a skill above the player's level
// locked: it shows the level it comes with and the start button cannot be pressed.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

class CustomizationRow : public Component {
    MIMICRY_COMPONENT(CustomizationRow)
public:
    static constexpr int SKILL_ROW = -1;

    int _type = SKILL_ROW;               // an ITEMTYPE, or SKILL_ROW
    GameObject* _value = nullptr;        // Text: the shown item
    GameObject* _price = nullptr;        // Text: price or lock level
    GameObject* _prev = nullptr;         // Buttons
    GameObject* _next = nullptr;
    GameObject* _unlockButton = nullptr;  // Button: buys the shown item
    GameObject* _unlockPopup = nullptr;   // shown when the coins are short
    GameObject* _startGameButton = nullptr;  // the skill row locks it
    GameObject* _balance = nullptr;       // Text: the player's coins

    // The names the row steps through, in catalogue order.
    std::vector<std::string> Choices() const;
    const std::string& shown() const { return _shown; }
    // Steps by `delta` (wrapping) and chooses the item when it may be worn.
    void Step(int delta);
    // Shows `name`; chooses it when owned or free, otherwise offers it for sale.
    void Show(const std::string& name);
    // Spends the shown item's price, owns and chooses it. False (the popup opens) when short.
    bool Unlock();
    bool locked() const { return _locked; }

    void OnStart() override;
    void OnEnabled() override;
    void OnUpdate() override;

private:
    void Refresh();
    std::string _shown;
    bool _locked = false;
};

}  // namespace mimicry
