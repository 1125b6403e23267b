// The decoy against the real room server: refused without cost when nothing fitting is under
// the aim; a prop on every client whoever made it; captured it vanishes everywhere, scores
// nothing and goes 3 s later without coming back as an object; left alone it turns back into
// the object where it stopped.
#include <cmath>
#include <nlohmann/json.hpp>

#include "match/game_controller.h"
#include "skill_fixture.h"
#include "skills/decoy_skill.h"

namespace mimicry::test {
namespace {

// Runs the decoy skill on two clients and compares what each world then holds. A test spawns the
// pair, chooses the skill, places a crate and uses the skill with that crate under the aim. It
// then takes the decoy from its maker's world and follows it in the other by its network view id.
// Pointers belong to one world, so objects cross between clients only by that id, and work inside
// a client runs under that world's Scope. Most waits step the simulation, because spawns, captures
// and removals reach the other client later.
class DecoyTest : public SkillTest {
  protected:
    // Returns only once the prop's client has the crate too. The tests use the returned pointer
    // just for its view id and look up each client's own object with it. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    GameObject* Crate(const glm::vec3& at) {
        GameObject* crate = SpawnMapProp("Crate", at);
        const int id = crate->GetComponent<NetworkView>()->viewId;
        EXPECT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(id) != nullptr; }));
        return crate;
    }
    // The crate as `pc`'s client sees it, made the object under its aim, and the skill used.
    bool DecoyFrom(PlayerController& pc, GameObject* crateOfMaster) {
        World& w = pc.world();
        World::Scope scope(w);
        GameObject* target = nullptr;
        if (crateOfMaster != nullptr) {
            // The aim needs the object of this client's own world, so the crate is translated
            // through its view id. A null crate or an unknown view leaves nothing under the aim.
            NetworkView* v = Net(w).FindView(crateOfMaster->GetComponent<NetworkView>()->viewId);
            target = v != nullptr ? &v->gameObject() : nullptr;
        }
        pc._hitObject = target;
        bool fired = false;
        // Success is read from the event, raised while the skill is being used. The handler holds
        // a reference to the local flag, so it must be unsubscribed before this function returns.
        const EventToken token = pc.OnSkillUsed.Subscribe([&](float) { fired = true; });
        pc.OnPlayerUseSkill();
        pc.OnSkillUsed.Unsubscribe(token);
        return fired;
    }
    // Gives whichever decoy is found, or null, so a test must let one decoy go before it makes the
    // next.
    Decoy* DecoyIn(World& w) {
        World::Scope scope(w);
        return w.FindObjectOfType<Decoy>();
    }
    // Active map crates (the hidden original does not count).
    int VisibleCrates(World& w) {
        World::Scope scope(w);
        int n = 0;
        // Nothing here tests activeSelf: leaving out the hidden original rests on
        // FindObjectsOfType passing over inactive objects.
        for (Prop* p : w.FindObjectsOfType<Prop>()) {
            if (p->resourcePath == "Items/Props/Crate" && !p->gameObject().destroyed()) ++n;
        }
        return n;
    }
};

// `wall` is looked at before `nothing`, and `distance` has no effect when nothing is under the
// aim.
struct Refusal {
    const char* name;
    float distance;  // from the user
    bool wall;       // a wall of the map instead of a crate
    bool nothing;    // nothing under the aim
};

