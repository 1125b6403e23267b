// The ways into a game from the main menu, with several clients against the real room server:
// quick play, private rooms by name, the room panel's ready flow, countdown and start, and what
// a member that is not the host may not do.
#include "lobby_fixture.h"

#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "platform/input.h"
#include "settings/localization.h"
#include "support/log_capture.h"

namespace mimicry::test {
namespace {

using GP = GameProperties;

// Matches a fragment anywhere in the name, not the whole key, so "my room" also finds the private
// "p_my room". The check that a private room stays unlisted depends on this, since an exact lookup
// of the typed name would miss the prefixed one.
bool HasRoom(const MainMenuNetworkHandler& handler, const std::string& fragment) {
    for (const auto& [name, room] : handler._cachedRoomList) {
        if (name.find(fragment) != std::string::npos) return true;
    }
    return false;
}

TEST_F(LobbyTest, TwoPlayersWhoQuickPlayLandInTheSameRoom) {
    World& a = AddMenuClient("Alice");
    World& b = AddMenuClient("Bob");
    ASSERT_TRUE(Click(a, "QuickPlayButton"));
    // The first finds nothing, makes a quick-play room and is taken to a map at once.
    ASSERT_TRUE(mc_.StepUntil([&] { return mc_.Net(a).InRoom() && a.sceneIndex() >= SceneLoader::FIRST_MAP; }, 20));
    // Bob clicks once Alice is in her room and on a map. Clicking together, both could find
    // nothing and make a room apiece, and the shared-room check would then depend on timing.
    ASSERT_TRUE(Click(b, "QuickPlayButton"));
    ASSERT_TRUE(mc_.StepUntil([&] { return mc_.Net(b).InRoom(); }, 20));
    EXPECT_EQ(mc_.Net(b).roomName(), mc_.Net(a).roomName());
    EXPECT_EQ(mc_.Net(b).localPlayer()->actorNumber, 2);
    // Read with no step after Bob's InRoom() turns true, so his client has to be on Alice's map by
    // the time it counts as being in the room.
    EXPECT_EQ(b.sceneIndex(), a.sceneIndex());
    const Properties& props = mc_.Net(a).roomProperties();
    EXPECT_EQ(props.at(GP::GAME_ROUNDS).AsInt(), GP::DEFAULT_ROUNDS);
    EXPECT_EQ(props.at(GP::CURRENT_ROUND).AsInt(), 0);
}

TEST_F(LobbyTest, APrivateRoomIsFoundByItsTypedNameAndNeverListed) {
    World& host = AddMenuClient("Host");
    World& friendly = AddMenuClient("Friend");
    World& stranger = AddMenuClient("Stranger");

    {
        World::Scope scope(host);
        Field(host, "RoomNameField").SetText("My Room");
        UISystem::Of(host).FindWidget("PrivateToggle")->GetComponent<Toggle>()->SetIsOn(true);
    }
    ASSERT_TRUE(Click(host, "CreateButton"));
    ASSERT_TRUE(mc_.StepUntil([&] { return mc_.Net(host).InRoom(); }));
    // The typed "My Room" is lowercased, and the private toggle puts "p_" in front. With the
    // toggle left alone, as "Friday Night" shows in the next test, the name is lowercased and gets
    // no prefix.
    EXPECT_EQ(mc_.Net(host).roomName(), "p_my room");
    // Either condition will do: while a screen switch is still under way, the room panel can
    // already be the current one without being active yet.
    EXPECT_TRUE(Menu(host)._inCustomGamePanel->activeSelf() || Menu(host)._currentPanel == Menu(host)._inCustomGamePanel);

    {
        World::Scope scope(friendly);
        // Other capitals than the host typed, and no "p_": the joiner need not know that the room
        // is private or how its name is stored.
        Field(friendly, "JoinNameField").SetText("MY ROOM");
    }
    ASSERT_TRUE(Click(friendly, "JoinButton"));
    ASSERT_TRUE(mc_.StepUntil([&] { return mc_.Net(friendly).InRoom(); }));
    EXPECT_EQ(mc_.Net(friendly).roomName(), "p_my room");

    // A stranger refreshing the list never sees it, by any name.
    ASSERT_TRUE(Click(stranger, "RefreshButton"));
    // Absence can't be waited for with StepUntil, so the refresh gets a fixed three seconds to
    // bring in whatever it would. The InLobby() check then rules out a list that is empty merely
    // because the stranger has left the lobby.
    mc_.StepFor(3.0);
    EXPECT_TRUE(mc_.Net(stranger).InLobby());
    EXPECT_FALSE(HasRoom(Handler(stranger), "my room"));
    EXPECT_TRUE(Handler(stranger)._cachedRoomList.empty());

    // A name nobody has made says so, and the stranger stays in the menu.
    {
        World::Scope scope(stranger);
        Field(stranger, "JoinNameField").SetText("no such room");
    }
    ASSERT_TRUE(Click(stranger, "JoinButton"));
    ASSERT_TRUE(mc_.StepUntil([&] { return Menu(stranger)._errorPanel->activeSelf(); }));
    {
        World::Scope scope(stranger);
        EXPECT_EQ(ErrorText(stranger), Localization::GetLocalized("error.gameconnection"));
    }
    EXPECT_FALSE(mc_.Net(stranger).InRoom());
}

TEST_F(LobbyTest, APublicCustomRoomIsListedWithItsPlayersAndJoinedFromTheList) {
    World& host = AddMenuClient("Host");
    World& guest = AddMenuClient("Guest");
    {
        World::Scope scope(host);
        Field(host, "RoomNameField").SetText("Friday Night");
    }
    ASSERT_TRUE(Click(host, "CreateButton"));
    ASSERT_TRUE(mc_.StepUntil([&] { return mc_.Net(host).InRoom(); }));
    ASSERT_TRUE(mc_.StepUntil([&] { return HasRoom(Handler(guest), "friday night"); }));
    GameObject* row = nullptr;
    // The cached list and the row drawn from it are waited for separately, since the name being
    // cached doesn't prove that the row exists yet. The lambda keeps the pointer it found, so row
    // is non-null once the assertion passes.
    ASSERT_TRUE(mc_.StepUntil([&] {
        row = UISystem::Of(guest).FindWidget("RoomRow");
        return row != nullptr;
    }));
    auto* entry = row->GetComponent<RoomListEntry>();
    EXPECT_EQ(entry->RoomNameText->text, "friday night");
    // One player, the host, out of a maximum of 12, which applies because this test never touches
    // the maximum field.
    EXPECT_EQ(entry->RoomPlayersText->text, "1 / 12");
    ASSERT_TRUE(entry->JoinRoomButton->Press());
    ASSERT_TRUE(mc_.StepUntil([&] { return mc_.Net(guest).InRoom(); }));
    EXPECT_EQ(mc_.Net(guest).roomName(), "friday night");
}

// Host and guest in a custom room, both on the room panel.
class RoomPanelTest : public LobbyTest {
  protected:
    // Brings both clients to the room panel through the menu's own buttons. A failed ASSERT here
    // leaves SetUp early, and GoogleTest then skips the test body, so the tests can rely on two
    // members being present.
    void SetUp() override {
        host_ = &AddMenuClient("Host");
        guest_ = &AddMenuClient("Guest");
        {
            World::Scope scope(*host_);
            Field(*host_, "RoomNameField").SetText("panel");
        }
        ASSERT_TRUE(Click(*host_, "CreateButton"));
        ASSERT_TRUE(mc_.StepUntil([&] { return mc_.Net(*host_).InRoom(); }));
        {
            World::Scope scope(*guest_);
            Field(*guest_, "JoinNameField").SetText("panel");
        }
        ASSERT_TRUE(Click(*guest_, "JoinButton"));
        // Both ends are checked: the guest's own InRoom() says nothing about whether the host has
        // heard of the newcomer and added a second row.
        ASSERT_TRUE(mc_.StepUntil([&] {
            return mc_.Net(*guest_).InRoom() && RoomPanel(*host_)._playerListEntries.size() == 2;
        }));
        // The wait above doesn't cover the guest's own panel. This pause gives its rows time to
        // appear, which SetReady needs.
        mc_.StepFor(0.5);
    }
    // Presses the ready button in the player's own row, on that player's own client. Rows are
    // keyed by actor number, and at() throws if the row isn't there yet, so call this only after
    // the panel has filled.
    void SetReady(World& world) {
        World::Scope scope(world);
        const int me = mc_.Net(world).localPlayer()->actorNumber;
        RoomPanel(world)._playerListEntries.at(me)->GetComponent<PlayerListEntry>()->PlayerReadyButton->Press();
    }
    World* host_ = nullptr;
    World* guest_ = nullptr;
};

TEST_F(RoomPanelTest, TheHostStartsOnlyOnceEveryoneIsReadyAndEveryClientLoadsTheChosenMap) {
    InsideRoomPanel& panel = RoomPanel(*host_);
    EXPECT_FALSE(panel._startGameButton->interactable);
    SetReady(*host_);
    mc_.StepFor(0.3);
    EXPECT_FALSE(panel._startGameButton->interactable) << "the guest is not ready yet";
    SetReady(*guest_);
    ASSERT_TRUE(mc_.StepUntil([&] { return panel._startGameButton->interactable; }));
    EXPECT_FALSE(RoomPanel(*guest_)._startGameButton->interactable) << "only the host starts";

    {
        World::Scope scope(*host_);
        // 25 is above the limit and comes back as 9. The 2 that follows is within range and is the
        // number the guest must still read from the room after the map has loaded.
        Field(*host_, "RoundsField").SetText("25");
        Field(*host_, "RoundsField").DeactivateInputField();
        panel.OnRoundsEndEdit();
        EXPECT_EQ(Field(*host_, "RoundsField").text(), "9");
        Field(*host_, "RoundsField").SetText("2");
        panel.OnRoundsEndEdit();
    }
    ASSERT_TRUE(Click(*host_, "StartButton"));
    // Waits on the guest's countdown, not the host's, which shows that the start has reached the
    // other member.
    ASSERT_TRUE(mc_.StepUntil([&] { return RoomPanel(*guest_).countingDown(); }, 2));
    // Pressed again during the countdown: still one countdown.
    EXPECT_FALSE(panel._startGameButton->interactable);
    // Calls the handler itself because the button is disabled by now, so a press would not test
    // the handler's own guard against a second start.
    panel.OnStartGameButtonClicked();
    ASSERT_TRUE(mc_.StepUntil([&] { return host_->sceneIndex() >= SceneLoader::FIRST_MAP &&
                                           guest_->sceneIndex() >= SceneLoader::FIRST_MAP; }, 15));
    EXPECT_EQ(host_->sceneIndex(), SceneLoader::FIRST_MAP);  // the carousel's first map
    EXPECT_EQ(guest_->sceneIndex(), host_->sceneIndex());
    EXPECT_EQ(mc_.Net(*guest_).roomProperties().at(GP::GAME_ROUNDS).AsInt(), 2);
}

TEST_F(RoomPanelTest, AStartFromAMemberThatIsNotTheHostChangesNothing) {
    // Both are ready, so the start can't be failing for lack of readiness; the sender not being
    // the host is the one thing left to stop it.
    SetReady(*host_);
    SetReady(*guest_);
    mc_.StepFor(0.5);
    LogCapture log;
    {
        World::Scope scope(*guest_);
        // Sent straight through the network view, since the guest's start button is not
        // interactable and gives no way to send it.
        RoomPanel(*guest_).GetComponent<NetworkView>()->RPC("RPCStartGame");
    }
    // Longer than a whole countdown, so a start that had wrongly been accepted would have shown up
    // as a property or a loaded map by now.
    mc_.StepFor(4.0);
    EXPECT_FALSE(RoomPanel(*host_).countingDown());
    EXPECT_FALSE(RoomPanel(*guest_).countingDown());
    EXPECT_EQ(mc_.Net(*host_).roomProperties().count(GP::GAME_STARTED), 0u);
    EXPECT_EQ(host_->sceneIndex(), SceneLoader::MAIN_MENU);
}

TEST_F(RoomPanelTest, AHostLeavingInTheCountdownsLastSecondHandsTheStartOn) {
    World& third = AddMenuClient("Third");
    {
        World::Scope scope(third);
        Field(third, "JoinNameField").SetText("panel");
    }
    ASSERT_TRUE(Click(third, "JoinButton"));
    ASSERT_TRUE(mc_.StepUntil([&] { return RoomPanel(*host_)._playerListEntries.size() == 3; }));
    mc_.StepFor(0.5);
    for (World* w : {host_, guest_, &third}) SetReady(*w);
    ASSERT_TRUE(mc_.StepUntil([&] { return RoomPanel(*host_)._startGameButton->interactable; }));
    ASSERT_TRUE(Click(*host_, "StartButton"));
    // Late enough to be in the countdown's final second, yet before the map loads. Leaving earlier
    // or later would not test the handover of a start that is about to happen.
    mc_.StepFor(2.8);
    // host_ must not be used after this line, because its client is gone. The waits and checks
    // below read the guest and the third player, who have to agree on the map without it.
    mc_.RemoveClient(*host_);
    ASSERT_TRUE(mc_.StepUntil([&] { return guest_->sceneIndex() >= SceneLoader::FIRST_MAP &&
                                           third.sceneIndex() >= SceneLoader::FIRST_MAP; }, 15));
    EXPECT_EQ(third.sceneIndex(), guest_->sceneIndex());
}

TEST_F(RoomPanelTest, TheHostsMaximumIsClampedShownToEveryoneAndKeepsTheNextPlayerOut) {
    InputField& field = Field(*host_, "MaxPlayersField");
    // Fills the field and then runs the end-edit handler, as finishing an entry would, inside the
    // host's scope.
    const auto type = [&](const char* text) {
        World::Scope scope(*host_);
        field.SetText(text);
        RoomPanel(*host_).OnMaxPlayersEndEdit();
    };
    type("40");
    EXPECT_EQ(field.text(), "12");
    // The lower limit is 2, so 1 becomes 2. With host and guest inside, that also makes the room
    // exactly full, which the late player's refusal below relies on.
    type("1");
    EXPECT_EQ(field.text(), "2");
    ASSERT_TRUE(mc_.StepUntil([&] { return mc_.Net(*guest_).roomMaxPlayers() == 2; }));
    // The property has arrived, but the guest's field is redrawn from it separately, so it gets a
    // moment before its text is read.
    mc_.StepFor(0.1);
    EXPECT_EQ(Field(*guest_, "MaxPlayersField").text(), "2");
    EXPECT_FALSE(Field(*guest_, "MaxPlayersField").interactable) << "only the host changes it";

    // Two of two: the next player is turned away with the full room's text.
    World& late = AddMenuClient("Late");
    {
        World::Scope scope(late);
        Field(late, "JoinNameField").SetText("panel");
    }
    ASSERT_TRUE(Click(late, "JoinButton"));
    ASSERT_TRUE(mc_.StepUntil([&] { return Menu(late)._errorPanel->activeSelf(); }));
    {
        World::Scope scope(late);
        EXPECT_EQ(ErrorText(late), MainMenuNetworkHandler::GetErrorMessage(NetErrorCode::GAME_FULL, ""));
    }

    type("abc");  // not a number: the field shows the room's number again
    mc_.StepFor(0.1);
    EXPECT_EQ(field.text(), "2");
}

// Every map of the carousel has its picture, and the picture follows the host's choice on
// every client.
TEST_F(RoomPanelTest, TheMapPictureFollowsTheChosenMapOnEveryClient) {
    // A missing widget yields "(none)" instead of a null dereference, so the comparison fails with
    // a readable value.
    const auto picture = [&](World& w) {
        GameObject* go = UISystem::Of(w).FindWidget("MapCarousel/Picture");
        return go != nullptr ? go->GetComponent<Image>()->sprite : std::string("(none)");
    };
    SelectionPanel& carousel = *RoomPanel(*host_)._mapList;
    for (int i = 0; i < carousel.Count(); ++i) {
        World::Scope scope(*host_);
        carousel.SetIndex(i);
        const std::string sprite = picture(*host_);
        // The expected path is built from the selected item's name, so renaming a map without
        // renaming its picture fails here, and a picture absent from the content fails on the next
        // check.
        EXPECT_EQ(sprite, "UI/Maps/" + carousel.GetSelectedItem()->name() + ".png");
        EXPECT_TRUE(host_->content().Exists(sprite)) << sprite << " is missing: run scripts/make_map_pictures.sh";
    }
    {
        World::Scope scope(*host_);
        carousel.SetIndex(2);
    }
    // Waits for the guest's index alone. The picture is compared with no further step, so it has
    // to change together with the index.
    ASSERT_TRUE(mc_.StepUntil([&] { return RoomPanel(*guest_)._mapList->GetIndex() == 2; }));
    EXPECT_EQ(picture(*guest_), picture(*host_));
}

// The lines of a room chat as they show, oldest first.
std::vector<std::string> ChatLines(World& world) {
    std::vector<std::string> lines;
    GameObject* content = UISystem::Of(world).FindWidget("RoomChat/List/Content");
    // A chat that isn't on screen counts as having no lines, which lets callers poll this from
    // StepUntil before the panel exists.
    if (content == nullptr) return lines;
    for (Transform* child : content->transform().children()) {
        if (!child->gameObject().activeSelf()) continue;
        if (Text* t = child->gameObject().GetComponentInChildren<Text>(true)) lines.push_back(t->text);
    }
    return lines;
}

TEST_F(RoomPanelTest, TheRoomChatSendsOnEnterToEveryMemberUnderTheSendersOwnName) {
    {
        World::Scope scope(*guest_);
        Field(*guest_, "RoomChatInput").SetText("gl hf");
        VirtualInput::Of(*guest_).Tap("<Keyboard>/enter");
    }
    // The host is the receiving end, so a line there has crossed the network; the sender's own
    // copy is compared with it afterwards.
    ASSERT_TRUE(mc_.StepUntil([&] { return ChatLines(*host_).size() == 1; }));
    EXPECT_EQ(ChatLines(*host_).front(), "Guest: gl hf");
    EXPECT_EQ(ChatLines(*guest_), ChatLines(*host_)) << "the sender sees its own line too";
    EXPECT_EQ(Field(*guest_, "RoomChatInput").text(), "") << "the field empties for the next line";

    // Enter on an empty field sends nothing.
    {
        World::Scope scope(*host_);
        VirtualInput::Of(*host_).Tap("<Keyboard>/enter");
    }
    // Gives a wrongly sent empty line time to arrive. The guest's list is the one counted because
    // this time the host pressed the key.
    mc_.StepFor(0.5);
    EXPECT_EQ(ChatLines(*guest_).size(), 1u);
}

TEST_F(RoomPanelTest, TheHostsSettingsReachEveryClientClampedAndMapDefaultsWriteTheTimings) {
    RoomSettingsPanel& settings = *RoomPanel(*host_)._settingsPanel;
    RoomSettingsPanel& shown = *RoomPanel(*guest_)._settingsPanel;
    EXPECT_TRUE(settings._useMapDefaultsToggle->isOn);
    EXPECT_FALSE(settings._timeBeforeGoalText->interactable) << "timings follow the map while its defaults are on";
    EXPECT_FALSE(shown._cooldownMultiplier->interactable) << "only the host edits";
    {
        World::Scope scope(*host_);
        // Has to come before the toggle is switched off, since that is what writes the current
        // timings. The 3 is then raised to the minimum of 10, in the host's field as well as in
        // the room.
        settings._timeBeforeGoalText->SetTextWithoutNotify("3");
        settings._useMapDefaultsToggle->SetIsOn(false);  // writes the five current values
        settings._autoTauntTimer->SetTextWithoutNotify("500");
        settings.OnFieldEndEdit(settings._autoTauntTimer, GP::AUTO_TAUNT_TIMER);
        // A decimal comma is accepted: "0,05" is read as 0.05 and raised to the minimum of 0.1.
        settings._cooldownMultiplier->SetTextWithoutNotify("0,05");
        settings.OnFieldEndEdit(settings._cooldownMultiplier, GP::SKILL_COOLDOWN_MULTIPLIER);
    }
    EXPECT_EQ(settings._timeBeforeGoalText->text(), "10");
    EXPECT_EQ(settings._autoTauntTimer->text(), "500") << "the timer field keeps what was typed";
    EXPECT_EQ(settings._cooldownMultiplier->text(), "0.1");
    // Everything below is read without more waiting, so the timer and the multiplier written after
    // this value must have arrived by the same time.
    ASSERT_TRUE(mc_.StepUntil([&] { return shown._timeBeforeGoalText->text() == "10"; }));
    const Properties& room = mc_.Net(*guest_).roomProperties();
    EXPECT_FALSE(room.at(GP::USE_MAP_DEFAULTS).AsBool());
    for (const char* key : {GP::TIME_BEFORE_LEVEL_STARTS, GP::TIME_BEFORE_GOAL_ACTIVATES, GP::TIME_TO_ESCAPE,
                            GP::PROP_COPIES, GP::GOAL_CYCLE_TIME}) {
        EXPECT_EQ(room.count(key), 1u) << key;
    }
    // The room holds the clamped 60 although the host's field still says 500. The guest's field is
    // filled from the room, so it shows 60.
    EXPECT_EQ(room.at(GP::AUTO_TAUNT_TIMER).AsInt(), 60);
    EXPECT_EQ(shown._autoTauntTimer->text(), "60");
    EXPECT_EQ(shown._cooldownMultiplier->text(), "0.1");
}

TEST_F(RoomPanelTest, OutOfRangeSettingsFromAHostileHostAreClampedByEveryReader) {
    {
        World::Scope scope(*host_);
        // Written directly to the room, past the panel's fields and their clamping, so a reader
        // that trusted the stored number would show or use it as it is.
        mc_.Net(*host_).SetRoomProperties({{GP::GAME_MAP, Value(std::int32_t{99})},
                                           {GP::GAME_ROUNDS, Value(std::int32_t{-3})},
                                           {GP::HUNTER_RATIO, Value(std::int32_t{0})},
                                           {GP::AUTO_TAUNT_TIMER, Value(std::int32_t{0})},
                                           {GP::SKILL_COOLDOWN_MULTIPLIER, Value(-5.f)},
                                           {GP::PROP_COPIES, Value(std::int32_t{100000})}});
    }
    InsideRoomPanel& guestPanel = RoomPanel(*guest_);
    mc_.StepFor(1.0);
    // The service may refuse such a write outright; whatever arrives is shown within range.
    const Properties& room = mc_.Net(*guest_).roomProperties();
    // Checked only if the key is present, because at() and the clamped text mean nothing for a
    // write that was refused. When they do arrive, -3 rounds show as 1, 100000 copies as 20 and a
    // multiplier of -5 as 0.1.
    if (room.count(GP::GAME_ROUNDS) != 0) {
        EXPECT_EQ(Field(*guest_, "RoundsField").text(), "1");
    }
    if (room.count(GP::PROP_COPIES) != 0) {
        EXPECT_EQ(guestPanel._settingsPanel->_propCopies->text(), "20");
    }
    if (room.count(GP::SKILL_COOLDOWN_MULTIPLIER) != 0) {
        EXPECT_EQ(guestPanel._settingsPanel->_cooldownMultiplier->text(), "0.1");
    }
    EXPECT_EQ(guestPanel._mapList->GetIndex(), 0) << "an unknown map leaves the carousel where it was";
    // A game started on them plays, with every setting in its range.
    SetReady(*host_);
    SetReady(*guest_);
    ASSERT_TRUE(mc_.StepUntil([&] { return RoomPanel(*host_)._startGameButton->interactable; }));
    ASSERT_TRUE(Click(*host_, "StartButton"));
    ASSERT_TRUE(mc_.StepUntil([&] { return guest_->sceneIndex() >= SceneLoader::FIRST_MAP; }, 15));
    mc_.StepFor(2.0);
    Level* level = Level::Find(*guest_);
    ASSERT_NE(level, nullptr);
    // Ranges instead of exact numbers: if the write was refused, the game runs on other values,
    // and those must lie within 1 to 9 rounds and a ratio of 1 to 7 too.
    EXPECT_GE(level->_totalRounds, 1);
    EXPECT_LE(level->_totalRounds, 9);
    ASSERT_NE(GameController::InstanceIn(*guest_), nullptr);
    EXPECT_GE(GameController::InstanceIn(*guest_)->_hunterRatio, 1);
    EXPECT_LE(GameController::InstanceIn(*guest_)->_hunterRatio, 7);
}

TEST(RoomSettings, TypedNumbersAreClampedAndReadTheSameOnEverySystem) {
    struct Case {
        const char* key;
        const char* typed;
        double expected;  // NAN: refused
    };
    // Numbers out of range are clamped, while text that isn't wholly a number is refused: "1e9" is
    // a valid number and becomes 7, but "4x" is rejected for its tail and "nan" for not being a
    // usable value. A taunt timer of 0 stays 0, so its range starts there and not at 1.
    const Case cases[] = {
        {GP::GAME_ROUNDS, "0", 1},           {GP::GAME_ROUNDS, "-4", 1},
        {GP::GAME_ROUNDS, "25", 9},          {GP::GAME_ROUNDS, " 3 ", 3},
        {GP::GOAL_CYCLE_TIME, "3", 5},       {GP::TIME_BEFORE_LEVEL_STARTS, "3", 10},
        {GP::SKILL_COOLDOWN_MULTIPLIER, "0.05", 0.1}, {GP::SKILL_COOLDOWN_MULTIPLIER, "0,5", 0.5},
        {GP::PROP_COPIES, "99", 20},         {GP::AUTO_TAUNT_TIMER, "500", 60},
        {GP::AUTO_TAUNT_TIMER, "0", 0},      {GP::HUNTER_RATIO, "1e9", 7},
        {GP::GAME_ROUNDS, "abc", NAN},       {GP::GAME_ROUNDS, "", NAN},
        {GP::GAME_ROUNDS, "4x", NAN},        {GP::SKILL_COOLDOWN_MULTIPLIER, "nan", NAN},
        {"NoSuchSetting", "4", NAN},
    };
    for (const Case& c : cases) {
        const auto value = ParseRoomSetting(c.key, c.typed);
        // NAN never equals anything, itself included, so the refused cases have to be picked out
        // with isnan and not with ==.
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(value.has_value()) << c.key << " " << c.typed;
            continue;
        }
        ASSERT_TRUE(value.has_value()) << c.key << " " << c.typed;
        const double got = value->IsInt() ? value->AsInt() : value->AsFloat();
        // The tolerance is for settings held as floats: 0.1 as a float differs from the double by
        // about 1.5e-9, which exact equality would reject.
        EXPECT_NEAR(got, c.expected, 1e-6) << c.key << " " << c.typed;
    }
}

}  // namespace
}  // namespace mimicry::test
