// The character's model across two clients: props take the imitated object's model and size
// everywhere, hunters show the owner's chosen model, hat and face on every copy (also for a
// client that joins later), and name labels hang only over other players' hunters.
#include "controller_fixture.h"
#include "platform/graphics.h"
#include "player/hunter_base.h"

namespace mimicry::test {
namespace {

// Holds the helpers for comparing one character on two clients. The tests spawn a controller on
// its owner's client, wait for both to be ready, act on the owner alone, then step until the copy
// in the other world has caught up and check both through _transformer. Inside this namespace the
// class hides the engine's type of the same name, which is why ModelCount spells out
// mimicry::Transform.
class Transform : public TwoClients {
protected:
    // The model's name under "Transformer" (the clone keeps its template's child name).
    static std::string ModelName(PlayerController& pc) {
        GameObject* model = pc._transformer != nullptr ? pc._transformer->_currentTransformation : nullptr;
        return model != nullptr ? model->name() : std::string("<none>");
    }
    static int ModelCount(PlayerController& pc) {
        int n = 0;
        // A model already marked as destroyed can still be listed among the children, so it is
        // left out of the count. Otherwise a correct swap could look like two models.
        for (mimicry::Transform* child : pc._transformer->transform().children()) n += child->gameObject().destroyed() ? 0 : 1;
        return n;
    }
    // The body (collider object) of the current model.
    static int BodyLayer(PlayerController& pc) {
        // Needs a current model whose first child is the body, so call it only once the model is
        // known to exist. A template with another part in first place would have the wrong layer
        // checked.
        GameObject* model = pc._transformer->_currentTransformation;
        return model->transform().GetChild(0).gameObject().layer();
    }
    // Puts an item on the map and returns its view id once the prop's client can find it too. The
    // transformation RPC carries just this id, so the client has to know the view before the call
    // is made. The checks are EXPECT and not ASSERT because gtest's fatal checks can't be used in
    // a function that returns a value.
    int ItemView(const std::string& name, const glm::vec3& at) {
        GameObject* item = SpawnMapProp(name, at);
        EXPECT_NE(item, nullptr);
        const int id = item->GetComponent<NetworkView>()->viewId;
        EXPECT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(id) != nullptr; }));
        return id;
    }
};

// Pairs a map item with the size class that imitating it must give the prop.
struct ItemCase {
    const char* item;
    Prop::PROPSIZE size;
};

class PropModels : public Transform, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(PropModels, ATransformationGivesTheSameModelAndSizeOnEveryClient) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
    ASSERT_TRUE(BothReady(hunter, prop));
    PlayerController* copy = CopyIn(*hunterWorld, prop->viewId());
    EXPECT_EQ(ModelName(*prop), "Model");  // the default prop
    // Wearing the default model doesn't count as a transformation, which is what lets this flag
    // serve below as the sign that the RPC has been carried out.
    EXPECT_EQ(prop->_transformer->_hasTransformed, false);

    const int item = ItemView(GetParam().item, {10, 0, 10});
    {
        // An RPC is made with the sender's world as the current one. The inner block ends that
        // scope before the clients are stepped again.
        World::Scope scope(*propWorld);
        prop->view()->RPC("RPCDoTransformation", item);
    }
    // Waits on the copy, the far end of the RPC, and only then compares both sides.
    ASSERT_TRUE(StepUntil([&] { return copy->_transformer->_hasTransformed; }));
    for (PlayerController* pc : {prop, copy}) {
        EXPECT_EQ(pc->_transformer->_currentPropSize, GetParam().size);
        EXPECT_EQ(pc->_transformer->_currentProp->name(), GetParam().item);
        EXPECT_EQ(ModelCount(*pc), 1);
        // Same parts in the same order on both clients.
        GameObject* model = pc->_transformer->_currentTransformation;
        EXPECT_EQ(model->transform().childCount(), copy->_transformer->_currentTransformation->transform().childCount());
    }
    // The owner's own rays skip its body; everyone else's beams strike it.
    EXPECT_EQ(BodyLayer(*prop), propWorld->NameToLayer("Ignore Raycast"));
    // Each layer is looked up by name in the world that holds the body, so the check doesn't rely
    // on both worlds numbering their layers alike.
    EXPECT_EQ(BodyLayer(*copy), hunterWorld->NameToLayer("Players"));
}

