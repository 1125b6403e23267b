/*
 * Animates gained experience on a level bar and opens a reward popup for each level passed.
 * Enabling an auto-updating widget, or calling UpdateXP, starts the CountUp routine, which feeds
 * intermediate totals to ShowState and calls LevelUp between level segments. LevelUp looks the
 * reward up and hands it to RewardPanel for display. Two preferences carry state between runs: the
 * experience last counted to and the highest level already announced.
 */
#include "progression/level_widget.h"

#include <algorithm>
#include <cctype>

#include "platform/graphics.h"
#include "platform/ui.h"
#include "progression/customization_menu.h"
#include "progression/economy.h"
#include "progression/item_icons.h"
#include "progression/level_rewards.h"
#include "settings/localization.h"

namespace mimicry {

MIMICRY_REGISTER(RewardPanel, Field("_title", &RewardPanel::_title), Field("_skillText", &RewardPanel::_skillText),
                 Field("_coinImages", &RewardPanel::_coinImages), Field("_coinText", &RewardPanel::_coinText),
                 Field("_itemText", &RewardPanel::_itemText), Field("_rewardImage", &RewardPanel::_rewardImage),
                 Field("_rewardPS", &RewardPanel::_rewardPS));

MIMICRY_REGISTER(LevelWidget, Field("_autoUpdate", &LevelWidget::_autoUpdate),
                 Field("_updateDelay", &LevelWidget::_updateDelay), Field("_updateTime", &LevelWidget::_updateTime),
                 Field("_levelLabel", &LevelWidget::_levelLabel), Field("_xpLabel", &LevelWidget::_xpLabel),
                 Field("_addedText", &LevelWidget::_addedText), Field("_progressFill", &LevelWidget::_progressFill),
                 Field("_rewardPanel", &LevelWidget::_rewardPanel), Field("_fireworks", &LevelWidget::_fireworks),
                 Field("_isInMainMenu", &LevelWidget::_isInMainMenu));

namespace {

void SetText(GameObject* object, const std::string& value) {
    if (object == nullptr) return;
    if (Text* text = object->GetComponent<Text>()) text->SetText(value);
}

void Show(GameObject* object, bool visible) {
    if (object != nullptr) object->SetActive(visible);
}

const char* KindKey(ITEMTYPE type) {
    switch (type) {
        case HUNTER: return "progression.kind.hunter";
        case HAT: return "progression.kind.hat";
        case FACE: return "progression.kind.face";
        case TAUNT: return "progression.kind.taunt";
        default: return "progression.kind.prop";
    }
}

}  // namespace

// ---- reward popup

void RewardPanel::SetReward(int completedLevel, int coins, const std::string& skill, std::optional<ITEMTYPE> type,
                            const std::string& name) {
    // The panel is reused, so everything is hidden first; a coin popup after an item popup would
    // otherwise still show the item's name and picture.
    for (GameObject* o : {_skillText, _coinImages, _coinText, _itemText, _rewardImage}) Show(o, false);
    // Completing level c reaches level c + 1.
    SetText(_title, Localization::GetLocalized("progression.levelup", completedLevel + 1));
    if (!skill.empty()) {
        std::string key = "skills." + skill;
        // Dive becomes the key skills.dive. The lambda takes unsigned char because tolower is
        // undefined for negative char values.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        SetText(_skillText, Localization::GetLocalized("progression.newskill", Localization::GetLocalized(key)));
        Show(_skillText, true);
    } else if (coins > 0) {
        SetText(_coinText, "+" + std::to_string(coins));
        Show(_coinImages, true);
        Show(_coinText, true);
    } else if (type.has_value() && !name.empty()) {
        SetText(_itemText, Localization::GetLocalized(KindKey(*type), ItemLabel(*type, name)));
        Show(_itemText, true);
        if (Image* image = _rewardImage != nullptr ? _rewardImage->GetComponent<Image>() : nullptr) {
            image->sprite = world().Get<ItemIcons>().Sprite(*type, name);
            // An item without a picture keeps the image hidden and shows its name alone.
            Show(_rewardImage, !image->sprite.empty());
        }
    }
    if (_rewardPS != nullptr) {
        if (ParticleSystem* burst = _rewardPS->GetComponent<ParticleSystem>()) burst->Play();
    }
}

// ---- level widget

int LevelWidget::FirstXpOfLevel(int level) {
    // The threshold is a starting guess. The first loop climbs while the formula is still below
    // the level, the second steps back while one point less would do. If the threshold for level 3
    // is 56 but the formula still says 2 there, the result is 57 or more. Both loops rely on the
    // formula not falling as experience grows.
    int xp = std::max(0, Economy::GetXPToReachLevel(level));
    while (Economy::GetLevelFromXP(xp) < level) ++xp;
    while (xp > 0 && Economy::GetLevelFromXP(xp - 1) >= level) --xp;
    return xp;
}

void LevelWidget::OnCreate() {
    // The bar grows from the left as experience comes in.
    if (_progressFill != nullptr) {
        if (Image* fill = _progressFill->GetComponent<Image>()) {
            fill->type = ImageType::Filled;
            fill->fillMethod = FillMethod::Horizontal;
        }
    }
}

void LevelWidget::OnEnabled() {
    if (!_autoUpdate) return;
    const int from = world().prefs().GetInt(PREVIOUS_XP_KEY, 0);
    UpdateXP(from, world().Get<Economy>().GetXP() - from);
}

void LevelWidget::ShowState(int xp, int added) {
    const int level = Economy::GetLevelFromXP(xp);
    const int base = Economy::GetXPToReachLevel(level);
    // The floor of 1 keeps the division below defined, and the clamp holds the bar within its ends
    // where formula and thresholds disagree. With thresholds of 20 and 56, 30 experience reads
    // 10/36 and fills about 0.28 of the bar.
    const int span = std::max(1, Economy::GetXPToReachLevel(level + 1) - base);
    const int into = std::clamp(xp - base, 0, span);
    SetText(_levelLabel, std::to_string(level));
    SetText(_xpLabel, std::to_string(into) + "/" + std::to_string(span));
    SetText(_addedText, "+" + std::to_string(added));
    Show(_addedText, added != 0);
    if (_progressFill != nullptr) {
        if (Image* fill = _progressFill->GetComponent<Image>()) fill->fillAmount = float(into) / float(span);
    }
}

void LevelWidget::UpdateXP(int from, int toAdd) {
    // Two counts running together would overwrite each other's labels, so the newer one replaces
    // the older.
    StopRoutine(_routine);
    _routine = StartRoutine(CountUp(from, toAdd));
}

void LevelWidget::LevelUp(int completed) {
    Preferences& prefs = world().prefs();
    // Holds the highest level announced, so a repeated count opens no second popup and fires no
    // second event. It is saved before the popup opens, so quitting during the sequence does not
    // bring it back.
    if (prefs.GetInt(GAVE_REWARD_FOR_KEY, 0) >= completed) return;
    prefs.SetInt(GAVE_REWARD_FOR_KEY, completed);
    prefs.Save();
    const LevelReward reward = world().Get<LevelRewards>().GetLevelReward(completed);
    if (_rewardPanel != nullptr) {
        _rewardPanel->SetActive(true);
        if (RewardPanel* panel = _rewardPanel->GetComponent<RewardPanel>()) {
            panel->SetReward(completed, reward.coinReward, reward.skillReward, reward.itemType, reward.itemName);
        }
    }
    if (_fireworks != nullptr) {
        if (ParticleSystem* fx = _fireworks->GetComponent<ParticleSystem>()) fx->Play();
    }
    OnLevelUp(completed);
}

Routine LevelWidget::CountUp(int from, int toAdd) {
    ShowState(from, toAdd);
    co_await Wait(_updateDelay);
    // Recorded before the counting starts: a count cut short after this point is not replayed by
    // the next OnEnabled, while one stopped during the delay is.
    world().prefs().SetInt(PREVIOUS_XP_KEY, from + toAdd);
    if (toAdd == 0) co_return;
    const int target = from + toAdd;
    int level = Economy::GetLevelFromXP(from);
    const int lastLevel = Economy::GetLevelFromXP(target);
    // One segment per level touched: going from level 3 to 5 takes three, or 6 seconds at the
    // default 2. The pauses at level-ups are not part of it.
    const float total = _updateTime * float(lastLevel - level + 1);
    float spent = 0.f;
    int at = from;
    while (true) {
        // The segment of this level ends where the formula reaches the next one.
        const int end = level < lastLevel ? FirstXpOfLevel(level + 1) : target;
        const int start = at;
        for (float t = 0.f; t < _updateTime; t += world().time().deltaTime) {
            at = start + int(std::nearbyint(double(end - start) * double(t / _updateTime)));
            // The bar never shows the next level before the formula does.
            if (Economy::GetLevelFromXP(at) > level) at = end - 1;
            // The remaining amount shrinks over the whole run, not per level: halfway through, 40
            // added experience reads +20.
            const int left = toAdd - int(std::nearbyint(double(toAdd) * double(std::min(1.f, (spent + t) / total))));
            ShowState(at, left);
            co_await NextFrame();
        }
        spent += _updateTime;
        at = end;
        if (level >= lastLevel) break;
        // The segment ended on the first total of the next level, so one point less holds the old
        // level's bar on screen for a second before the popup opens.
        ShowState(at - 1, toAdd - int(std::nearbyint(double(toAdd) * double(std::min(1.f, spent / total)))));
        co_await Wait(1.0);
        LevelUp(level);
        ++level;
        ShowState(at, toAdd - int(std::nearbyint(double(toAdd) * double(std::min(1.f, spent / total)))));
    }
    ShowState(target, 0);
    co_await Wait(1.0);
    Show(_addedText, false);
    if (_rewardPanel != nullptr && _rewardPanel->activeSelf()) {
        co_await Wait(2.0);
        _rewardPanel->SetActive(false);
    }
}

}  // namespace mimicry
