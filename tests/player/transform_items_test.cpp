// Items on one client: names that may become content paths, where hats and faces sit, and
// eyes that follow a hunter.
#include "match/game_utilities.h"
#include "player/follow_eye.h"
#include "player/hunter_base.h"
#include "player/player_utilities.h"
#include "movement_template_fixture.h"

namespace mimicry::test {
namespace {

// Pairs a candidate name with the verdict IsItemName must give. The test prints the name on
// failure, because the parameter's index alone wouldn't show which string was judged wrongly.
struct NameCase {
    const char* name;
    bool ok;
};

class ItemNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ItemNames, OnlyPlainNamesPass) {
    EXPECT_EQ(PlayerTransformer::IsItemName(GetParam().name), GetParam().ok) << GetParam().name;
}

// Letters, digits, spaces, underscores and hyphens pass. An empty name and one with either kind of
// slash are refused, so a name can't climb out of its folder or reach into another. The last one
// is seventy plain digits and tests the length.
INSTANTIATE_TEST_SUITE_P(
    Names, ItemNames,
    ::testing::Values(NameCase{"Default", true}, NameCase{"Top Hat_2-b", true}, NameCase{"", false},
                      NameCase{"../Player", false}, NameCase{"Hats/Cap", false}, NameCase{"a\\b", false},
                      NameCase{"0123456789012345678901234567890123456789012345678901234567890123456789", false}));

class Items : public TemplateTest {};

struct PlaceCase {
    const char* item;
    bool hat;
    int position;  // PositionOnHunter
};

// Takes its parameter through WithParamInterface and not TestWithParam, because Items already
// derives from the gtest Test class and a second copy of that base would be ambiguous.
class Placement : public Items, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(Placement, ItemsSitOnThePointTheyName) {
    World::Scope scope(world);
    GameObject* model = PlayerUtilities::BuildTemplate(world, "Items/Hunters/Default", nullptr);
    ASSERT_NE(model, nullptr);
    HunterBase* base = model->GetComponent<HunterBase>();
    const PlaceCase c = GetParam();
    GameObject* item = c.hat ? base->SpawnHat(PlayerTransformer::HatPath(c.item))
                             : base->SpawnFace(PlayerTransformer::FacePath(c.item));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->transform().parent(), &base->AttachmentPoint(c.position)->transform());
    // A second one replaces the first at once.
    GameObject* again = c.hat ? base->SpawnHat(PlayerTransformer::HatPath(c.item))
                              : base->SpawnFace(PlayerTransformer::FacePath(c.item));
    // No frame runs between the two spawns, so the old item has to leave the attachment point
    // within the call itself. One left hanging until the end of the frame would make this 2.
    EXPECT_EQ(base->AttachmentPoint(c.position)->transform().childCount(), 1u);
    EXPECT_EQ((c.hat ? base->_currentHat : base->_currentFace).get(), again);
}

// The two hats use different points, 0 and 1, so the point follows from the item and not just from
// its kind; both faces share point 2. The item doubles as the test's name, so it must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(Points, Placement,
                         ::testing::Values(PlaceCase{"Cap", true, 0}, PlaceCase{"TopHat", true, 1},
                                           PlaceCase{"Mustache", false, 2}, PlaceCase{"Glasses", false, 2}),
                         [](const auto& info) { return std::string(info.param.item); });

TEST_F(Items, EyesFollowAHunterWithinTheirLimit) {
    controller->_team = GameProperties::HUNTERS;
    World::Scope scope(world);
    // A prop 3 m away, turned so the character stands off to its side and behind.
    GameObject* prop = PlayerUtilities::BuildTemplate(world, "Items/Props/DefaultProp", nullptr);
    ASSERT_NE(prop, nullptr);
    // Kinematic, so that gravity and contacts don't move the prop while the eyes are measured.
    prop->GetComponent<Rigidbody>()->SetKinematic(true);
    prop->transform().SetPosition({3, 0, 0});
    FollowEye* eye = prop->GetComponentInChildren<FollowEye>();
    ASSERT_NE(eye, nullptr);
    Run(0.2);
    // Asserted before the angles are read, because they say nothing about the limit if the eye has
    // no target.
    ASSERT_EQ(eye->_target.get(), character);
    const glm::vec3 left = eye->_leftPupilPivot->transform().localEulerAngles();
    const glm::vec3 right = eye->_rightPupilPivot->transform().localEulerAngles();
    // Folds an angle from 0 to 360 into its distance from straight ahead. A y of 340 gives 880,
    // then 160, then -20, so 20; a y of 20 gives 560, then 200, then 20.
    EXPECT_NEAR(std::abs(std::fmod(left.y + 540.f, 360.f) - 180.f), eye->_maxAngle, 0.5f);  // clamped
    EXPECT_NEAR(glm::distance(left, right), 0.f, 1e-3f);

    // About 40 m from the prop at (3, 0, 0), since the offsets are 27 and 30. The eye must let go
    // of a target it already had, not just fail to find one.
    character->transform().SetPosition({30, 0, 30});
    Run(0.2);
    EXPECT_EQ(eye->_target.get(), nullptr);
}

// Places the prop at the same 3 m as the test above, where a hunter is followed, so the missing
// target comes from the team and not from the distance.
TEST_F(Items, EyesIgnoreProps) {
    controller->_team = GameProperties::PROPS;
    World::Scope scope(world);
    GameObject* prop = PlayerUtilities::BuildTemplate(world, "Items/Props/DefaultProp", nullptr);
    prop->GetComponent<Rigidbody>()->SetKinematic(true);
    prop->transform().SetPosition({3, 0, 0});
    Run(0.2);
    EXPECT_EQ(prop->GetComponentInChildren<FollowEye>()->_target.get(), nullptr);
}

}  // namespace
}  // namespace mimicry::test
