/*
 * Shows the coin balance and plays the count from an old balance to a new one. Being shown with
 * `_autoUpdate` set and each change the Economy reports both lead to UpdateCoins, which stores the
 * new balance in the preferences and starts the Count routine that rewrites the texts frame by
 * frame. They share one routine handle, so a newer count replaces the one under way.
 */
#include "progression/coin_widget.h"

#include <string>

#include "interface/ui_transition.h"
#include "match/game_properties.h"
#include "platform/ui.h"
#include "progression/economy.h"

namespace mimicry {

MIMICRY_REGISTER(CoinWidget, Field("_autoUpdate", &CoinWidget::_autoUpdate),
                 Field("_updateDelay", &CoinWidget::_updateDelay), Field("_updateTime", &CoinWidget::_updateTime),
                 Field("_showDelta", &CoinWidget::_showDelta), Field("_coinText", &CoinWidget::_coinText),
                 Field("_toAdd", &CoinWidget::_toAdd), Field("_isInMainMenu", &CoinWidget::_isInMainMenu));

namespace {

void SetText(GameObject* object, const std::string& value) {
    if (object == nullptr) return;
    if (Text* text = object->GetComponent<Text>()) text->SetText(value);
}

// std::to_string already writes the minus sign, so a gain alone needs its sign added: 50 gives
// "+50", -30 gives "-30", 0 gives "0".
std::string Delta(int delta) { return delta > 0 ? "+" + std::to_string(delta) : std::to_string(delta); }

GameObject* DeltaBox(GameObject* toAdd) {
    if (toAdd == nullptr) return nullptr;
    Transform* parent = toAdd->transform().parent();
    return parent != nullptr ? &parent->gameObject() : toAdd;
}

}  // namespace

void CoinWidget::OnEnabled() {
    if (!_subscribed) {
        world().Get<Economy>().OnCurrencyChange.Subscribe(
            [this](int oldBalance, int newBalance) { UpdateCoins(oldBalance, newBalance - oldBalance, false); }, this);
        _subscribed = true;
    }
    StopRoutine(_routine);
    _routine = {};
    if (_toAdd != nullptr) _toAdd->SetActive(_showDelta);
    const int balance = world().Get<Economy>().GetCurrency();
    if (_autoUpdate) {
        // With 120 remembered and a balance of 170 this counts from 120 with a delta of 50; with
        // nothing remembered it counts up from 0.
        const int from = world().prefs().GetInt(PREVIOUS_CURRENCY_KEY, 0);
        UpdateCoins(from, balance - from, false);
    } else {
        SetText(_coinText, std::to_string(balance));
        if (GameObject* box = DeltaBox(_toAdd)) box->SetActive(false);
    }
}

void CoinWidget::OnDisabled() {
    if (_subscribed) world().Get<Economy>().OnCurrencyChange.Unsubscribe(this);
    _subscribed = false;
}

void CoinWidget::OnDestroyed() { OnDisabled(); }

void CoinWidget::UpdateCoins(int from, int delta, bool delay) {
    StopRoutine(_routine);
    SetText(_coinText, std::to_string(from));
    SetText(_toAdd, Delta(delta));
    // Remembered before any counting: a menu left half-way never counts the same coins again.
    world().prefs().SetInt(PREVIOUS_CURRENCY_KEY, from + delta);
    if (GameObject* box = DeltaBox(_toAdd)) {
        box->SetActive(_showDelta && delta != 0);
        if (Image* back = box != _toAdd ? box->GetComponent<Image>() : nullptr) {
            // Taken once, before the first recolouring: read later, it could pick up the loss
            // colour instead.
            if (!_gainColor) _gainColor = back->color;
            back->color = delta < 0 ? _lossColor : *_gainColor;
        }
    }
    _routine = StartRoutine(Count(from, delta, delay));
}

Routine CoinWidget::Count(int from, int delta, bool delay) {
    if (delay) co_await Wait(_updateDelay);
    if (delta != 0) {
        Text* coins = _coinText != nullptr ? _coinText->GetComponent<Text>() : nullptr;
        Text* added = _toAdd != nullptr ? _toAdd->GetComponent<Text>() : nullptr;
        float elapsed = 0.f;
        // Halfway from 100 with a delta of 50 the texts read 125 and +25. With an `_updateTime` of
        // 0 the loop is skipped.
        while (elapsed < _updateTime) {
            const float t = _updateTime > 0.f ? elapsed / _updateTime : 1.f;
            if (coins != nullptr) coins->SetText(std::to_string(RoundHalfToEven(float(from) + float(delta) * t)));
            if (added != nullptr) added->SetText(Delta(RoundHalfToEven(float(delta) * (1.f - t))));
            co_await NextFrame();
            elapsed += world().time().deltaTime;
        }
    }
    // The loop ends before it has drawn t = 1, so the exact end values are written here.
    SetText(_coinText, std::to_string(from + delta));
    SetText(_toAdd, Delta(0));
    co_await Wait(_updateTime);
    if (GameObject* box = DeltaBox(_toAdd); box != nullptr && box->activeSelf()) UITransition::TransitionOut(*box);
    if (!_isInMainMenu) {
        co_await Wait(LEAVE_AFTER);
        UITransition::TransitionOut(gameObject());
    }
    // Until this point counting() stays true, through the waits as well.
    _routine = {};
}

}  // namespace mimicry
