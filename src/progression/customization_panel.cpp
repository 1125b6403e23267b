/*
 * Runs one row of the pre-game screen, stepping through either the skills or the items of one
 * catalogue kind. The arrow buttons, the opening of the screen and a purchase all lead to Show,
 * which records the name, works out whether it is locked, stores the choice and lets Refresh
 * repaint the widgets. Unlock pays through Economy and records ownership in Unlockables before it
 * shows the item again. The row keeps just the shown name and its lock flag, so Show must run
 * again before a change of ownership or level is noticed.
 */
#include "progression/customization_panel.h"

#include <algorithm>
#include <cctype>

#include "match/game_properties.h"
#include "platform/ui.h"
#include "progression/customization.h"
#include "progression/customization_menu.h"
#include "progression/economy.h"
#include "progression/level_rewards.h"
#include "progression/unlockables.h"
#include "settings/localization.h"
#include "skills/skill.h"

namespace mimicry {

MIMICRY_REGISTER(CustomizationRow, Field("_type", &CustomizationRow::_type), Field("_value", &CustomizationRow::_value),
                 Field("_price", &CustomizationRow::_price), Field("_prev", &CustomizationRow::_prev),
                 Field("_next", &CustomizationRow::_next), Field("_unlockButton", &CustomizationRow::_unlockButton),
                 Field("_unlockPopup", &CustomizationRow::_unlockPopup),
                 Field("_startGameButton", &CustomizationRow::_startGameButton),
                 Field("_balance", &CustomizationRow::_balance));

namespace {

// The order here is the order the arrows step through.
constexpr const char* kSkills[] = {"Speed", "Dive", "Smoke", "Decoy", "Stun", "Grapple"};

// A null object, or one without a Text, is skipped, so a row can leave out widgets it has no use
// for.
void SetText(GameObject* object, const std::string& value) {
    if (object == nullptr) return;
    if (Text* text = object->GetComponent<Text>()) text->SetText(value);
}

void OnClick(GameObject* object, Component& owner, std::function<void()> action) {
    if (object == nullptr) return;
    if (Button* button = object->GetComponent<Button>()) button->onClick.Subscribe(std::move(action), &owner);
}

// Table keys are lower case: "Grapple" is looked up as "skills.grapple". Taking each character as
// unsigned char keeps tolower defined for bytes above 127.
std::string SkillLabel(const std::string& skill) {
    std::string key = "skills." + skill;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return Localization::GetLocalized(key);
}

}  // namespace

// The list is built afresh on each call, so an item that stops being hidden turns up at the next
// step.
std::vector<std::string> CustomizationRow::Choices() const {
    std::vector<std::string> out;
    if (_type == SKILL_ROW) {
        // Only the skills this build carries.
        for (const char* skill : kSkills) {
            if (ComponentRegistry::Instance().Find(Skill::ComponentNameFor(skill)) != nullptr) out.emplace_back(skill);
        }
        return out;
    }
    const Customization& catalogue = world().Get<Customization>();
    for (const CatalogueItem& item : catalogue.GetTypeDictionary(_type)) {
        if (!catalogue.IsItemHidden(_type, item.name)) out.push_back(item.name);
    }
    return out;
}

void CustomizationRow::OnStart() {
    OnClick(_prev, *this, [this] { Step(-1); });
    OnClick(_next, *this, [this] { Step(1); });
    OnClick(_unlockButton, *this, [this] { Unlock(); });
    if (_unlockPopup != nullptr) _unlockPopup->SetActive(false);
    // Fills _shown and paints the widgets at once, so the first click already has a name to step
    // from.
    OnEnabled();
}

void CustomizationRow::OnEnabled() {
    // Every time the screen opens it starts from what the player wears.
    if (_type == SKILL_ROW) {
        std::string stored = world().prefs().GetString(GameProperties::SELECTED_SKILL, "");
        // Show writes the name back to the preferences, so the "Speed" fallback becomes the stored
        // skill too.
        Show(stored.empty() ? "Speed" : stored);
    } else {
        Show(world().Get<Customization>().GetSelectedName(_type));
    }
}

void CustomizationRow::OnUpdate() {
    // The screen makes its start button usable when it opens: a locked skill keeps it unusable.
    if (_type != SKILL_ROW || !_locked || _startGameButton == nullptr) return;
    // This can only switch the button off; Refresh switches it on again once an unlocked skill is
    // shown.
    if (Button* start = _startGameButton->GetComponent<Button>()) start->interactable = false;
}

void CustomizationRow::Step(int delta) {
    const std::vector<std::string> choices = Choices();
    // An empty list would make the modulo below divide by zero.
    if (choices.empty()) return;
    auto it = std::find(choices.begin(), choices.end(), _shown);
    // A shown name that is not in the list counts as the first entry, so a step forward from it
    // lands on the second.
    const int at = it == choices.end() ? 0 : int(it - choices.begin());
    const int n = int(choices.size());
    // C++ keeps the sign in a remainder, hence the added n: with 6 choices, stepping back from 0
    // gives -1 % 6 = -1, then -1 + 6 = 5, the last entry.
    Show(choices[std::size_t(((at + delta) % n + n) % n)]);
}

void CustomizationRow::Show(const std::string& name) {
    _shown = name;
    if (_unlockPopup != nullptr) _unlockPopup->SetActive(false);
    if (_type == SKILL_ROW) {
        // The skill is stored either way; the start button keeps a locked one out of the game
        // (and the skill is checked again where it is attached).
        world().prefs().SetString(GameProperties::SELECTED_SKILL, name);
        const int required = world().Get<LevelRewards>().RequiredLevel(name);
        // Reaching the required level is enough: a skill that needs level 5 is locked at level 4
        // and open at 5.
        _locked = world().Get<Economy>().GetLevel() < required;
    } else {
        const Customization& catalogue = world().Get<Customization>();
        // A price of 0 means free, so such an item is never locked, whether or not it is recorded
        // as unlocked.
        _locked = catalogue.GetItemPrice(_type, name) > 0 && !world().Get<Unlockables>().IsUnlocked(_type, name);
        // A locked item leaves the earlier selection in place, so browsing past it changes nothing
        // the player wears, and OnEnabled returns to the selected item.
        if (!_locked) world().Get<Customization>().Select(_type, name);
    }
    Refresh();
}

// Relies on the lock flag left by the last Show. A successful purchase clears it, so a second
// click on the same item returns here without paying again.
bool CustomizationRow::Unlock() {
    if (_type == SKILL_ROW || !_locked) return false;
    Economy& economy = world().Get<Economy>();
    const int price = world().Get<Customization>().GetItemPrice(_type, _shown);
    // Checked ahead of SpendCurrency so that a short balance can open the popup; a balance equal
    // to the price is enough.
    if (economy.GetCurrency() < price) {
        if (_unlockPopup != nullptr) _unlockPopup->SetActive(true);
        return false;
    }
    if (!economy.SpendCurrency(price)) return false;
    world().Get<Unlockables>().Unlock(_type, _shown);
    // Must come after the unlock: Show asks Unlockables again, and only then finds the item open,
    // selects it and hides the button.
    Show(_shown);
    return true;
}

void CustomizationRow::Refresh() {
    SetText(_value, _type == SKILL_ROW ? SkillLabel(_shown) : ItemLabel(_type, _shown));
    const int coins = world().Get<Economy>().GetCurrency();
    SetText(_balance, Localization::GetLocalized("progression.balance", coins));
    if (_type == SKILL_ROW) {
        SetText(_price, _locked ? Localization::GetLocalized("progression.fromlevel",
                                                             world().Get<LevelRewards>().RequiredLevel(_shown))
                                : "");
        if (_startGameButton != nullptr) {
            if (Button* start = _startGameButton->GetComponent<Button>()) start->interactable = !_locked;
            if (Image* image = _startGameButton->GetComponent<Image>()) {
                image->color.a = _locked ? 0.5f : 1.f;
            }
        }
        // A skill has a level instead of a price, and SKILL_ROW is no catalogue kind, so the price
        // code below is left to item rows.
        return;
    }
    const int price = world().Get<Customization>().GetItemPrice(_type, _shown);
    SetText(_price, _locked ? std::to_string(price) : "");
    if (_unlockButton != nullptr) {
        _unlockButton->SetActive(_locked);
        // Greyed when the coins are short; a click then explains why.
        if (Image* image = _unlockButton->GetComponent<Image>()) image->color.a = coins >= price ? 1.f : 0.45f;
    }
}

}  // namespace mimicry