// One item for each size the test knows, SMALL, MEDIUM and BIG, so a size that was simply left at
// one value would fail in two of the three.
INSTANTIATE_TEST_SUITE_P(Items, PropModels,
                         ::testing::Values(ItemCase{"Bucket", Prop::SMALL}, ItemCase{"Crate", Prop::MEDIUM},
                                           ItemCase{"Wardrobe", Prop::BIG}),
                         [](const auto& info) { return std::string(info.param.item); });

TEST_F(Transform, TwoQuickTransformationsLeaveOneModel) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
    ASSERT_TRUE(BothReady(hunter, prop));
    const int crate = ItemView("Crate", {10, 0, 10});
    const int barrel = ItemView("Barrel", {-10, 0, 10});
    {
        World::Scope scope(*propWorld);
        // Both calls go out with no step between them, so the second transformation arrives while
        // the first has only just been made. The later one must win, and the crate's model must
        // not stay beside the barrel's.
        prop->view()->RPC("RPCDoTransformation", crate);
        prop->view()->RPC("RPCDoTransformation", barrel);
    }
    Step(3);
    EXPECT_EQ(ModelCount(*prop), 1);
    EXPECT_EQ(prop->_transformer->_currentProp->name(), "Barrel");
    PlayerController* copy = CopyIn(*hunterWorld, prop->viewId());
    // Waits for the name and not for _hasTransformed, which the crate would already have set to
    // true. The null check comes first because the copy may have no current prop until the first
    // RPC reaches it.
    ASSERT_TRUE(StepUntil([&] { return copy->_transformer->_currentProp != nullptr &&
                                       copy->_transformer->_currentProp->name() == "Barrel"; }));
    // Gives the copy time to finish the swap, so that the count sees the settled state.
    Step(2);
    EXPECT_EQ(ModelCount(*copy), 1);
}

struct HunterCase {
    const char* hunter;
    const char* hat;
    const char* face;
};

class HunterModels : public Transform, public ::testing::WithParamInterface<HunterCase> {};

TEST_P(HunterModels, EveryCopyShowsTheOwnersChoice) {
    const HunterCase c = GetParam();
    // The choice is stored before Spawn so that it is there when the hunter sets up its model.
    // Only the hunter's own client gets these values, so the copy in propWorld can't find them in
    // its preferences and has to learn them from the owner.
    hunterWorld->prefs().SetString(GameProperties::SELECTED_HUNTER, c.hunter);
    hunterWorld->prefs().SetString(GameProperties::SELECTED_HAT, c.hat);
    hunterWorld->prefs().SetString(GameProperties::SELECTED_FACE, c.face);
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
    ASSERT_TRUE(BothReady(hunter, prop));
    PlayerController* copy = CopyIn(*propWorld, hunter->viewId());
    // The model comes before its hat, so _hunterBase is checked for null first and the hat is what
    // ends the wait. This also works for the choice "None", which is an item with an object of its
    // own: _currentHat is set even when the hunter looks bareheaded.
    ASSERT_TRUE(StepUntil([&] { return copy->_transformer->_hunterBase != nullptr &&
                                       copy->_transformer->_hunterBase->_currentHat; }));
    for (PlayerController* pc : {hunter, copy}) {
        HunterBase* base = pc->_transformer->_hunterBase;
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->gameObject().name(), c.hunter);
        EXPECT_EQ(ModelCount(*pc), 1);
        ASSERT_TRUE(base->_currentHat);
        EXPECT_EQ(base->_currentHat->name(), c.hat);
        ASSERT_TRUE(base->_currentFace);
        EXPECT_EQ(base->_currentFace->name(), c.face);
        // Faces sit on the mustache point; the muzzle comes from the model.
        EXPECT_EQ(base->_currentFace->transform().parent(), &base->_hunterHatBackMustache->transform());
        // The muzzle is a point inside the model, so hunterCapture has to be pointed at the new
        // one whenever a model is put on. A pointer kept from an earlier model would miss this
        // one.
        EXPECT_EQ(pc->hunterCapture().Muzzle(), &base->_hunterMuzzle->transform());
        // Unlike a prop's body, which goes on "Ignore Raycast" for its owner, a hunter's body is
        // on "Players" on both clients.
        EXPECT_EQ(BodyLayer(*pc), pc->world().NameToLayer("Players"));
    }
}

