// Swaps the character's visible model under "Transformer": the default prop at spawn, a clone
// of a map object's model when a prop transforms, the chosen hunter model (with hat and face)
// when the character becomes a hunter. Every client builds the same model from the names and
// view ids the calls carry; no model is ever sent.
#pragma once

#include <string>

#include "platform/engine.h"
#include "player/prop.h"

namespace mimicry {

class HunterBase;
class PlayerAnimation;
class PlayerController;
class Rigidbody;

class PlayerTransformer : public Component {
    MIMICRY_COMPONENT(PlayerTransformer)
public:
    PlayerController* _playerController = nullptr;  // of the parent object
    std::string _defaultPropTemplate = "Items/Props/DefaultProp";  // the prop every prop starts as
    Ref<Prop> _currentProp;  // the map object may go before the character does
    Prop::PROPSIZE _currentPropSize = Prop::MEDIUM;  // kept when the character becomes a hunter
    GameObject* _currentTransformation = nullptr;
    Rigidbody* _rigidBody = nullptr;  // kinematic unless limp
    bool _hasTransformed = false;
    PlayerAnimation* _animation = nullptr;
    HunterBase* _hunterBase = nullptr;  // none while a prop

    Event<> OnPlayerTransformed;

    void TransforToDefaultProp();
    // Takes the model and size of `baseProp` (an object with a Prop on it).
    void TransformToProp(GameObject& baseProp);
    void TransfromIntoModel(GameObject& model, std::string_view layerName);
    void TransformToHunter();
    void AssignCustomizations(bool force);
    bool FindCurrentTranformation();
    void DoubleJumpAnimation();
    void ShootAnimation();
    void GoLimp();
    void RecoverFromLimp();

    // Remote procedures (on the character's network view).
    void RPCTransformHunter(std::string hunterName);
    void RPCInitHunterRequest(int requesterActorNumber);
    // Sent to all, acted on only by the requester (the room service has no single-player target).
    void RPCInitHunterResponse(int requesterActorNumber, std::string skinName);
    void RPCSpawnItems(std::string hatName, std::string faceName);
    void RPCPlayDoubleJumpAnimation();

    // Where items live in the content ("Items/Hunters/" + name, ...).
    static std::string HunterPath(std::string_view name);
    static std::string HatPath(std::string_view name);
    static std::string FacePath(std::string_view name);
    // True for a plain item name (letters, digits, '_', '-', ' '; at most 64): names arrive in
    // calls from other clients and become content paths, so nothing else may pass.
    static bool IsItemName(std::string_view name);

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;

private:
    void DestroyCurrentModel();
    void BuildHunterModel(const std::string& hunterName);
    void RequestHunterModel();
    bool IsOwner() const;
    PlayerController* Controller();

    bool _hunterRequested = false;
};

}  // namespace mimicry
