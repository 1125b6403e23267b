// Each built map's own mechanisms, taken from its scene file, on three clients in one room: every
// button is pressed once, from different clients, and afterwards each moving part stands where it
// stands for everyone, and the presses moved something.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "mechanism_fixture.h"

namespace mimicry::test {
namespace {

// The children of the map's "Mechanisms" root, as its scene file has them.
nlohmann::json MapMechanisms(const std::string& map) {
    const nlohmann::json* scene = Content::Default()->Json("scenes/" + map);
    if (scene == nullptr) return nlohmann::json::array();
    for (const nlohmann::json& root : scene->at("objects")) {
        if (root.value("name", "") == "Mechanisms") return root.value("children", nlohmann::json::array());
    }
    return nlohmann::json::array();
}

struct Pose {
    glm::vec3 position;
    glm::quat rotation;
};

class MapInStep : public MechanismBench, public ::testing::WithParamInterface<const char*> {
protected:
    nlohmann::json MoreObjects() override { return MapMechanisms(GetParam()); }

    std::vector<std::string> Parts() {
        std::vector<std::string> names;
        for (const nlohmann::json& o : MapMechanisms(GetParam())) names.push_back(o.at("name"));
        return names;
    }

    std::map<std::string, Pose> Poses(World& w) {
        std::map<std::string, Pose> out;
        for (const std::string& name : Parts()) {
            if (GameObject* go = w.FindByName(name)) out[name] = {go->transform().position(), go->transform().rotation()};
        }
        return out;
    }
};

float Degrees(const glm::quat& a, const glm::quat& b) {
    return glm::degrees(2.f * std::acos(std::min(1.f, std::abs(glm::dot(a, b)))));
}

TEST_P(MapInStep, EveryButtonPressedOnceLeavesEveryClientAlike) {
    std::vector<std::string> buttons;
    std::set<std::string> machines;  // what the buttons move (torches only light up)
    for (const nlohmann::json& o : MapMechanisms(GetParam())) {
        for (const nlohmann::json& c : o.value("components", nlohmann::json::array())) {
            if (c.value("type", "") == "ButtonPress") buttons.push_back(o.at("name"));
            if (c.contains("buttonList") && c.value("type", "") != "PentagramControl") machines.insert(o.at("name"));
        }
    }
    ASSERT_FALSE(buttons.empty()) << "the map has no button";
    std::sort(buttons.begin(), buttons.end());  // in the order of their names
    const std::map<std::string, Pose> before = Poses(*hunterWorld);
    ASSERT_EQ(before.size(), Parts().size()) << "every part of the map's mechanisms is built";

    // Buttons of one machine follow each other closely: some presses land while it is busy.
    const std::vector<World*> pressers{propWorld, extra[0], hunterWorld};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Press(*pressers[i % pressers.size()], buttons[i]);
        StepFor(0.4);
    }
    // Twice: while the last machines are still on their way, and once everything has settled.
    std::set<std::string> moved;
    for (double wait : {1.0, 20.0}) {
        SCOPED_TRACE("after " + std::to_string(wait) + " s more");
        StepFor(wait);
        const std::map<std::string, Pose> reference = Poses(*hunterWorld);
        for (const auto& [name, pose] : reference) {
            const Pose& start = before.at(name);
            if (glm::distance(start.position, pose.position) > 0.1f || Degrees(start.rotation, pose.rotation) > 1.f) {
                moved.insert(name);
            }
            for (World* w : Everyone()) {
                const Pose there = Poses(*w).at(name);
                // A moving part may be a frame apart between clients (at most a few centimetres).
                EXPECT_LT(glm::distance(there.position, pose.position), 0.08f) << name << " on " << w->name();
                EXPECT_LT(Degrees(there.rotation, pose.rotation), 1.5f) << name << " on " << w->name();
            }
        }
    }
    EXPECT_TRUE(std::any_of(machines.begin(), machines.end(), [&](const std::string& m) { return moved.count(m) != 0; }))
        << "no press moved a machine";
}

INSTANTIATE_TEST_SUITE_P(BuiltMaps, MapInStep, ::testing::Values("Warehouse", "Farm", "Castle", "Harbour", "Museum"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace mimicry::test

namespace mimicry::test {
namespace {

nlohmann::json SceneGroup(const std::string& map, const std::string& group) {
    const nlohmann::json* scene = Content::Default()->Json("scenes/" + map);
    for (const nlohmann::json& root : scene->at("objects")) {
        if (root.value("name", "") != "StaticLevel") continue;
        for (const nlohmann::json& g : root.at("children")) {
            if (g.value("name", "") == group) return g.at("children");
        }
    }
    return nlohmann::json::array();
}

struct CliffPad {
    const char* pad;
    float lands;  // the height of the level above it
};

class IslandCliff : public MechanismBench, public ::testing::WithParamInterface<CliffPad> {
protected:
    nlohmann::json MoreObjects() override {
        nlohmann::json all = MapMechanisms("Island");
        for (const nlohmann::json& o : SceneGroup("Island", "Hill")) all.push_back(o);
        return all;
    }
};

// A pad throws a character standing on it up to the next level of the cliff, where it stays.
TEST_P(IslandCliff, ABouncePadThrowsACharacterUpOntoTheNextLevel) {
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 0});
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, -6});
    ASSERT_TRUE(BothReady(hunter, prop));
    GameObject* pad = propWorld->FindByName(GetParam().pad);
    ASSERT_NE(pad, nullptr);
    const glm::vec3 at = pad->transform().position();
    {
        World::Scope scope(*propWorld);
        prop->Teleport({at.x, at.y - 0.25f, at.z});
    }
    StepFor(3.0);
    const glm::vec3 now = prop->transform().position();
    EXPECT_NEAR(now.y, GetParam().lands, 0.1f);
    EXPECT_GT(glm::distance(glm::vec2(now.x, now.z), glm::vec2(at.x, at.z)), 0.5f) << "still on the pad";
}

INSTANTIATE_TEST_SUITE_P(Pads, IslandCliff,
                         ::testing::Values(CliffPad{"CliffBounceLow", 3.f}, CliffPad{"CliffBounceHigh", 6.f}),
                         [](const ::testing::TestParamInfo<CliffPad>& info) { return std::string(info.param.pad); });

}  // namespace
}  // namespace mimicry::test
