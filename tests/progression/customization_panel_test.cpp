// The pre-game choices: stepping through the items, buying one, and the skill's level lock.
#include <gtest/gtest.h>

#include "match/game_properties.h"
#include "match/initialization.h"
#include "platform/ui.h"
#include "progression/customization.h"
#include "progression/customization_menu.h"
#include "progression/customization_panel.h"
#include "progression/economy.h"
#include "progression/unlockables.h"
#include "settings/localization.h"

namespace mimicry {
namespace {

// Stands in for the pre-game screen: a world after its first-run setup, a start button and a "not
// enough coins" popup that all rows share. Row adds one customization row wired to them, and
// Stored tells what is saved, which may differ from what a row shows. The scopes opened in here
// end with each call, so a test opens its own before it calls into a row that needs the current
// world.
struct Screen {
    World world;
    GameObject* start = nullptr;
    GameObject* popup = nullptr;
    GameObject* buy = nullptr;

    Screen() {
        World::Scope scope(world);
        // Runs before any row exists, so that a row finds the default items already owned and
        // selected.
        Initialization::RunFirstRunSetup(world);
        start = &world.CreateObject("Start");
        start->AddComponent<Button>();
        start->AddComponent<Image>();
        popup = &world.CreateObject("NotEnough");
        world.RunFrame(0.02f);
    }
    CustomizationRow& Row(int type) {
        World::Scope scope(world);
        GameObject& o = world.CreateObject("Row");
        GameObject& value = world.CreateObject("Value", &o.transform());
        value.AddComponent<Text>();
        GameObject& price = world.CreateObject("Price", &o.transform());
        price.AddComponent<Text>();
        // Overwritten by each call, so buy is the button of the row built last. A test that looks
        // at it must not build another row in between.
        buy = &world.CreateObject("Buy", &o.transform());
        buy->AddComponent<Button>();
        CustomizationRow& row = o.AddComponent<CustomizationRow>();
        row._type = type;
        row._value = &value;
        row._price = &price;
        row._unlockButton = buy;
        row._unlockPopup = popup;
        row._startGameButton = start;
        // The first frame comes after all the references are set, so the row never runs a frame
        // with its texts or buttons missing.
        world.RunFrame(0.02f);
        return row;
    }
    // Reads the saved selection and not the row's text, which is how the tests tell a previewed
    // item from a chosen one.
    std::string Stored(int type) { return world.prefs().GetString(Customization::SelectionKey(type)); }
};

TEST(CustomizationRow, AFreshInstallShowsTheDefaultsAndStepsThroughTheVisibleItems) {
    Screen s;
    EXPECT_EQ(s.Row(HUNTER).shown(), "Default");
    CustomizationRow& hats = s.Row(HAT);
    EXPECT_EQ(hats.shown(), "None");
    const std::vector<std::string> choices = hats.Choices();
    EXPECT_EQ(choices.front(), "None");
    EXPECT_EQ(std::count(choices.begin(), choices.end(), "Antennas"), 0) << "a level reward is hidden until owned";
    s.world.Get<Unlockables>().UnlockHat("Antennas");
    // The same row is asked again without being rebuilt, so the list has to follow what is owned
    // at the time of the call.
    const std::vector<std::string> after = hats.Choices();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Antennas"), 1);
    World::Scope scope(s.world);
    // The row stands on "None", the first choice, so one step back has to land on the last.
    hats.Step(-1);
    EXPECT_EQ(hats.shown(), after.back()) << "stepping wraps round";
}

// The pre-game screen names every item as the character tab does, in the player's language:
// the basic hunter is "Classic" on both, a taunt is its written sound, and every item of the
// catalogue has a name of its own in the language tables, not its file name.
TEST(CustomizationRow, EveryItemIsNamedAsTheCharacterTabNamesIt) {
    Screen s;
    const auto value = [](CustomizationRow& row) { return row._value->GetComponent<Text>()->text; };
    struct Case {
        int type;
        const char* item;
        const char* key;
    };
    // "Default" and "None" have keys that don't follow the pattern of kind and item name, so they
    // are written out here. The two taunts do follow it.
    const Case named[] = {
        {HUNTER, "Default", "progression.basichunter"},
        {HAT, "None", "progression.none"},
        {TAUNT, "hahaha", "progression.taunt.hahaha"},
        {TAUNT, "raspberry", "progression.taunt.raspberry"},
    };
    for (const Case& c : named) {
        CustomizationRow& row = s.Row(c.type);
        World::Scope scope(s.world);
        row.Show(c.item);
        EXPECT_EQ(value(row), Localization::GetLocalized(c.key)) << c.item;
    }
    for (int type : {HUNTER, HAT, FACE, TAUNT, PROP}) {
        CustomizationRow& row = s.Row(type);
        World::Scope scope(s.world);
        for (const std::string& item : row.Choices()) {
            row.Show(item);
            EXPECT_EQ(value(row), ItemLabel(type, item)) << type << " " << item;
            EXPECT_FALSE(value(row).empty()) << type << " " << item;
            // These share the special keys checked above and have no key built from their own
            // name.
            if (item == Customization::DefaultName(type) || item == "None") continue;
            // Indexed by the item type's number, so the order must match that of the types. The
            // skin and spray entries keep "prop" at its place, though the loop visits neither
            // kind.
            const char* kinds[] = {"hunter", "hat", "face", "taunt", "skin", "spray", "prop"};
            std::string key = std::string("progression.") + kinds[type] + ".";
            // Keys are lower case: "TopHat" becomes "progression.hat.tophat". The cast is needed
            // because tolower is undefined for a negative char.
            for (char ch : item) key += char(std::tolower(static_cast<unsigned char>(ch)));
            // Asks the tables for the key itself, since a text that isn't empty doesn't prove that
            // the item has an entry of its own.
            EXPECT_TRUE(Localization::Of(s.world).Has(key)) << item << " has no name of its own: " << key;
        }
    }
    // Another language: the same row, the same item, the player's words.
    CustomizationRow& taunts = s.Row(TAUNT);
    World::Scope scope(s.world);
    // The taunt row was built before the language changed, so Show has to look the words up each
    // time and can't keep those it started with.
    Localization::Of(s.world).LoadLocalization("fr");
    taunts.Show("boo");
    EXPECT_EQ(value(taunts), "Bouh !");
    taunts.Show("hahaha");
    EXPECT_EQ(value(taunts), Localization::GetLocalized("progression.taunt.hahaha"));
    CustomizationRow& hats = s.Row(HAT);
    hats.Show("TopHat");
    EXPECT_EQ(value(hats), "Haut-de-forme");
    hats.Show("None");
    EXPECT_EQ(value(hats), "Aucun");
}

TEST(CustomizationRow, ALockedItemIsPreviewedNotChosenAndBoughtForExactlyItsPrice) {
    Screen s;
    CustomizationRow& hats = s.Row(HAT);
    World::Scope scope(s.world);
    const int price = s.world.Get<Customization>().GetItemPrice(HAT, "Cowboy");
    ASSERT_EQ(price, 300);
    // Showing a locked item only previews it: the row offers the buy button, while the saved hat
    // stays as it was.
    hats.Show("Cowboy");
    EXPECT_TRUE(hats.locked());
    EXPECT_TRUE(s.buy->activeSelf());
    EXPECT_EQ(s.Stored(HAT), "None") << "a locked item is not chosen";
    // With 299 coins the purchase must fail and take nothing; one more makes exactly 300, which
    // must be enough and leave 0. A successful purchase also selects the hat, with no further call
    // to Show.
    s.world.Get<Economy>().GiveCurrency(price - 1);
    EXPECT_FALSE(hats.Unlock());
    EXPECT_TRUE(s.popup->activeSelf()) << "one coin short opens the popup";
    EXPECT_EQ(s.world.Get<Economy>().GetCurrency(), price - 1);
    s.world.Get<Economy>().GiveCurrency(1);
    EXPECT_TRUE(hats.Unlock());
    EXPECT_EQ(s.world.Get<Economy>().GetCurrency(), 0);
    EXPECT_TRUE(s.world.Get<Unlockables>().IsHatUnlocked("Cowboy"));
    EXPECT_EQ(s.Stored(HAT), "Cowboy");
    EXPECT_FALSE(hats.locked());
    EXPECT_FALSE(s.buy->activeSelf());
}

TEST(CustomizationRow, ASkillAboveThePlayersLevelLocksTheStartButton) {
    Screen s;
    CustomizationRow& skills = s.Row(CustomizationRow::SKILL_ROW);
    World::Scope scope(s.world);
    skills.Show("Dive");
    // Switches the button on behind the row's back. The row has to lock it again in the next
    // frame, so setting it once in Show would not be enough.
    s.start->GetComponent<Button>()->interactable = true;  // the screen opening
    s.world.RunFrame(0.02f);
    EXPECT_TRUE(skills.locked());
    EXPECT_FALSE(s.start->GetComponent<Button>()->interactable);
    EXPECT_EQ(s.world.prefs().GetString(GameProperties::SELECTED_SKILL), "Dive") << "stored either way";
    // Speed needs no level, and the button must come free within Show itself, as no frame runs
    // before the check.
    skills.Show("Speed");
    EXPECT_FALSE(skills.locked());
    EXPECT_TRUE(s.start->GetComponent<Button>()->interactable);
    // The row goes by the level a skill requires, not by the entry in Unlockables: 17 experience
    // is level 2, which is what Dive asks for, while the reward for completing level 2 comes only
    // at 57.
    s.world.Get<Economy>().GiveXP(17);  // level 2: Dive comes with it
    skills.Show("Dive");
    EXPECT_FALSE(skills.locked());
}

}  // namespace
}  // namespace mimicry
