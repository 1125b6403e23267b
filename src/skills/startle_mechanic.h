// The hunter's startle and the prop's stamina.
//
// `StartleMechanic` is on every character, on every client: a trigger sphere round the
// character keeps the list of prop characters inside it, so that a startle from this character
// (a hunter's) can force every limp prop in it back onto its feet. The sphere is on while the
// character hunts. Each client keeps its own list; only a prop's owner acts on it (the owner
// gets up and tells the others).
//
// `StaminaSlider` is the HUD's meter of the local player: a prop's stamina drains while it is
// limp (empty forces it up; the movement asks `PlayerController::GetPlayerStamina`), a hunter's
// startle cooldown drains after a startle and reports its end to the controller.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "player/character_watch.h"

namespace mimicry {

class Collider;
class Image;
class SphereCollider;
class InGameUI;
class PlayerController;

class StartleMechanic : public Component {
    MIMICRY_COMPONENT(StartleMechanic)
  public:
    int _radiusStartle = 6;  // metres
    Ref<PlayerController> _localPlayer;
    // Prop characters inside this character's startle sphere, each once, however many of its
    // colliders are inside.
    std::vector<Ref<PlayerController>> playersToStartle;
    InGameUI* _ui = nullptr;

    // The list without characters that have gone or whose colliders have all gone (a
    // destroyed collider may leave without a word).
    const std::vector<Ref<PlayerController>>& PlayersToStartle();
    // The trigger sphere's object; null offline or before the first frame.
    GameObject* sphere() const { return _sphere.get(); }

    // From the sphere's trigger.
    void OnSphereEnter(Collider& other);
    void OnSphereExit(Collider& other);

    void OnCreate() override;
    void OnEnabled() override;
    void OnStart() override;
    void OnDisabled() override;
    void OnUpdate() override;

  private:
    void UpdateSphere();
    void OnPlayerSpawned(PlayerController& p);
    void OnPlayerDestroyed(PlayerController& p);
    void Prune();
    bool Tracks(const PlayerController* pc) const;

    struct Inside {
        Ref<Collider> collider;
        Ref<PlayerController> player;
    };
    std::vector<Inside> _inside;
    Ref<GameObject> _sphere;
    Ref<SphereCollider> _collider;
    Ref<Component> _subscribedTo;  // the match controller our handlers are on
};

// On the startle sphere's own object: hands its trigger calls to the character's mechanic.
class StartleSphere : public Component {
    MIMICRY_COMPONENT(StartleSphere)
  public:
    Ref<StartleMechanic> _mechanic;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

class StaminaSlider : public Component {
    MIMICRY_COMPONENT(StaminaSlider)
  public:
    // The meters' images (filled); each is shown with its group (the image's own object when
    // no group is set), one at a time: the prop's stamina or the hunter's startle cooldown.
    Image* _cooldownImageProp = nullptr;
    Image* _cooldownStartleHunter = nullptr;
    GameObject* _propMeter = nullptr;
    GameObject* _hunterMeter = nullptr;
    float _staminaDuration = 5.f;  // seconds of limp movement on a full meter
    float _cooldownStartle = 8.f;  // seconds of the hunter's startle cooldown

    // Fills (0..1) of the two meters; the images show them.
    float _cooldownImagePropFill = 1.f;
    float _cooldownStartleHunterFill = 1.f;
    // Set by the hunter's startle press; the startle cooldown drains while it is set.
    bool _startlePressed = false;
    bool _finishStartleCooldown = false;

    Ref<PlayerController> _localPlayer;
    std::vector<Ref<PlayerController>> _otherPlayers;

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;

  private:
    void Subscribe();
    void SetUpImages();
    void Show(bool prop, bool hunter);
    void ShowFills();

    CharacterWatch _watch{_localPlayer, _otherPlayers};
};

}  // namespace mimicry
