// The level, the experience bar and the level-up sequence, and the reward popup it opens.
//
// The bar counts from the experience the widget last showed ("previous_xp") to the new total,
// one level at a time. A level is reached when the level formula says so, never merely when
// the bar meets its segment's end: the thresholds and the formula disagree at a few totals
// (56 experience fills level 2's bar but is still level 2), and each level's popup is shown once
// ("gave_reward_for"). The reward itself was granted by Economy::GiveXP already.
#pragma once

#include <optional>
#include <string>

#include "platform/engine.h"
#include "progression/item_type.h"

namespace mimicry {

class RewardPanel : public Component {
    MIMICRY_COMPONENT(RewardPanel)
public:
    GameObject* _title = nullptr;       // "Level N!"
    GameObject* _skillText = nullptr;   // the skill's name
    GameObject* _coinImages = nullptr;  // shown with a coin reward
    GameObject* _coinText = nullptr;    // "+N"
    GameObject* _itemText = nullptr;    // the item's kind and name
    GameObject* _rewardImage = nullptr;  // Image: the item's picture
    GameObject* _rewardPS = nullptr;    // particle burst

    // Shows one reward: a skill, else coins above 0, else an item.
    void SetReward(int completedLevel, int coins, const std::string& skill, std::optional<ITEMTYPE> type,
                   const std::string& name);
};

class LevelWidget : public Component {
    MIMICRY_COMPONENT(LevelWidget)
public:
    static constexpr const char* PREVIOUS_XP_KEY = "previous_xp";
    static constexpr const char* GAVE_REWARD_FOR_KEY = "gave_reward_for";

    bool _autoUpdate = false;
    float _updateDelay = 2.f;
    float _updateTime = 2.f;  // per level segment
    GameObject* _levelLabel = nullptr;
    GameObject* _xpLabel = nullptr;
    GameObject* _addedText = nullptr;
    GameObject* _progressFill = nullptr;  // a filled Image
    GameObject* _rewardPanel = nullptr;   // RewardPanel
    GameObject* _fireworks = nullptr;     // particle effect, optional
    bool _isInMainMenu = false;

    Event<int> OnLevelUp;  // the level just completed, when its popup opens

    // Counts from `from` experience up by `toAdd`.
    void UpdateXP(int from, int toAdd);
    // What the widget shows for `xp`: the level, the experience into it and the level's span.
    void ShowState(int xp, int added);

    void OnCreate() override;
    void OnEnabled() override;

    // The first experience total the level formula puts at `level` or above.
    static int FirstXpOfLevel(int level);

private:
    Routine CountUp(int from, int toAdd);
    void LevelUp(int completed);
    RoutineHandle _routine;
};

}  // namespace mimicry