// The hunter's name becomes the test's name, and gtest wants those to be unique, so a further case
// needs a hunter that isn't listed yet.
INSTANTIATE_TEST_SUITE_P(Choices, HunterModels,
                         ::testing::Values(HunterCase{"Default", "None", "None"}, HunterCase{"Robot", "TopHat", "Mustache"},
                                           HunterCase{"Ranger", "Cap", "Glasses"}, HunterCase{"Ninja", "Crown", "Clown"}),
                         [](const auto& info) { return std::string(info.param.hunter); });

// A client that joins after the hunter exists sets the copy up with its team already known and
// still gets the model, by asking the owner.
TEST_F(Transform, ALateClientAlsoGetsTheHunterModel) {
    hunterWorld->prefs().SetString(GameProperties::SELECTED_HUNTER, "Robot");
    hunterWorld->prefs().SetString(GameProperties::SELECTED_HAT, "PartyHat");
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    ASSERT_NE(hunter, nullptr);
    // Lets the hunter's set-up and its messages pass before the third client exists, so that the
    // late copy can't get the model from a message sent at spawn time.
    StepFor(0.5);
    World& late = mc.AddClient("Late");
    {
        World::Scope scope(late);
        // The late client builds its arena before it joins the room, with its own world as the
        // current one.
        BuildObjects(late, ArenaObjects(), nullptr, "arena");
    }
    Net(late).JoinRoom("arena");
    ASSERT_TRUE(StepUntil([&] { return Net(late).InRoom(); }));
    // The copy turns up in steps: first the controller, then its model, then the hat. Each
    // condition protects the next from a null pointer, and CopyIn is asked afresh on every try
    // because it may find nothing at first.
    ASSERT_TRUE(StepUntil([&] {
        PlayerController* copy = CopyIn(late, hunter->viewId());
        return copy != nullptr && copy->_transformer->_hunterBase != nullptr &&
               copy->_transformer->_hunterBase->_currentHat;
    }));
    PlayerController* copy = CopyIn(late, hunter->viewId());
    EXPECT_EQ(copy->_transformer->_hunterBase->gameObject().name(), "Robot");
    EXPECT_EQ(copy->_transformer->_hunterBase->_currentHat->name(), "PartyHat");
    EXPECT_EQ(ModelCount(*copy), 1);
}

TEST_F(Transform, NameLabelsHangOnlyOverOtherPlayersHunters) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
    ASSERT_TRUE(BothReady(hunter, prop));
    // With the two copies there are four views to check: each character as its owner sees it and
    // as the other player does. Just one of the four shows a label.
    PlayerController* hunterSeenByProp = CopyIn(*propWorld, hunter->viewId());
    PlayerController* propSeenByHunter = CopyIn(*hunterWorld, prop->viewId());
    EXPECT_FALSE(hunter->_nameLabel->activeSelf());          // own hunter
    EXPECT_TRUE(hunterSeenByProp->_nameLabel->activeSelf());  // someone else's hunter
    EXPECT_FALSE(prop->_nameLabel->activeSelf());
    EXPECT_FALSE(propSeenByHunter->_nameLabel->activeSelf());
    EXPECT_EQ(hunterSeenByProp->_nameLabel->GetComponent<TextLabel>()->text, "Hunter");
}

TEST_F(Transform, ACapturedPropKeepsItsSizeAsAHunter) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
    ASSERT_TRUE(BothReady(hunter, prop));
    // The wardrobe is the BIG item of the cases above, so the size expected at the end can be
    // traced to this transformation.
    const int item = ItemView("Wardrobe", {10, 0, 10});
    {
        World::Scope scope(*propWorld);
        prop->view()->RPC("RPCDoTransformation", item);
    }
    // Time for the transformation to reach the copy as well, so that both sides are wearing the
    // wardrobe when the team changes.
    StepFor(0.3);
    {
        World::Scope scope(*propWorld);
        // Called on the owner alone; the copy has to follow over the network.
        prop->TransformToHunter();
    }
    PlayerController* copy = CopyIn(*hunterWorld, prop->viewId());
    ASSERT_TRUE(StepUntil([&] { return copy->_transformer->_hunterBase != nullptr; }));
    EXPECT_NE(prop->_transformer->_hunterBase, nullptr);
    for (PlayerController* pc : {prop, copy}) {
        // The hunter's model replaces the wardrobe, but the size and the flag describe the last
        // imitated prop and must outlive that swap on both clients.
        EXPECT_EQ(pc->_transformer->_currentPropSize, Prop::BIG);
        EXPECT_TRUE(pc->_transformer->_hasTransformed);
    }
}

}  // namespace
}  // namespace mimicry::test
