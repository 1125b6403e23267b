// The character tab of the main menu: the item panels of each kind, trying on and buying a
// locked item, the level lock of the skill carousel, and the balance shown over the tabs.
#include "lobby_fixture.h"

#include "progression/customization.h"
#include "progression/customization_menu.h"
#include "progression/economy.h"
#include "progression/item_type.h"
#include "progression/level_widget.h"
#include "progression/unlockables.h"
#include "settings/localization.h"

namespace mimicry::test {
namespace {

// Drives the character tab by clicks and checks its panels against the catalogue, the owned items,
// the balance and the stored preferences of the same world. The first four tests open the tab with
// a new client, then one kind of item, and only then read its panel; the last one starts from the
// main screen, because it watches what opening the tab sets off. Time passes only when a test
// steps mc_, so the waits after clicks are what lets the menu move on.
class CharacterTabTest : public LobbyTest {
  protected:
    // Uses EXPECT because ASSERT returns nothing and cannot stand in a function that returns a
    // world. A failed click is therefore reported, but the test goes on.
    World& OpenCharacterTab() {
        World& world = AddMenuClient("Mira");
        EXPECT_TRUE(Click(world, "Tabs/CharacterPanel"));
        mc_.StepFor(1.0);
        return world;
    }
    // The same name serves for the tab and its panel: "HatItems" is clicked here as
    // KindTabs/HatItems and read by Panel as KindPanels/HatItems.
    void OpenKind(World& world, const char* panel) {
        EXPECT_TRUE(Click(world, (std::string("KindTabs/") + panel).c_str())) << panel;
        mc_.StepFor(1.0);
    }
    // The name must belong to a widget that carries a CustomizationPanel, since the result is
    // returned by reference. SkillItems is read as a SkillSelectionPanel instead.
    CustomizationPanel& Panel(World& world, const char* name) {
        GameObject* go = UISystem::Of(world).FindWidget(std::string("KindPanels/") + name);
        EXPECT_NE(go, nullptr) << name;
        return *go->GetComponent<CustomizationPanel>();
    }
    // The buttons a player can see, in order.
    std::vector<std::string> Shown(CustomizationPanel& panel) {
        std::vector<std::string> out;
        for (Transform* child : panel._content->transform().children()) {
            if (child->gameObject().activeSelf()) out.push_back(child->gameObject().name());
        }
        return out;
    }
    // An item without a button, or a button without a mark, counts as not selected, so a wrong
    // name fails the check instead of ending the run.
    bool Selected(CustomizationPanel& panel, const std::string& item) {
        CustomizationButton* button = panel.ButtonOf(item);
        return button != nullptr && button->_selectedMark != nullptr && button->_selectedMark->activeSelf();
    }
};

TEST_F(CharacterTabTest, EachKindListsItsItemsWithTheEmptyChoiceFirstAndChosen) {
    World& world = OpenCharacterTab();
    World::Scope scope(world);
    struct Case {
        const char* panel;
        int type;
        const char* first;
    };
    // Taunts have no "None" entry: their first choice is a real item.
    const Case cases[] = {{"HunterItems", HUNTER, "Default"}, {"HatItems", HAT, "None"}, {"FaceItems", FACE, "None"},
                          {"TauntItems", TAUNT, "hahaha"}, {"PropItems", PROP, "None"}};
    const Customization& catalogue = world.Get<Customization>();
    for (const Case& c : cases) {
        OpenKind(world, c.panel);
        CustomizationPanel& panel = Panel(world, c.panel);
        const std::vector<std::string> shown = Shown(panel);
        ASSERT_FALSE(shown.empty()) << c.panel;
        EXPECT_EQ(shown.front(), c.first) << c.panel;
        // This client has chosen nothing yet, so the mark has to be on the first entry.
        EXPECT_TRUE(Selected(panel, c.first)) << c.panel;
        // One button per item; the hidden ones (level rewards) are there but not shown.
        int visible = 0;
        // With five items of which two are hidden, three buttons show while the content still
        // holds five children, which the last check counts.
        for (const CatalogueItem& item : catalogue.GetTypeDictionary(c.type)) visible += item.hidden ? 0 : 1;
        EXPECT_EQ(int(shown.size()), visible) << c.panel;
        EXPECT_EQ(int(panel._content->transform().childCount()), int(catalogue.GetTypeDictionary(c.type).size()));
    }
}

TEST_F(CharacterTabTest, AHiddenItemShowsOnceOwnedAndALockShowsUntilBought) {
    World& world = OpenCharacterTab();
    World::Scope scope(world);
    OpenKind(world, "HatItems");
    CustomizationPanel& hats = Panel(world, "HatItems");
    // Reads the panel again at each call, so the same lambda serves before and after the unlock.
    auto listed = [&](const char* item) {
        const std::vector<std::string> shown = Shown(hats);
        return std::find(shown.begin(), shown.end(), item) != shown.end();
    };
    EXPECT_FALSE(listed("Antennas"));
    EXPECT_TRUE(hats.ButtonOf("Cap")->_lock->activeSelf());
    EXPECT_FALSE(hats.ButtonOf("None")->_lock->activeSelf());
    world.Get<Unlockables>().UnlockHat("Antennas");  // a level reward
    // Going to another kind and back opens the hat panel anew; the list is checked only after
    // that, not right after the unlock.
    OpenKind(world, "FaceItems");
    OpenKind(world, "HatItems");
    EXPECT_TRUE(listed("Antennas")) << "listed at the next opening";
    EXPECT_FALSE(hats.ButtonOf("Antennas")->_lock->activeSelf());
}

TEST_F(CharacterTabTest, ALockedItemIsTriedOnAndBoughtForExactlyItsPrice) {
    World& world = OpenCharacterTab();
    World::Scope scope(world);
    OpenKind(world, "HatItems");
    CustomizationPanel& hats = Panel(world, "HatItems");
    Customization& catalogue = world.Get<Customization>();
    Economy& economy = world.Get<Economy>();
    const int price = catalogue.GetItemPrice(HAT, "TopHat");
    ASSERT_GT(price, 0);
    // Brings the balance to one below the price whatever it was before: with a price of 100 and 30
    // coins it gives 69, which makes 99.
    economy.GiveCurrency(price - 1 - economy.GetCurrency());
    UnlockButton& unlock = *hats._unlockButton;

    // Pressing a locked item changes the preview and brings up the unlock button, but leaves the
    // stored choice alone.
    ASSERT_TRUE(hats.ButtonOf("TopHat")->gameObject().GetComponent<Button>()->Press());
    mc_.Step();
    EXPECT_EQ(hats._playerPreview->hat(), "TopHat") << "tried on";
    EXPECT_EQ(catalogue.GetSelectedHatName(), "None") << "not chosen";
    EXPECT_TRUE(unlock.gameObject().activeSelf());
    EXPECT_EQ(unlock._costText->GetComponent<Text>()->text, Localization::GetLocalized("progression.buyfor", price));
    EXPECT_EQ(unlock._foreground->GetComponent<Image>()->color, unlock._disabledColor) << "greyed: one coin short";

    // One coin short, the press opens the popup and must neither take coins nor unlock the hat.
    ASSERT_TRUE(unlock.gameObject().GetComponent<Button>()->Press());
    mc_.StepFor(0.5);
    EXPECT_TRUE(unlock._unlockPopup->activeSelf());
    EXPECT_EQ(economy.GetCurrency(), price - 1);
    EXPECT_FALSE(world.Get<Unlockables>().IsHatUnlocked("TopHat"));
    // The popup is closed before the next attempt, so the purchase below starts from the plain
    // panel.
    ASSERT_TRUE(UISystem::Of(world).Click("NotEnoughCoins/Card/OkButton"));
    mc_.StepFor(0.5);

    // The balance now equals the price, the edge case: an equal amount has to be enough, and the
    // purchase has to leave zero.
    economy.GiveCurrency(1);
    mc_.Step();
    EXPECT_EQ(unlock._foreground->GetComponent<Image>()->color, unlock._enabledColor);
    ASSERT_TRUE(unlock.gameObject().GetComponent<Button>()->Press());
    mc_.Step();
    EXPECT_EQ(economy.GetCurrency(), 0) << "exactly the price";
    EXPECT_TRUE(world.Get<Unlockables>().IsHatUnlocked("TopHat"));
    // Buying also chooses the item, so the selection, the lock, the mark and the unlock button all
    // change with the one press.
    EXPECT_EQ(catalogue.GetSelectedHatName(), "TopHat");
    EXPECT_FALSE(hats.ButtonOf("TopHat")->_lock->activeSelf());
    EXPECT_TRUE(Selected(hats, "TopHat"));
    EXPECT_FALSE(unlock.gameObject().activeSelf());

    // An owned item is chosen by a click, and the tab switch puts the chosen one back on.
    ASSERT_TRUE(hats.ButtonOf("None")->gameObject().GetComponent<Button>()->Press());
    mc_.Step();
    EXPECT_EQ(catalogue.GetSelectedHatName(), "None");
    // Leaves the preview on Cap while None is still the stored choice. With the two different, the
    // check after the tab switch can tell a restored preview from one that was left as it was.
    ASSERT_TRUE(hats.ButtonOf("Cap")->gameObject().GetComponent<Button>()->Press());  // locked: tried on
    EXPECT_EQ(hats._playerPreview->hat(), "Cap");
    ASSERT_TRUE(Click(world, "Tabs/PlayPanel"));
    mc_.StepFor(1.0);
    EXPECT_EQ(hats._playerPreview->hat(), "None");
}

TEST_F(CharacterTabTest, TheSkillCarouselShowsTheLevelALockedSkillComesWith) {
    World& world = OpenCharacterTab();
    World::Scope scope(world);
    OpenKind(world, "SkillItems");
    GameObject* go = UISystem::Of(world).FindWidget("KindPanels/SkillItems");
    ASSERT_NE(go, nullptr);
    SkillSelectionPanel& skills = *go->GetComponent<SkillSelectionPanel>();
    EXPECT_EQ(skills._selectedSkill, "Speed");
    EXPECT_FALSE(skills._lock->activeSelf());
    // Steps the carousel directly instead of through a widget click, so the results can be read
    // without stepping the clock.
    skills.NextClicked();
    EXPECT_EQ(skills._selectedSkill, "Dive");
    EXPECT_TRUE(skills._lock->activeSelf());
    EXPECT_EQ(skills._lockLevel->GetComponent<Text>()->text, Localization::GetLocalized("progression.unlocksat", 2));
    EXPECT_EQ(world.prefs().GetString("SelectedSkill"), "Dive") << "stored either way";
    // Enough experience to reach level 2, the one named on the lock. CheckSkill is then called by
    // hand to evaluate the lock again for the skill already on show.
    world.Get<Economy>().GiveXP(17);
    skills.CheckSkill();
    EXPECT_FALSE(skills._lock->activeSelf());
}


TEST_F(CharacterTabTest, ALevelReachedSinceTheMenuLastShowedItPopsUpOnceHereToo) {
    World& world = AddMenuClient("Noor");
    World::Scope scope(world);
    // A game took the player from 100 to 120 experience (level 3 done) and nobody showed it yet.
    world.Get<Economy>().GiveXP(120);
    // Set once the client is already in the menu, so these values stand when the tab opens. The
    // widget has shown 100 of the 120 experience and rewarded levels up to 2, which leaves only
    // level 3 to announce.
    world.prefs().SetInt(LevelWidget::PREVIOUS_XP_KEY, 100);
    world.prefs().SetInt(LevelWidget::GAVE_REWARD_FOR_KEY, 2);
    GameObject* go = UISystem::Of(world).FindWidget("MainPanel");
    ASSERT_NE(go, nullptr);
    LevelWidget* level = go->GetComponentInChildren<LevelWidget>(true);
    ASSERT_NE(level, nullptr);
    std::vector<int> popups;
    level->OnLevelUp.Subscribe([&](int completed) { popups.push_back(completed); });
    // The first visit has to announce the level and the second has to stay silent. Eight seconds
    // on the tab give the popup time to come.
    for (int visit = 0; visit < 2; ++visit) {
        ASSERT_TRUE(Click(world, "Tabs/CharacterPanel"));
        mc_.StepFor(8.0);
        ASSERT_TRUE(Click(world, "Tabs/PlayPanel"));
        mc_.StepFor(1.0);
    }
    // Comparing the whole list catches a missing popup, a repeated one and a wrong level alike.
    EXPECT_EQ(popups, std::vector<int>{3});
    // Both stored values have caught up with the player, so nothing is left to announce at a later
    // visit.
    EXPECT_EQ(world.prefs().GetInt(LevelWidget::GAVE_REWARD_FOR_KEY), 3);
    EXPECT_EQ(world.prefs().GetInt(LevelWidget::PREVIOUS_XP_KEY), 120);
}

}  // namespace
}  // namespace mimicry::test
