// Scene files build registered components with their fields and references; loads keep
// persistent objects and replace the rest.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

namespace fs = std::filesystem;

// Writes a small content folder to disk, loads it into a World and checks the objects that come
// out. Door and Lamp are registered test components: the registration ties JSON keys to members,
// and loading, templates and cloning are judged by the values those members end up with. The
// fixture supplies two scenes, a layer list and a template, and removes the folder after each
// test. Tests that need other scene text overwrite a file first and then build their own Content
// from the same folder.
class Door : public Component {
    MIMICRY_COMPONENT(Door)
public:
    float openSeconds = 0;
    std::string label;
    GameObject* hinge = nullptr;
    Door* twin = nullptr;
    std::vector<int> codes;
    // Left out of the registration below, so no scene file or field copy sets it: a true value can
    // only come from this object's own OnCreate having found hinge filled in.
    bool hingeSeenAtCreate = false;
    void OnCreate() override { hingeSeenAtCreate = hinge != nullptr; }
};
MIMICRY_REGISTER(Door, Field("openSeconds", &Door::openSeconds), Field("label", &Door::label),
                 Field("hinge", &Door::hinge), Field("twin", &Door::twin), Field("codes", &Door::codes));

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root = fs::temp_directory_path() / ("mimicry-content-" + std::to_string(::getpid()));
        fs::create_directories(root / "scenes");
        fs::create_directories(root / "templates");
        // The position in this list is the scene index the tests load by: Menu is 0, Map is 1.
        Write("scenes/build.json", R"({"scenes": ["Menu", "Map"]})");
        // A layer's number is its place in this list, so the crate's "Props" must come out as 1.
        Write("layers.json", R"({"layers": ["Default", "Props"]})");
        Write("templates/Crate.json", R"({"name": "Crate", "tag": "Prop", "layer": "Props",
            "components": [{"type": "Door", "label": "crate"}]})");
        // References start with "@" and an object's id, optionally followed by a child path. DoorA
        // names "@b", which comes later in the file, and DoorB points back, so neither order of
        // building alone could fill both twins.
        Write("scenes/Menu.json", R"({"objects": [
            {"id": "keep", "name": "Keeper"},
            {"id": "a", "name": "DoorA", "position": [1, 2, 3],
             "components": [{"type": "Door", "openSeconds": 2.5, "hinge": "@a/Hinge", "twin": "@b", "codes": [1, 2]}],
             "children": [{"name": "Hinge"}]},
            {"id": "b", "name": "DoorB", "components": [{"type": "Door", "twin": "@a"}]},
            {"template": "Crate", "name": "BigCrate", "position": [0, 0, 5]}
        ]})");
        Write("scenes/Map.json", R"({"objects": [{"name": "MapThing"}]})");
        // Made only after the files are written.
        content = std::make_shared<Content>(root.string());
    }
    void TearDown() override { fs::remove_all(root); }
    // The stream is a temporary, closed at the end of the statement, so the text is on file before
    // anything reads it. An existing file is replaced, which lets a test swap in its own scene.
    void Write(const std::string& path, const std::string& text) { std::ofstream(root / path) << text; }

    fs::path root;
    std::shared_ptr<Content> content;
};

TEST_F(SceneTest, FieldsAndReferencesAreSetBeforeCreation) {
    World world(WorldOptions{.content = content});
    test::LogCapture log(&world);
    ASSERT_TRUE(world.LoadScene(0));
    Door* a = world.FindByName("DoorA")->GetComponent<Door>();
    Door* b = world.FindByName("DoorB")->GetComponent<Door>();
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->openSeconds, 2.5f);
    EXPECT_EQ(a->hinge, &a->transform().Find("Hinge")->gameObject());
    EXPECT_TRUE(a->hingeSeenAtCreate);
    EXPECT_EQ(a->twin, b);
    EXPECT_EQ(b->twin, a);
    EXPECT_EQ(a->codes, (std::vector<int>{1, 2}));
    EXPECT_EQ(a->transform().position(), glm::vec3(1, 2, 3));
    // The scene entry's name and position apply over the template, while tag, layer and the Door's
    // label come from the template.
    GameObject* crate = world.FindByName("BigCrate");
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(crate->CompareTag("Prop"));
    EXPECT_EQ(crate->layer(), 1);
    EXPECT_EQ(crate->GetComponent<Door>()->label, "crate");
    EXPECT_EQ(crate->transform().position(), glm::vec3(0, 0, 5));
}

TEST_F(SceneTest, ALoadKeepsPersistentObjectsAndReplacesTheRest) {
    World world(WorldOptions{.content = content});
    world.LoadScene(0);
    GameObject* keeper = world.FindByName("Keeper");
    world.KeepAcrossLoads(*keeper);
    // Not a valid index, so the 1 expected below proves that the event fired and carried the new
    // scene's index.
    int loaded = -1;
    world.OnSceneLoaded.Subscribe([&](int index) { loaded = index; });
    world.LoadScene(1);
    EXPECT_EQ(loaded, 1);
    // Compares pointers: the very same object must survive, not an equal one built anew.
    EXPECT_EQ(world.FindByName("Keeper"), keeper);
    EXPECT_EQ(world.FindByName("DoorA"), nullptr);
    EXPECT_NE(world.FindByName("MapThing"), nullptr);
    EXPECT_EQ(world.sceneName(), "Map");
    // The path has a folder part although the build list holds plain "Map"; an unknown scene gives
    // -1.
    EXPECT_EQ(world.SceneIndexByPath("Scenes/Map"), 1);
    EXPECT_EQ(world.SceneIndexByPath("Scenes/Nowhere"), -1);
}

