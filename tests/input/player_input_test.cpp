// The player-input component: "On" + action messages to the components of its object.
#include "input_fixture.h"

namespace mimicry {
namespace {

using Strings = std::vector<std::string>;

// Writes down every message it receives: "OnJump performed pressed", "OnMoveUp canceled 0".
class Receiver : public Component {
public:
    // Builds one line from the name, the phase and the pressed flag, so a press of Jump gives
    // "OnJump performed pressed" while the release of Hide, with the flag off, gives "OnHide
    // performed". A phase other than the two named ones adds " ?" and so fails the comparison. The
    // value is not in the line; tests read it from last.
    void OnMessage(std::string_view name, const Message& m) override {
        std::string line(name);
        line += m.phase == Message::Phase::Performed ? " performed" : m.phase == Message::Phase::Canceled ? " canceled" : " ?";
        if (m.pressed) line += " pressed";
        lines.push_back(line);
        last = m;
    }
    // The swap leaves lines empty, so a call returns just what arrived since the previous one.
    Strings Take() {
        Strings out;
        out.swap(lines);
        return out;
    }
    Strings lines;
    // Survives Take(), so a test can check the value after Frame() has already emptied the lines.
    Message last;
};

class PlayerInputTest : public ::testing::Test {
protected:
    // Receiver and PlayerInput sit on the same object because messages go to the components of
    // that object. Ownership has to be set as well, since without it no message arrives.
    PlayerInputTest() {
        GameObject& object = world.CreateObject("Player");
        receiver = &object.AddComponent<Receiver>();
        player = &object.AddComponent<PlayerInput>();
        player->SetIsOwner(true);
    }
    // Comparing the result with a list checks both which messages came and their order. An empty
    // list means the frame was silent.
    Strings Frame(float dt = 1.f / 60.f) {
        world.RunFrame(dt);
        return receiver->Take();
    }
    // Must stay declared before log and input, which are initialised from it; members are built in
    // order of declaration and destroyed in reverse.
    World world;
    test::LogCapture log{&world};
    VirtualInput& input = VirtualInput::Of(world);
    Receiver* receiver = nullptr;
    PlayerInput* player = nullptr;
};

TEST_F(PlayerInputTest, ActionsArriveAsMessagesWithTheirValues) {
    input.Press("<Keyboard>/w");
    EXPECT_EQ(Frame(), (Strings{"OnMoveUp performed pressed"}));
    EXPECT_FLOAT_EQ(receiver->last.value, 1.f);
    // W is still down, but a held value is reported when it changes, not once per frame.
    EXPECT_EQ(Frame(), Strings{});
    input.Release("<Keyboard>/w");
    EXPECT_EQ(Frame(), (Strings{"OnMoveUp canceled"}));  // a value at rest is reported as 0
    EXPECT_FLOAT_EQ(receiver->last.value, 0.f);

    input.Press("<Keyboard>/space");
    EXPECT_EQ(Frame(), (Strings{"OnJump performed pressed"}));
    input.Release("<Keyboard>/space");
    EXPECT_EQ(Frame(), Strings{});  // a button's release is not a jump

    input.MoveMouse({5, 2});
    EXPECT_EQ(Frame(), (Strings{"OnLook performed pressed"}));
    EXPECT_EQ(receiver->last.vector, glm::vec2(5, 2));
    // Mouse movement lasts for one frame: with no further motion the vector falls back to zero,
    // and that is sent as a cancel.
    EXPECT_EQ(Frame(), (Strings{"OnLook canceled"}));
    EXPECT_EQ(receiver->last.vector, glm::vec2(0));
}

TEST_F(PlayerInputTest, SharedControlsReachBothReceiversAndHideFiresTwice) {
    input.Press("<Mouse>/leftButton");
    // One button drives two actions, and both messages come in the same frame, in this order.
    EXPECT_EQ(Frame(), (Strings{"OnTransform performed pressed", "OnCapture performed pressed"}));
    input.Release("<Mouse>/leftButton");
    // Runs the release through and drops its messages, so the next expectation starts from an
    // empty list.
    Frame();
    // R held: limp on the press, up again on the release; the hunter's startle once.
    input.Press("<Keyboard>/r");
    EXPECT_EQ(Frame(), (Strings{"OnHide performed pressed", "OnStartle performed pressed"}));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(Frame(), Strings{});
    input.Release("<Keyboard>/r");
    // The release is also a performed message, without the pressed flag. A receiver needs that
    // flag to tell going limp from getting up.
    EXPECT_EQ(Frame(), (Strings{"OnHide performed"}));
    // Tab shows the scoreboard while held.
    input.Press("<Keyboard>/tab");
    EXPECT_EQ(Frame(), (Strings{"OnShowScoreboard performed pressed"}));
    input.Release("<Keyboard>/tab");
    // Here the release comes under a message name of its own, so the receiver needs no flag to
    // tell it from the press.
    EXPECT_EQ(Frame(), (Strings{"OnHideScoreboard performed"}));
}

TEST_F(PlayerInputTest, OnlyTheOwnerWhileEnabledGetsMessages) {
    player->SetIsOwner(false);
    input.Press("<Keyboard>/space");
    EXPECT_EQ(Frame(), Strings{});
    input.Release("<Keyboard>/space");
    // Lets the release pass while still not the owner, so space is up before ownership comes back.
    Frame();
    player->SetIsOwner(true);
    player->SetEnabled(false);
    // This player is the sole owner here, so disabling its component turns the map off as well.
    EXPECT_FALSE(player->actions()->FindActionMap("Player")->enabled());
    input.Press("<Keyboard>/space");
    EXPECT_EQ(Frame(), Strings{});
    // Re-enabled while space is still down: no jump until it is pressed again.
    player->SetEnabled(true);
    EXPECT_EQ(Frame(), Strings{});
    input.Release("<Keyboard>/space");
    Frame();
    input.Press("<Keyboard>/space");
    EXPECT_EQ(Frame(), (Strings{"OnJump performed pressed"}));
}

// Three PlayerInputs in one world read the same map, which stays on while at least one enabled
// owner remains. The steps go through it: player off, the spectator holds it; spectator no longer
// owner, it goes off although the remote copy is enabled; player on again, it returns.
TEST_F(PlayerInputTest, OnlyOwnersHoldTheMapOn) {
    PlayerInput& remote = world.CreateObject("Remote copy").AddComponent<PlayerInput>();  // never the owner
    GameObject& spectator = world.CreateObject("Spectator");
    auto& spectatorReceiver = spectator.AddComponent<Receiver>();
    PlayerInput& spectatorInput = spectator.AddComponent<PlayerInput>();
    spectatorInput.SetIsOwner(true);
    InputActionMap* map = player->actions()->FindActionMap("Player");
    player->SetEnabled(false);
    EXPECT_TRUE(map->enabled());  // the spectator still reads it
    input.Press("<Keyboard>/f");
    Frame();
    // Frame() takes the messages of the fixture's own receiver, so the spectator's have to be
    // taken separately.
    EXPECT_EQ(spectatorReceiver.Take(), (Strings{"OnTaunt performed pressed"}));
    spectatorInput.SetIsOwner(false);
    EXPECT_FALSE(map->enabled());  // the remote copy does not keep it on
    EXPECT_TRUE(remote.isActiveAndEnabled());
    player->SetEnabled(true);
    EXPECT_TRUE(map->enabled());
}

// The counterpart to the jump above: a value action such as movement picks up a key that is
// already down when it is enabled, while a button waits for a new press.
TEST_F(PlayerInputTest, ReEnabledWithAKeyHeldMovesAtOnce) {
    player->SetEnabled(false);
    input.Press("<Keyboard>/d");
    // This frame passes with the component disabled, so the press is already old when it is
    // enabled again.
    Frame();
    player->SetEnabled(true);
    EXPECT_EQ(Frame(), (Strings{"OnMoveRight performed pressed"}));
}

TEST_F(PlayerInputTest, SchemeFollowsTheDeviceInUse) {
    input.Device("Keyboard");
    input.Device("Mouse");
    input.Device("Gamepad");
    Frame();
    EXPECT_EQ(player->currentControlScheme(), "Keyboard&Mouse");
    int changes = 0;
    // Subscribed after the first scheme has settled, so the count covers just the switches made by
    // the presses below.
    player->onControlsChanged.Subscribe([&](PlayerInput&) { ++changes; });
    input.Press("<Gamepad>/buttonSouth");
    // The press that causes the switch is not lost: its action arrives in the same frame.
    EXPECT_EQ(Frame(), (Strings{"OnUseSkill performed pressed"}));
    EXPECT_EQ(player->currentControlScheme(), "Gamepad");
    EXPECT_EQ(changes, 1);
    input.Release("<Gamepad>/buttonSouth");
    Frame();
    // Keyboard keys of the other scheme are masked until the keyboard is used again... which it
    // is by this very press, so the switch comes first and the key works.
    input.Press("<Keyboard>/c");
    EXPECT_EQ(Frame(), (Strings{"OnCopy performed pressed"}));
    EXPECT_EQ(player->currentControlScheme(), "Keyboard&Mouse");
    // Without switching, a gamepad press goes nowhere.
    player->_autoSwitch = false;
    input.Press("<Gamepad>/buttonNorth");
    EXPECT_EQ(Frame(), Strings{});
}

TEST_F(PlayerInputTest, UnpluggingTheSchemesDeviceFallsBackToAnother) {
    InputDevice& pad = InputSystem::Of(world).AddDevice<InputDevice>("Gamepad", "Pad");
    Frame();
    // The pad is the one device added so far, so its scheme is chosen without a press.
    EXPECT_EQ(player->currentControlScheme(), "Gamepad");
    InputSystem::Of(world).RemoveDevice(pad);
    input.Device("Keyboard");
    input.Device("Mouse");
    Frame();
    EXPECT_EQ(player->currentControlScheme(), "Keyboard&Mouse");
}

TEST_F(PlayerInputTest, SwitchingMapsDeliversTheOtherMapsActions) {
    ASSERT_TRUE(player->SwitchCurrentActionMap("UI"));
    // Switching turns the previous map off, so its keys stop sending messages.
    EXPECT_FALSE(player->actions()->FindActionMap("Player")->enabled());
    input.Press("<Keyboard>/escape");
    EXPECT_EQ(Frame(), (Strings{"OnCancel performed pressed"}));
    EXPECT_FALSE(player->SwitchCurrentActionMap("Vehicle"));
}

TEST(PlayerInputRegistration, TemplatesCanCarryIt) {
    const ComponentType* type = ComponentRegistry::Instance().Find("PlayerInput");
    ASSERT_NE(type, nullptr);
    // Templates refer to these fields by string, so renaming one breaks the templates that set it.
    for (const char* field : {"_actions", "_defaultMap", "_defaultScheme", "_autoSwitch", "_isOwner"}) {
        EXPECT_NE(type->Field(field), nullptr) << field;
    }
    World world;
    test::LogCapture log(&world);
    nlohmann::json objects = nlohmann::json::parse(R"j([{"name": "P", "components": [
        {"type": "PlayerInput", "_defaultMap": "UI", "_isOwner": true}]}])j");
    std::vector<GameObject*> made = BuildObjects(world, objects, nullptr, "test");
    ASSERT_EQ(made.size(), 1u);
    auto* input = made[0]->GetComponent<PlayerInput>();
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->isOwner());
    ASSERT_NE(input->currentActionMap(), nullptr);
    EXPECT_EQ(input->currentActionMap()->name(), "UI");
    // No frame has run and nothing else was called: the map and ownership given in the template
    // are enough to have it enabled.
    EXPECT_TRUE(input->currentActionMap()->enabled());
}

