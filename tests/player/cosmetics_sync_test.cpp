// What a player wears is what every other client shows, late joiners included, and a name in a
// call that the catalogue does not know is worn as the default item on every client.
#include "controller_fixture.h"
#include "player/hunter_base.h"
#include "player/player_utilities.h"

namespace mimicry::test {
namespace {

class Cosmetics : public TwoClients {
protected:
    struct Worn {
        std::string hunter, hat, face;
        bool operator==(const Worn&) const = default;
    };
    static std::optional<Worn> WornBy(PlayerController* pc) {
        if (pc == nullptr || pc->_transformer == nullptr || pc->_transformer->_hunterBase == nullptr) return std::nullopt;
        HunterBase* base = pc->_transformer->_hunterBase;
        if (!base->_currentHat || !base->_currentFace) return std::nullopt;
        return Worn{base->gameObject().name(), base->_currentHat->name(), base->_currentFace->name()};
    }
    World& JoinLate() {
        World& late = mc.AddClient("Late");
        {
            World::Scope scope(late);
            BuildObjects(late, ArenaObjects(), nullptr, "arena");
        }
        Net(late).JoinRoom("arena");
        EXPECT_TRUE(StepUntil([&] { return Net(late).InRoom(); }));
        return late;
    }
};

TEST_F(Cosmetics, TwoClientsAndALateJoinerSeeTheSameHunterHatAndFace) {
    hunterWorld->prefs().SetString(GameProperties::SELECTED_HUNTER, "Astronaut");
    hunterWorld->prefs().SetString(GameProperties::SELECTED_HAT, "Propeller");
    hunterWorld->prefs().SetString(GameProperties::SELECTED_FACE, "Sunglasses");
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    ASSERT_NE(hunter, nullptr);
    const Worn chosen{"Astronaut", "Propeller", "Sunglasses"};
    ASSERT_TRUE(StepUntil([&] { return WornBy(hunter) && WornBy(CopyIn(*propWorld, hunter->viewId())); }));
    EXPECT_EQ(*WornBy(hunter), chosen);
    EXPECT_EQ(*WornBy(CopyIn(*propWorld, hunter->viewId())), chosen);

    World& late = JoinLate();
    ASSERT_TRUE(StepUntil([&] { return WornBy(CopyIn(late, hunter->viewId())).has_value(); }));
    EXPECT_EQ(*WornBy(CopyIn(late, hunter->viewId())), chosen);
}

TEST_F(Cosmetics, UnknownNamesInCallsAndInTheStoreFallBackToTheDefaultItems) {
    // A stored choice that no longer exists is never sent; the owner wears the default.
    hunterWorld->prefs().SetString(GameProperties::SELECTED_HUNTER, "Dragon");
    hunterWorld->prefs().SetString(GameProperties::SELECTED_HAT, "Cowboy");
    LogCapture log;
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    ASSERT_NE(hunter, nullptr);
    ASSERT_TRUE(StepUntil([&] { return WornBy(CopyIn(*propWorld, hunter->viewId())).has_value(); }));
    EXPECT_EQ(WornBy(hunter)->hunter, "Default");
    EXPECT_EQ(WornBy(CopyIn(*propWorld, hunter->viewId()))->hunter, "Default");
    EXPECT_TRUE(log.Contains("WARNING: Unknown HUNTER item \"Dragon\""));

    // A call naming items nobody has: every client wears the empty hat and face, and the call
    // does not fail. (After the copies' own requests for the model have been answered.)
    StepFor(1.0);
    {
        World::Scope scope(*hunterWorld);
        SendCharacterRpc(*hunter->_transformer, "RPCSpawnItems", std::string("GoldenHelmet"), std::string("Glasses"));
    }
    StepFor(0.3);
    for (PlayerController* pc : {hunter, CopyIn(*propWorld, hunter->viewId())}) {
        ASSERT_TRUE(WornBy(pc).has_value());
        EXPECT_EQ(WornBy(pc)->hat, "None");
        EXPECT_EQ(WornBy(pc)->face, "Glasses");
    }
    {
        World::Scope scope(*hunterWorld);
        SendCharacterRpc(*hunter->_transformer, "RPCTransformHunter", std::string("Dragon"));
    }
    StepFor(0.3);
    EXPECT_EQ(WornBy(CopyIn(*propWorld, hunter->viewId()))->hunter, "Default");
}

}  // namespace
}  // namespace mimicry::test