TEST_F(SceneTest, BrokenEntriesAreErrorsAndTheRestLoads) {
    Write("scenes/Map.json", R"({"objects": [
        {"name": "Good"},
        {"name": "Bad", "components": [{"type": "NoSuchThing"}, {"type": "Door", "nope": 1, "openSeconds": "x"}]}
    ]})");
    // A new Content over the rewritten folder, so the result does not depend on what the fixture's
    // one may already have read.
    World world(WorldOptions{.content = std::make_shared<Content>(root.string())});
    test::LogCapture log(&world);
    // The expected errors are announced before the load that raises them.
    log.ExpectError("unknown component type \"NoSuchThing\"");
    log.ExpectError("has no field nope");
    log.ExpectError("field openSeconds of Door has a wrong value");
    world.LoadScene(1);
    EXPECT_NE(world.FindByName("Good"), nullptr);
    // Bad keeps its Door: an unknown component type, an unknown field and a value of the wrong
    // type each cost only themselves.
    EXPECT_NE(world.FindByName("Bad")->GetComponent<Door>(), nullptr);
}

TEST_F(SceneTest, InstantiateBuildsATemplateWhereAsked) {
    World world(WorldOptions{.content = content});
    const glm::quat turned = EulerToQuat({0, 90, 0});
    GameObject* crate = world.Instantiate("Crate", {4, 0, 0}, turned);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->transform().position(), glm::vec3(4, 0, 0));
    // A quarter turn about y brings forward onto the x axis; the tolerance absorbs the rounding of
    // the rotation.
    EXPECT_NEAR(crate->transform().forward().x, 1.f, 1e-5f);
    test::LogCapture log(&world);
    log.ExpectError("Template not found: Nothing");
    World::Scope scope(world);
    EXPECT_EQ(world.Instantiate("Nothing"), nullptr);
}

}  // namespace
}  // namespace mimicry

namespace mimicry {
namespace {

TEST_F(SceneTest, CloneCopiesTheHierarchyWithItsFields) {
    World world(WorldOptions{.content = content});
    world.LoadScene(0);
    GameObject* a = world.FindByName("DoorA");
    // Copy and original share the name "DoorA", so the copy is reached through the returned
    // pointer and not by a search.
    GameObject* copy = world.Clone(*a);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_EQ(copy->name(), "DoorA");
    Door* door = copy->GetComponent<Door>();
    ASSERT_NE(door, nullptr);
    EXPECT_FLOAT_EQ(door->openSeconds, 2.5f);
    EXPECT_EQ(door->codes, (std::vector<int>{1, 2}));
    EXPECT_TRUE(door->hingeSeenAtCreate);  // fields were there before creation
    EXPECT_NE(copy->transform().Find("Hinge"), nullptr);
    EXPECT_EQ(copy->transform().position(), a->transform().position());
}

}  // namespace
}  // namespace mimicry

namespace mimicry {
namespace {

// A preset sets several fields at once; the fields written beside it in a file refine it.
class Lamp : public Component {
    MIMICRY_COMPONENT(Lamp)
public:
    float brightness = 0;
    float alpha = 0;
};
// Builds a descriptor by hand because one key has to set two members. Any JSON string is accepted
// and gives 0.5 for both, whatever it says; any other kind of value returns false.
FieldDescriptor LampPreset() {
    FieldDescriptor d;
    d.name = "preset";
    d.apply = [](Component& c, const nlohmann::json& j, LoadContext&) {
        if (!j.is_string()) return false;
        auto& lamp = static_cast<Lamp&>(c);
        lamp.brightness = 0.5f;
        lamp.alpha = 0.5f;
        return true;
    };
    // Nothing to copy: brightness and alpha have their own descriptors, which carry the values the
    // preset set.
    d.copy = [](Component&, const Component&) {};
    return d;
}
MIMICRY_REGISTER(Lamp, Field("brightness", &Lamp::brightness), Field("alpha", &Lamp::alpha), LampPreset());

TEST_F(SceneTest, APresetGoesFirstWhateverTheOrderOfNames) {
    Write("scenes/Map.json", R"({"objects": [{"name": "L", "components": [
        {"type": "Lamp", "alpha": 0.9, "preset": "soft", "brightness": 0.2}]}]})");
    World world(WorldOptions{.content = std::make_shared<Content>(root.string())});
    world.LoadScene(1);
    Lamp* lamp = world.FindByName("L")->GetComponent<Lamp>();
    // A preset applied after the plain fields would leave 0.5 in both. It is registered last and
    // written between the two in the file, so neither of those orders can explain 0.9 and 0.2.
    EXPECT_FLOAT_EQ(lamp->alpha, 0.9f);       // sorts before "preset", still wins
    EXPECT_FLOAT_EQ(lamp->brightness, 0.2f);  // sorts after it
}

}  // namespace
}  // namespace mimicry