class DecoyRefusal : public DecoyTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DecoyRefusal, CostsNothing) {
    const Refusal c = GetParam();
    // The user stands at the origin, so a target placed at x = distance is exactly that far away.
    SpawnPair({0, 0, 30}, {0, 0, 0});
    auto* skill = dynamic_cast<DecoySkill*>(Choose(*prop, "Decoy"));
    ASSERT_NE(skill, nullptr);
    GameObject* target = nullptr;
    if (c.wall) {
        World::Scope scope(*propWorld);
        nlohmann::json wall = nlohmann::json::parse(R"([{"name": "Wall", "layer": "StaticEnvironment",
            "components": [{"type": "BoxCollider", "size": [1, 4, 4]}]}])");
        // Four metres high and centred at y = 2, the wall stands on the ground from 0 to 4. It is
        // built in the user's world alone, where the aim is judged.
        wall[0]["position"] = {c.distance, 2.f, 0.f};
        target = BuildObjects(*propWorld, wall, nullptr, "wall").at(0);
    } else if (!c.nothing) {
        GameObject* crate = Crate({c.distance, 0, 0});
        target = &Net(*propWorld).FindView(crate->GetComponent<NetworkView>()->viewId)->gameObject();
    }
    {
        World::Scope scope(*propWorld);
        prop->_hitObject = target;
        EXPECT_FALSE(Use(*prop)) << c.name;
    }
    EXPECT_FALSE(skill->_onCooldown) << c.name;
    // Gives a wrongly made decoy time to appear before its absence is checked.
    StepFor(0.3);
    EXPECT_EQ(DecoyIn(*propWorld), nullptr) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Aims, DecoyRefusal,
    ::testing::Values(Refusal{"a crate 23 m away", 23.f, false, false}, Refusal{"a wall", 6.f, true, false},
                      Refusal{"nothing", 0.f, false, true}),
    [](const auto& info) {
        // Test name suffixes may hold no spaces, so the readable case names cannot be used here.
        return std::string(info.param.wall ? "wall" : info.param.nothing ? "nothing" : "far");
    });

TEST_F(DecoyTest, AHuntersDecoyIsAPropOnEveryClientAndNotItsMakersCharacter) {
    SpawnPair({0, 0, 0}, {0, 0, 30});
    ASSERT_NE(Choose(*hunter, "Decoy"), nullptr);
    GameObject* crate = Crate({8, 0, 0});
    ASSERT_TRUE(DecoyFrom(*hunter, crate));
    Decoy* decoy = DecoyIn(*hunterWorld);
    ASSERT_NE(decoy, nullptr);
    const int id = decoy->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] {
        PlayerController* copy = CopyIn(*propWorld, id);
        return copy != nullptr && copy->IsInitComplete();
    }));
    PlayerController* copy = CopyIn(*propWorld, id);
    EXPECT_EQ(copy->_team, GameProperties::PROPS) << "the maker hunts, its decoy hides";
    EXPECT_TRUE(copy->_isDecoy);
    EXPECT_EQ(hunter->_team, GameProperties::HUNTERS);
    // The decoy is a prop made by the hunter's client, so this checks that its team did not
    // overwrite the player's own.
    EXPECT_EQ(TeamPropertyOf(*hunterWorld), static_cast<int>(GameProperties::HUNTERS));
    EXPECT_EQ(copy->_transformer->_currentPropSize, Prop::MEDIUM) << "it wears the crate";
    EXPECT_FALSE(
        Net(*propWorld).FindView(crate->GetComponent<NetworkView>()->viewId)->gameObject().activeSelf())
        << "the object it copied is hidden";
    // The score table and everyone else still find the hunter's own character for its player.
    World::Scope scope(*propWorld);
    GameController* gc = GameController::InstanceIn(*propWorld);
    // The maker is looked up by player, and the answer must be its character, not the decoy it
    // made.
    const NetPlayer* maker = CopyIn(*propWorld, hunter->viewId())->view()->owner();
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(gc->FindPlayerController(*maker), CopyIn(*propWorld, hunter->viewId()));
}

// The decoy lives ten seconds and takes about one to catch. Shot at 4 s, it is caught near 5 and
// gone near 8, within its lifetime. Shot at 8.6 s, it is caught near 9.6, so the lifetime runs out
// during the 3 s wait for removal.
struct CaptureCase {
    const char* name;
    float shootAt;  // seconds after the decoy came to life
};

