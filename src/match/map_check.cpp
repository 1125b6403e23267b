/*
 * Loads a map scene and tests it for the objects, tags, layers and components a match relies on,
 * collecting a line of text per problem instead of stopping at the first. CheckMap turns away a
 * bad index, a missing file or a failed load, then CheckScene goes through the scene and passes
 * the first level root to CheckLevelRoot, which also has the prop spawns measured. These helpers
 * share one list that they only append to, and CheckMap puts the map's index and name in front of
 * their lines at the end. CheckAllMaps repeats this for a fixed range of scenes and logs the
 * result.
 */
#include "match/map_check.h"

#include "match/game_controller.h"
#include "match/game_network_handler.h"
#include "match/level.h"
#include "match/level_goal.h"
#include "match/podium.h"
#include "match/bounds.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/prop.h"

namespace mimicry {
namespace {

// The tutorial's garden (scene 1) is a map like the others as far as the match is concerned.
constexpr int kFirstMap = 1;
// The last index is included in the loop of CheckAllMaps, so the build's scene list needs at least
// nine entries: at() throws on a shorter one.
constexpr int kLastMap = 8;

// The search starts with the object itself and goes down through its whole subtree, ending at the
// first body found.
bool HasBodyBelow(GameObject& object) {
    if (object.GetComponent<Rigidbody>() != nullptr) return true;
    for (Transform* child : object.transform().children()) {
        if (HasBodyBelow(child->gameObject())) return true;
    }
    return false;
}

// The climb starts at the parent, so an object that is itself a root never counts as being under
// one. A name matches only at the very top: something below SpawnPoints/Props is not under the
// root "Props", since that "Props" has a parent of its own.
bool UnderNamedRoot(GameObject& object, const char* name) {
    for (Transform* t = object.transform().parent(); t != nullptr; t = t->parent()) {
        if (t->gameObject().name() == name && t->parent() == nullptr) return true;
    }
    return false;
}

// Props spawn this far at least (on the ground plan) from where the hunters come out of the
// cage, so that a released hunter does not find them still standing at their spawn.
constexpr float kPropSpawnClearance = 12.f;

void CheckPropSpawns(World& world, Transform& spawns, std::vector<std::string>& out) {
    Transform* release = spawns.Find("HuntersStart");
    Transform* props = spawns.Find("Props");
    // Nothing is reported here, because CheckLevelRoot has already written a line for either child
    // that is missing.
    if (release == nullptr || props == nullptr) return;
    // The overlap tests below ask the physics world, which has to know the transforms of the scene
    // just loaded before its answers mean anything.
    Physics::SyncTransforms(world);
    const LayerMask solid = world.GetMask({"StaticEnvironment", "DynamicEnvironment", "Cage"});
    for (Transform* spot : props->children()) {
        const std::string label = "\"SpawnPoints/Props/" + spot->gameObject().name() + "\": ";
        const glm::vec3 p = spot->position();
        // Height is left out: a spawn point straight above HuntersStart counts as 0 m away,
        // however high it is.
        const glm::vec2 apart = glm::vec2(p.x, p.z) - glm::vec2(release->position().x, release->position().z);
        if (glm::length(apart) < kPropSpawnClearance) {
            // The distance is cut to whole metres, not rounded, so 11.7 m is reported as 11 and a
            // failing point never reads as the required 12.
            out.push_back(label + std::to_string(int(glm::length(apart))) + " m from HuntersStart (at least " +
                          std::to_string(int(kPropSpawnClearance)) + " m, so a prop has its time to hide)");
        }
        // A character spawns within a metre of its point: that much room around it.
        if (Physics::CheckSphere(world, p, 0.6f, solid)) out.push_back(label + "inside the scenery");
    }
}

void CheckLevelRoot(World& world, Level& level, std::vector<std::string>& out) {
    GameObject& root = level.gameObject();
    Transform& t = root.transform();
    if (!root.CompareTag("Level")) out.push_back("level root: the object with Level is not tagged \"Level\"");
    if (root.GetComponent<NetworkView>() == nullptr) out.push_back("level root: no NetworkView for its calls");
    if (t.Find("EventSystem") == nullptr) out.push_back("\"EventSystem\": missing under the level root");

    Transform* plane = t.Find("LowerBoundsPlane");
    if (plane == nullptr) {
        out.push_back("\"LowerBoundsPlane\": missing under the level root");
    } else {
        if (plane->gameObject().GetComponent<LowerBoundsPlane>() == nullptr)
            out.push_back("\"LowerBoundsPlane\": has no LowerBoundsPlane component");
        if (plane->gameObject().GetComponent<Collider>() == nullptr)
            out.push_back("\"LowerBoundsPlane\": has no collider to land on");
    }
    if (t.Find("OutOfBoundRespawn") == nullptr) out.push_back("\"OutOfBoundRespawn\": missing under the level root");

    Transform* spawns = t.Find("SpawnPoints");
    if (spawns == nullptr) {
        out.push_back("\"SpawnPoints\": missing under the level root");
    } else {
        if (!spawns->gameObject().CompareTag("SpawnPoints")) out.push_back("\"SpawnPoints\": not tagged \"SpawnPoints\"");
        // Hunters and Props are groups whose children are the spawn points, so an empty group is
        // an error. HuntersStart is used for its own position and needs no children.
        for (const char* child : {"Hunters", "HuntersStart", "Props"}) {
            Transform* c = spawns->Find(child);
            if (c == nullptr) {
                out.push_back(std::string("\"SpawnPoints/") + child + "\": missing");
            } else if (std::string_view(child) != "HuntersStart" && c->childCount() == 0) {
                out.push_back(std::string("\"SpawnPoints/") + child + "\": has no spawn point under it");
            }
        }
        // Called even when a child was reported missing above; it copes with that itself.
        CheckPropSpawns(world, *spawns, out);
    }

    // The size counts empty entries too. A list of one goal and one null passes this test, and the
    // loop below then reports the null by its index.
    if (level._levelGoals.empty()) {
        out.push_back("goals: _levelGoals holds no LevelGoal");
    } else if (level._levelGoals.size() < 2) {
        out.push_back("goals: a goal cycle needs two or more goals");
    }
    for (std::size_t i = 0; i < level._levelGoals.size(); ++i) {
        LevelGoal* goal = level._levelGoals[i];
        const std::string label = "goal " + std::to_string(i);
        if (goal == nullptr) {
            out.push_back(label + ": empty entry in _levelGoals");
            // The remaining tests read through the pointer, so an empty entry has to end here.
            continue;
        }
        if (goal->_activeParticleSystem == nullptr)
            out.push_back(label + " \"" + goal->name() + "\": open effect (_activeParticleSystem) not set");
        // LevelGoal notices a prop in OnTriggerStay, so the exit needs a trigger volume. Just the
        // one collider returned here is judged: a missing one and a solid one give the same line.
        Collider* trigger = goal->GetComponent<Collider>();
        if (trigger == nullptr || !trigger->isTrigger())
            out.push_back(label + " \"" + goal->name() + "\": no trigger volume");
    }
    if (level._spawnCage == nullptr) out.push_back("spawn cage: _spawnCage not set");
    if (level._podium == nullptr) out.push_back("podium: _podium not set");
    (void)world;
}

void CheckScene(World& world, std::vector<std::string>& out) {
    std::vector<Level*> levels = world.FindObjectsOfType<Level>(true);
    if (levels.empty()) {
        out.push_back("level root: no object carries Level");
    } else {
        if (levels.size() > 1) out.push_back("level root: more than one Level");
        // With several Level components the surplus gets its own line, and only the first in the
        // list is examined further.
        CheckLevelRoot(world, *levels.front(), out);
    }

    if (world.FindObjectsOfType<GameController>(true).empty()) out.push_back("\"GameController\": missing");
    if (world.FindObjectsOfType<GameNetworkHandler>(true).empty()) out.push_back("GameNetworkHandler: missing");

    std::vector<GameObject*> cameras = world.FindAllWithTag("MainCamera");
    // None and several are both wrong and share a line that gives the count. The Camera component
    // is looked for only when the tagged object is unique.
    if (cameras.size() != 1) {
        out.push_back("main camera: " + std::to_string(cameras.size()) + " objects tagged \"MainCamera\", want 1");
    } else if (cameras.front()->GetComponent<Camera>() == nullptr) {
        out.push_back("main camera: the \"MainCamera\" object has no Camera");
    }

    GameObject* ui = world.FindByName("InGameUI");
    if (ui == nullptr) {
        out.push_back("\"InGameUI\": missing");
    } else if (!ui->CompareTag("UI")) {
        out.push_back("\"InGameUI\": not tagged \"UI\"");
    }

    const int staticLayer = world.NameToLayer("StaticEnvironment");
    GameObject* scenery = world.FindByName("StaticLevel");
    if (scenery == nullptr) {
        out.push_back("\"StaticLevel\": missing");
    } else {
        if (scenery->transform().childCount() == 0) out.push_back("\"StaticLevel\": holds no scenery");
        for (Transform* child : scenery->transform().children()) {
            GameObject& piece = child->gameObject();
            // The layer is compared on the direct children of StaticLevel alone, while the body
            // search below covers everything under each of them.
            if (piece.layer() != staticLayer)
                out.push_back("\"StaticLevel/" + piece.name() + "\": not on the layer \"StaticEnvironment\"");
            if (HasBodyBelow(piece)) out.push_back("\"StaticLevel/" + piece.name() + "\": not static (has a body)");
        }
    }

    GameObject* props = world.FindByName("Props");
    // The spawn group of the same name sits under SpawnPoints; the props' holder is a root.
    for (GameObject* root : world.RootObjects()) {
        // A root of that name replaces whatever the search by name returned; with several such
        // roots the last one is kept.
        if (root->name() == "Props") props = root;
    }
    // When no root matched, the pointer may still hold the spawn group found by name. Having a
    // parent gives it away, and it is reported as if nothing was found.
    if (props == nullptr || props->transform().parent() != nullptr) {
        out.push_back("\"Props\": no root object holding the props");
    } else if (props->transform().childCount() == 0) {
        out.push_back("\"Props\": holds no prop");
    }
    for (Prop* prop : world.FindObjectsOfType<Prop>(true)) {
        GameObject& object = prop->gameObject();
        // Props held by the player's own template or copies are not map props.
        if (!UnderNamedRoot(object, "Props")) {
            out.push_back("prop \"" + object.name() + "\": not under \"Props\"");
            // A prop in the wrong place gets this one line, and its tag and requirements are not
            // looked at.
            continue;
        }
        if (!object.CompareTag("Prop")) out.push_back("prop \"" + object.name() + "\": not tagged \"Prop\"");
        // Tested whether or not the tag was right, so a prop can be listed for both.
        if (!prop->Validate()) out.push_back("prop \"" + object.name() + "\": does not meet the prop requirements");
    }
}

}  // namespace

std::vector<std::string> CheckMap(World& world, int sceneIndex) {
    std::vector<std::string> out;
    const auto& scenes = world.content().buildScenes();
    // The negative case is ruled out before the index is cast to an unsigned type for the lookup
    // below.
    if (sceneIndex < 0 || sceneIndex >= int(scenes.size())) {
        out.push_back("scene " + std::to_string(sceneIndex) + ": not in the build's scene list");
        // The early returns carry their own prefix and leave before the loop at the end, which
        // would otherwise add a second one.
        return out;
    }
    const std::string& name = scenes[std::size_t(sceneIndex)];
    const nlohmann::json* file = world.content().Json("scenes/" + name);
    if (file == nullptr) {
        out.push_back("map " + std::to_string(sceneIndex) + " \"" + name + "\": scene file missing");
        return out;
    }
    // Outside a frame the load happens at once (the check runs before any frame).
    if (!world.LoadScene(sceneIndex) || world.sceneIndex() != sceneIndex) {
        out.push_back("map " + std::to_string(sceneIndex) + " \"" + name + "\": does not load");
        return out;
    }
    World::Scope scope(world);
    CheckScene(world, out);
    // The helpers know nothing of the index, so it is added here: "podium: _podium not set" found
    // in scene 3 comes out behind "map 3" and the scene's name.
    for (std::string& line : out) line = "map " + std::to_string(sceneIndex) + " \"" + name + "\": " + line;
    return out;
}

int CheckAllMaps(World& world) {
    int failed = 0;
    for (int index = kFirstMap; index <= kLastMap; ++index) {
        const std::string& name = world.content().buildScenes().at(std::size_t(index));
        std::vector<std::string> problems = CheckMap(world, index);
        World::Scope scope(world);
        for (const std::string& line : problems) Logger::LogError(line);
        if (!problems.empty()) {
            // Counts maps, not problems: a map with five lines adds one, so the result runs from 0
            // to 8.
            ++failed;
        } else {
            Logger::Log("map " + std::to_string(index) + " \"" + name + "\": ok");
        }
    }
    return failed;
}

}  // namespace mimicry
