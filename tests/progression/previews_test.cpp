// The character tab's models: display copies carry the look only, the hunter preview turns by
// itself and after a drag, and item icons are drawn once each.
#include <gtest/gtest.h>

#include "match/initialization.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/hunter_base.h"
#include "player/prop.h"
#include "progression/customization.h"
#include "progression/customization_menu.h"
#include "progression/item_icons.h"
#include "progression/item_type.h"

namespace mimicry {
namespace {

// Checks three ways of showing items: the stripped copies from BuildShowpiece, the turning
// PlayerPreview and the sprites of ItemIcons. Each test has a world of its own and moves its time
// by hand, so turning and drawing can be compared before and after known frames. The preview test
// measures the model's yaw in degrees, and the icon test follows one request from its name through
// an offscreen view to the kept sprite, playing the renderer's part itself.
float Yaw(GameObject& o) { return o.transform().localEulerAngles().y; }

TEST(Showpiece, ACopyToLookAtHasNoBodyNetworkViewOrPropBehaviour) {
    World world;
    World::Scope scope(world);
    GameObject& stand = world.CreateObject("Stand");
    // One prop and one hunter, since both kinds of asset must lose their gameplay parts.
    for (const char* path : {"Items/Props/DuckToy", "Items/Hunters/Ninja"}) {
        GameObject* copy = BuildShowpiece(world, path, &stand.transform());
        // An assertion that ends the test, because the checks below dereference the copy.
        ASSERT_NE(copy, nullptr) << path;
        EXPECT_FALSE(copy->GetComponentsInChildren<MeshRenderer>(true).empty()) << path;
        EXPECT_TRUE(copy->GetComponentsInChildren<Rigidbody>(true).empty()) << path;
        EXPECT_TRUE(copy->GetComponentsInChildren<Collider>(true).empty()) << path;
        EXPECT_TRUE(copy->GetComponentsInChildren<NetworkView>(true).empty()) << path;
        EXPECT_TRUE(copy->GetComponentsInChildren<Prop>(true).empty()) << path;
        EXPECT_NE(copy->tag(), "Prop") << path;
    }
}

TEST(PlayerPreview, TurnsByItselfAndAFlickSlowsDownBeforeItTurnsByItselfAgain) {
    World world;
    World::Scope scope(world);
    Initialization::RunFirstRunSetup(world);
    world.Get<Customization>().SelectHat("Cap");
    GameObject& root = world.CreateObject("CharacterPreview");
    PlayerPreview& preview = root.AddComponent<PlayerPreview>();
    world.RunFrame(0.02f);
    ASSERT_NE(preview.model(), nullptr);
    EXPECT_NE(preview.model()->GetComponent<HunterBase>(), nullptr);
    EXPECT_EQ(preview.hat(), "Cap");
    const float start = Yaw(*preview.model());
    world.Advance(2.0, 0.02f);
    // Two seconds at _rotateSpeed degrees a second; the half degree of tolerance allows for time
    // being cut into frames.
    EXPECT_NEAR(Yaw(*preview.model()) - start, 2.0f * preview._rotateSpeed, 0.5f);

    preview.AddVelocity(0.5f);  // half a screen's drag: 10 degrees a frame
    EXPECT_FALSE(preview._autoRotate);
    const float before = Yaw(*preview.model());
    world.RunFrame(0.02f);
    // The absolute value lets the drag turn the model either way, and 5 degrees is half of what
    // the drag should give in one frame.
    EXPECT_GT(std::abs(Yaw(*preview.model()) - before), 5.f);
    world.Advance(5.0, 0.02f);
    EXPECT_TRUE(preview._autoRotate) << "slowed to a stop";

    // Another hunter keeps the hat (and the turn it had reached).
    preview.ApplyHunter("Robot");
    world.RunFrame(0.02f);
    EXPECT_EQ(preview.hunter(), "Robot");
    EXPECT_EQ(preview.hat(), "Cap");
    preview.ApplyHunter("NoSuchHunter");  // falls back with a warning, never fails
    EXPECT_EQ(preview.hunter(), "Default");
}

TEST(ItemIcons, EachIconIsDrawnOnceFromItsOwnCopyAndNothingIsBuiltWithoutAWindow) {
    World world;
    World::Scope scope(world);
    ItemIcons& icons = world.Get<ItemIcons>();
    EXPECT_EQ(icons.Sprite(HAT, "Cap"), OffscreenView::SpriteOf(ItemIcons::Key(HAT, "Cap")));
    EXPECT_EQ(icons.pending(), 0) << "headless: a name, nothing built";

    // Must come after the headless checks above, because from here on a request for a real item
    // builds an offscreen view.
    Graphics::Of(world).SetHasWindow(true);
    EXPECT_EQ(icons.Sprite(HAT, "None"), "") << "the empty choice has no picture";
    EXPECT_EQ(icons.Sprite(TAUNT, "hahaha"), "");
    const std::string sprite = icons.Sprite(HAT, "Cap");
    icons.Sprite(HAT, "Cap");
    // The count of one also shows that the empty hat and the taunt queued nothing.
    ASSERT_EQ(icons.pending(), 1) << "asked twice, built once";
    std::vector<OffscreenView*> views = world.FindObjectsOfType<OffscreenView>();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_FALSE(views[0]->live);
    EXPECT_LT(views[0]->transform().position().y, -100.f) << "out of the way of everything";
    world.RunFrame(0.02f);
    // A frame going by is not enough: the view has not reported a drawing yet.
    EXPECT_FALSE(icons.drawn(HAT, "Cap"));

    views[0]->drawnCount = 1;  // what the renderer does
    world.RunFrame(0.02f);
    world.RunFrame(0.02f);
    // The view is gone by now, so views[0] must not be used from here on.
    EXPECT_TRUE(icons.drawn(HAT, "Cap"));
    EXPECT_EQ(icons.pending(), 0);
    EXPECT_TRUE(world.FindObjectsOfType<OffscreenView>().empty()) << "the copy goes once drawn";
    EXPECT_EQ(icons.Sprite(HAT, "Cap"), sprite);
    EXPECT_TRUE(world.FindObjectsOfType<OffscreenView>().empty()) << "kept, not drawn again";
}

}  // namespace
}  // namespace mimicry
