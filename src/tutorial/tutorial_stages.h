// The lessons of the tutorial, in the order the scene usually chains them. Each shows its own
// texts (children of its scene object, found by name at Init), sets the HUD up through one of
// the HUD's tutorial layouts, and finishes when the player has done the thing once. A finished
// stage ignores whatever its subscriptions still bring.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tutorial/tutorial.h"

namespace mimicry {

class PlayerMovement;
class PlayerTransformer;

// Makes the player a prop, sets the HUD up and starts the pre-game music.
class IntroStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(IntroStage)
public:
    void Init(Tutorial& tutorial, int stepNum) override;
    void OnPlayerSpawn(PlayerController& player) override;
    bool Check() override;
    bool Finish() override;
};

// Walk, then look around: the move text and arrows until the player has walked, then the look
// text and arrows until it has turned the camera.
class MovementTutorial : public InGameTutorialStage {
    MIMICRY_COMPONENT(MovementTutorial)
public:
    GameObject* _moveText = nullptr;
    GameObject* _lookText = nullptr;
    std::vector<GameObject*> _moveArrows;  // up, down, left, right
    std::vector<GameObject*> _lookArrows;
    bool _moved = false;
    bool _looked = false;

    void Init(Tutorial& tutorial, int stepNum) override;
    void OnPlayerSpawn(PlayerController& player) override;
    void OnMoved();
    void OnLooked();
    bool Finish() override;

private:
    void Unsubscribe();
};

// Turn into the object inside the ring.
class TransformStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(TransformStage)
public:
    GameObject* _goalProp = nullptr;
    GameObject* _goalRing = nullptr;
    GameObject* _stage2Text = nullptr;
    GameObject* _reminderText = nullptr;
    GameObject* _click = nullptr;

    void Init(Tutorial& tutorial, int stepNum) override;
    void OnPlayerSpawn(PlayerController& player) override;
    void OnPlayerTransformed();
    bool Finish() override;

private:
    void Unsubscribe();
    Ref<PlayerTransformer> _transformer;
};

// Place a copy of the object the player looks like.
class CopyStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(CopyStage)
public:
    GameObject* _successText = nullptr;
    GameObject* _statusContainter = nullptr;

    void Init(Tutorial& tutorial, int stepNum) override;
    void OnCopied(int copiesLeft);
    bool Finish() override;

private:
    Routine FinishLater();
    bool _subscribed = false;
    bool _copied = false;
};

// Go limp, and stay limp until the stamina runs out.
class HideStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(HideStage)
public:
    GameObject* _statusText = nullptr;
    GameObject* _staminaText = nullptr;
    GameObject* _unhideText = nullptr;

    void Init(Tutorial& tutorial, int stepNum) override;
    void OnLimp(bool limp);
    bool Finish() override;

private:
    Ref<PlayerMovement> _movement;
};

// Taunt, by hand or by keeping still until the prop taunts by itself.
class TauntStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(TauntStage)
public:
    void Init(Tutorial& tutorial, int stepNum) override;
    void OnTaunt();
    bool Finish() override;
};

// Use the skill once.
class UseSkillStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(UseSkillStage)
public:
    GameObject* _propSpawn = nullptr;  // scene data of old; the lesson has no use for it

    void Init(Tutorial& tutorial, int stepNum) override;
    void OnSkillUsed(float cooldown);
    bool Finish() override;

private:
    Routine AssignLater();
};

// Run for the open exit.
class EscapeStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(EscapeStage)
public:
    void Init(Tutorial& tutorial, int stepNum) override;
    void OnReachedGoal();
    bool Finish() override;
};

// The round is over; a new one starts with the player as a hunter.
class EndRoundStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(EndRoundStage)
public:
    float _wait = 7.f;
    void Init(Tutorial& tutorial, int stepNum) override;

private:
    Routine EndRoundLater();
};

// As a hunter: find the dummy prop and hold the beam on it.
class CapturePropStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(CapturePropStage)
public:
    GameObject* _propSpawn = nullptr;
    GameObject* _goalRing = nullptr;
    GameObject* _arrowPointer = nullptr;
    GameObject* _propSeenText = nullptr;
    GameObject* _propNotSeenText = nullptr;
    GameObject* _propSearchText = nullptr;
    GameObject* _statusText = nullptr;
    GameObject* _disguiseAs = nullptr;  // a map object the dummy looks like; none: the default prop

    PlayerController* dummy() const;

    void Init(Tutorial& tutorial, int stepNum) override;
    void OnPlayerSpawn(PlayerController& player) override;
    void OnCapturedProp();
    void OnHunterStartle(PlayerController* startled);
    bool Finish() override;

private:
    void SpawnDummy();
    void Unsubscribe();
    Routine ShowSearchLater();
    Ref<PlayerController> _dummy;
};

// The end: stores that the tutorial was seen and goes back to the main menu.
class EndTutorialStage : public InGameTutorialStage {
    MIMICRY_COMPONENT(EndTutorialStage)
public:
    float _wait = 7.f;
    void Init(Tutorial& tutorial, int stepNum) override;
    bool Check() override { return false; }  // the scene is left instead

private:
    Routine LeaveLater();
};

}  // namespace mimicry
