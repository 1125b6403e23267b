// The coin counter: the balance, and how much it just changed by counting away beside it.
//
// It remembers the balance it last showed ("previous_currency"), so a counter that shows itself
// with `_autoUpdate` (the main menu's) counts from what the player saw last up to the balance
// now: once after a game, never twice for the same coins. While shown it follows every change
// of the balance (a purchase, an advert's reward).
#pragma once

#include <optional>

#include "platform/engine.h"
#include "platform/graphics.h"

namespace mimicry {

class CoinWidget : public Component {
    MIMICRY_COMPONENT(CoinWidget)
public:
    static constexpr const char* PREVIOUS_CURRENCY_KEY = "previous_currency";
    // Outside the main menu the counter leaves this long after it has counted.
    static constexpr float LEAVE_AFTER = 2.5f;

    bool _autoUpdate = false;
    float _updateDelay = 2.f;
    float _updateTime = 1.f;
    bool _showDelta = true;
    GameObject* _coinText = nullptr;  // Text: the balance
    GameObject* _toAdd = nullptr;     // Text: "+50" (its parent comes and goes with it)
    bool _isInMainMenu = false;
    Color _lossColor{0.93f, 0.36f, 0.30f, 1.f};  // the delta's box when coins were spent

    // Shows `from` and `delta`, remembers from + delta at once, then (after `_updateDelay` when
    // `delay`) counts the balance up to from + delta and the delta down to 0.
    void UpdateCoins(int from, int delta, bool delay);
    bool counting() const { return static_cast<bool>(_routine); }

    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    Routine Count(int from, int delta, bool delay);
    RoutineHandle _routine;
    bool _subscribed = false;
    std::optional<Color> _gainColor;  // the box's own colour, kept for gains
};

}  // namespace mimicry
