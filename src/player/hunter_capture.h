// The hunter's capture beam: the shot and its sweep, the held link with its breaks and its
// completion, and the link's look.
//
// Who decides: the hunter's owning client shoots, measures the link (distance, angle, walls)
// and completes or breaks it; it announces each step as a remote procedure call on the
// hunter's own view, and every client (the owner included) shows the link in the handler. The
// prop's side of the link is the prop's PropCapture; the points go to the hunter's PlayerScore.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class PlayerController;
class Transform;

class HunterCapture : public Component {
    MIMICRY_COMPONENT(HunterCapture)

public:
    // ---- tunables (template fields)
    float _timeToCatchSmallProp = 2.5f;
    float _timeToCatchMediumProp = 3.25f;
    float _timeToCatchLargeProp = 4.f;
    float _timeToCatchDecoy = 1.f;
    float _timeToBreakCatchWhenOccluded = 0.7f;
    float _catchDistance = 7.f;
    float _catchingBreakDistance = 6.f;
    float _catchingBreakAngle = 110.f;  // degrees
    float _raycastWidth = 0.25f;
    float _hunterShootCooldown = 2.f;
    bool DEBUG = false;  // draws each shot's ray for a moment

    // ---- what others read
    bool IsCatching() const { return _isCatching; }
    GameObject* CatchingProp() const { return _catchingPropPlayer.get(); }
    // 0 to 1 of the link in progress.
    float Progress() const { return _timeToCatchProps > 0.f ? _catchTimer / _timeToCatchProps : 0.f; }
    float TimeToCatch() const { return _timeToCatchProps; }

    // The hunter model's muzzle, where the beam starts (the model's own muzzle wins).
    void SetMuzzle(Transform* muzzle) { _hunterMuzzle = muzzle; }
    Transform* Muzzle() const { return _hunterMuzzle; }

    // Owner: fires the beam along the controller's aim, presses a map button it meets and
    // starts a link on the nearest prop. False when nothing was fired (not a hunter, no view).
    bool Shoot();
    // The capture sweep along the aim: -1 (no prop) for a non-hunter, else the swept length.
    float DoCaptureRaycast(GameObject*& prop, std::optional<glm::vec3>& hitPoint);
    // Ends this hunter's link as a break. On a copy of the hunter it asks the hunter's owner.
    void BreakCapture();

    // ---- per frame, driven by the controller in its own order
    // A held prop that went away ends the link (the owner announces it, copies tidy up).
    void DropVanishedProp(bool owner);
    void UpdateOcclusionRay();
    // Owner: measures the link and completes or breaks it.
    void UpdateLink();
    void UpdateLinkLook();
    // A fresh character: no link.
    void Reset();

    // ---- remote procedures
    void RPCPlayCaptureRaycastEffect(glm::vec3 end);
    void RPCStartCapture(int propViewID, int hunterViewID, glm::vec3 hitPoint);
    void RPCStopCapture(int propViewID, bool captured);
    // To the hunter's owner: the held prop's player asks to end the link (the smoke skill).
    void RPCRequestBreakCapture(int propViewID);
    void RPCOnPropWasCaptured(int capturedPropViewID, int capturerHunterViewID, std::string capturerName);
    void RPCOnDecoyCaptured(int capturedPropViewID);
    // Whether a completed capture of `prop` by this hunter agrees with the link this client saw:
    // started on that prop, held for about the capture time (still held, or just ended as
    // completed), and the two close. Every client checks, so a hunter's owner cannot turn a
    // prop it never held.
    bool ClaimHolds(const PlayerController& prop) const;
    // The prop of this hunter's oldest capture that the match has not announced yet, taken off
    // the list: a won capture is announced once, whatever the hunter's client sends. Null if none.
    PlayerController* TakeUnannouncedCapture();

    void OnCreate() override;

private:
    PlayerController& pc() const;
    Routine ShotBlend();

    Transform* _hunterMuzzle = nullptr;
    glm::vec3 _captureBoxCastHalfExtent{0.125f};
    bool _isCatching = false;
    Ref<GameObject> _catchingPropPlayer;
    float _catchTimer = 0.f;
    float _timeToCatchProps = 0.f;
    double _linkStartedAt = -1;  // this client's time of the link's start
    bool _catchLinkOccluded = false;
    float _catchLinkOcclusionTimer = 0.f;
    float _captureLinkStrain = 0.f;  // 0 relaxed, 1 about to break (owner only)
    RoutineHandle _shotBlendRoutine;
    // The last link this client saw end as completed, for the claim that follows it: on the
    // hunter's owner the link ends before its claim comes back from the server.
    struct CompletedLink {
        Ref<GameObject> prop;
        float heldFor = 0.f;
        float timeToCatch = 0.f;
        double endedAt = -1;
    };
    CompletedLink _completedLink;
    std::vector<int> _unannouncedCaptures;  // prop view ids, oldest first
};

}  // namespace mimicry