class DecoyCaptured : public DecoyTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(DecoyCaptured, VanishesScoresNothingAndNeverComesBack) {
    const CaptureCase c = GetParam();
    SpawnPair({0, 0, 0}, {0, 0, 12});
    ASSERT_NE(Choose(*prop, "Decoy"), nullptr);
    GameObject* crate = Crate({0, 0, 3.5f});  // in the beam's reach
    ASSERT_EQ(VisibleCrates(*hunterWorld), 1);
    ASSERT_TRUE(DecoyFrom(*prop, crate)) << c.name;
    Decoy* decoy = DecoyIn(*propWorld);
    ASSERT_NE(decoy, nullptr);
    const int id = decoy->GetComponent<NetworkView>()->viewId;
    // It stays where it came to life, on the ground, so the beam can hold it.
    PlayerMovement* legs = decoy->GetComponent<PlayerMovement>();
    legs->_speed = 0.f;
    legs->_jumpForce = legs->_doubleJumpForce = 0.f;
    AimLevel(*hunter, {0, 0, 1}, 0.6f);
    const int scoreBefore = ScoreOf(*hunterWorld);
    StepFor(c.shootAt);
    ASSERT_TRUE(StepUntil(
        [&] {
            // The condition also acts: it shoots again at each check until a catch begins.
            Shoot(*hunter);
            return hunter->hunterCapture().IsCatching();
        },
        2.0))
        << c.name;
    // A decoy takes a second to catch.
    ASSERT_TRUE(StepUntil([&] { return decoy->WasCaptured(); }, 1.5)) << c.name;
    StepFor(0.3);
    for (World* w : {hunterWorld, propWorld}) {
        PlayerController* seen = CopyIn(*w, id);
        ASSERT_NE(seen, nullptr) << c.name;
        EXPECT_FALSE(seen->_transformer->gameObject().activeSelf())
            << c.name << ": its model vanishes everywhere";
    }
    EXPECT_EQ(ScoreOf(*hunterWorld), scoreBefore) << c.name;
    // Counted from the capture, this reaches about 2.3 s, before the removal. The next 1.5 s reach
    // about 3.8, after it.
    StepFor(2.0);
    EXPECT_NE(CopyIn(*hunterWorld, id), nullptr) << c.name << ": still there before 3 s";
    StepFor(1.5);
    for (World* w : {hunterWorld, propWorld}) {
        EXPECT_EQ(CopyIn(*w, id), nullptr) << c.name << ": removed 3 s after the capture";
    }
    // Past its lifetime as well: no fresh crate where it stood.
    StepFor(std::max(0.0, 11.0 - (c.shootAt + 4.5)));
    // The early case has waited 2.5 s more by now, while the late one was already past 11 s and
    // waited none. Zero also means that the copied crate is still hidden.
    EXPECT_EQ(VisibleCrates(*hunterWorld), 0) << c.name;
    EXPECT_EQ(VisibleCrates(*propWorld), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(When, DecoyCaptured,
                         ::testing::Values(CaptureCase{"after 4 s", 4.f},
                                           CaptureCase{"in its last second", 8.6f}),
                         [](const auto& info) {
                             return std::string(info.param.shootAt < 5.f ? "early" : "late");
                         });

TEST_F(DecoyTest, LeftAloneItTurnsBackIntoTheObjectWhereItStopped) {
    SpawnPair({0, 0, 30}, {0, 0, 0});
    ASSERT_NE(Choose(*prop, "Decoy"), nullptr);
    GameObject* crate = Crate({6, 0, 0});
    ASSERT_TRUE(DecoyFrom(*prop, crate));
    Decoy* decoy = DecoyIn(*propWorld);
    ASSERT_NE(decoy, nullptr);
    const int id = decoy->GetComponent<NetworkView>()->viewId;
    // This reference turns false once the object is destroyed, which is how the loop below notices
    // the end. The raw `decoy` pointer must not be used after that, so the speed is read
    // beforehand.
    Ref<GameObject> decoyObject = &decoy->gameObject();
    const float decoySpeed = decoy->GetComponent<PlayerMovement>()->_speed;
    glm::vec3 lastPosition = decoyObject->transform().position();
    glm::quat lastRotation{1, 0, 0, 0};
    float path = 0.f;
    ASSERT_TRUE(StepUntil(
        [&] {
            if (!decoyObject) return true;
            const glm::vec3 p = decoyObject->transform().position();
            // Sums horizontal steps, so turns do not shorten the path and jumps do not lengthen
            // it. At a speed of 5, the check below would ask for more than 40 m.
            path += glm::distance(glm::vec2(p.x, p.z), glm::vec2(lastPosition.x, lastPosition.z));
            // After the decoy is gone these keep its last pose, which the new crate is compared
            // with.
            lastPosition = decoyObject->transform().position();
            lastRotation = decoyObject->transform().rotation();
            return false;
        },
        11.0));
    // Ten seconds at the character's running speed.
    EXPECT_GT(path, 0.8f * 10.f * decoySpeed) << "it ran";
    StepFor(0.5);
    for (World* w : {hunterWorld, propWorld}) {
        World::Scope scope(*w);
        EXPECT_EQ(CopyIn(*w, id), nullptr);
        EXPECT_EQ(VisibleCrates(*w), 1);
        // Goes through every prop found, not just crates, so any other active prop lying elsewhere
        // would fail the test.
        for (Prop* p : w->FindObjectsOfType<Prop>()) {
            EXPECT_LT(glm::distance(p->transform().position(), lastPosition), 0.3f);
            // A quaternion and its negative are the same rotation, hence the absolute value. A dot
            // product of 0.99 allows about 16 degrees of difference.
            EXPECT_GT(std::abs(glm::dot(p->transform().rotation(), lastRotation)), 0.99f)
                << "with the decoy's facing";
        }
        EXPECT_FALSE(Net(*w).FindView(crate->GetComponent<NetworkView>()->viewId)->gameObject().activeSelf())
            << "the object it copied stays hidden";
    }
}

TEST_F(DecoyTest, RunsZigZagClockwiseWithJumps) {
    // A few seeds of the maker's chance: each turn 5 to 134 degrees, clockwise seen from above,
    // one a second; between 1 and 9 turns; it leaves the ground at least once.
    for (std::uint64_t seed : {3u, 11u, 29u}) {
        SpawnPair({0, 0, 30}, {static_cast<float>(seed), 0, 0});
        ASSERT_NE(Choose(*prop, "Decoy"), nullptr);
        // The decoy draws its turns from its maker's world, so that is the generator to seed, and
        // before the skill is used.
        propWorld->random().Reseed(seed);
        GameObject* crate = Crate({static_cast<float>(seed), 0, 6});
        ASSERT_TRUE(DecoyFrom(*prop, crate));
        Decoy* decoy = DecoyIn(*propWorld);
        ASSERT_NE(decoy, nullptr);
        Ref<GameObject> object = &decoy->gameObject();
        glm::vec3 dir = decoy->_moveDirection;
        const double start = propWorld->time().time;
        int turns = 0;
        float top = object->transform().position().y;
        const float ground = top;
        // Stops just short of the ten-second lifetime, so a turn due at 10 s is not counted.
        while (object && propWorld->time().time - start < 9.9) {
            Step();
            // The step may have destroyed the decoy, so this must come before `decoy` is read
            // again.
            if (!object) break;
            top = std::max(top, object->transform().position().y);
            const glm::vec3 now = decoy->_moveDirection;
            if (glm::distance(now, dir) < 1e-4f) continue;
            ++turns;
            // Rounding can push the dot product slightly past 1, where acos would give NaN.
            const float degrees = glm::degrees(std::acos(std::clamp(glm::dot(now, dir), -1.f, 1.f)));
            EXPECT_GE(degrees, 4.9f) << "seed " << seed;
            EXPECT_LE(degrees, 134.1f) << "seed " << seed;
            // Turning from +z to -x, for example, gives a cross product with y = -1. Turns stay
            // under 180 degrees, so the sign is unambiguous.
            EXPECT_LT(glm::cross(dir, now).y, 0.f) << "seed " << seed << ": clockwise seen from above";
            // Measured from the start, not from the last turn, so small delays cannot add up: the
            // third turn must fall between 2.9 and 3.1 s.
            EXPECT_NEAR(propWorld->time().time - start, static_cast<double>(turns), 0.1) << "one a second";
            dir = now;
        }
        EXPECT_GE(turns, 1) << "seed " << seed;
        EXPECT_LE(turns, 9) << "seed " << seed;
        EXPECT_GT(top - ground, 0.3f) << "seed " << seed << ": it jumped";
        // Ready for the next seed: the decoy goes, the characters too.
        StepFor(1.0);
        // Each character is destroyed through its own client's network, and the next round's
        // SpawnPair makes new ones.
        for (PlayerController* pc : {hunter, prop}) {
            World::Scope scope(pc->world());
            Net(pc->world()).Destroy(pc->gameObject());
        }
        StepFor(0.3);
    }
}

}  // namespace
}  // namespace mimicry::test