TEST(PlayerInputRegistration, AMissingMapIsNamed) {
    World world;
    test::LogCapture log(&world);
    log.ExpectError("has no action map \"Vehicle\"");
    World::Scope scope(world);
    GameObject& object = world.CreateObject("P");
    // Inactive while the component is added, so that _defaultMap is already "Vehicle" when
    // activation looks the map up.
    object.SetActive(false);
    auto& input = object.AddComponent<PlayerInput>();
    input._defaultMap = "Vehicle";
    object.SetActive(true);
    EXPECT_TRUE(log.Contains("PlayerInput on \"P\": input asset \"Tarvik\" has no action map \"Vehicle\""));
    // With an unknown name the current map stays null, and the frame below has to cope with that.
    EXPECT_EQ(input.currentActionMap(), nullptr);
    world.RunFrame(0.02f);  // and nothing breaks
}

TEST(PlayerInputWorlds, TwoPlayersInTwoWorldsDoNotShareKeys) {
    World a, b;
    test::LogCapture logA(&a), logB(&b);
    auto make = [](World& w) {
        GameObject& o = w.CreateObject("Player");
        auto& r = o.AddComponent<Receiver>();
        o.AddComponent<PlayerInput>().SetIsOwner(true);
        // The object in the world owns the receiver, so the pointer is good while that world
        // lives.
        return &r;
    };
    Receiver* ra = make(a);
    Receiver* rb = make(b);
    VirtualInput::Of(a).Press("<Keyboard>/space");
    // Both keys go down before either world runs, and they differ, so shared key state would show
    // up as the other player's message.
    VirtualInput::Of(b).Press("<Keyboard>/e");
    a.RunFrame(0.02f);
    b.RunFrame(0.02f);
    EXPECT_EQ(ra->Take(), (Strings{"OnJump performed pressed"}));
    EXPECT_EQ(rb->Take(), (Strings{"OnAction performed pressed"}));
}

}  // namespace
}  // namespace mimicry
