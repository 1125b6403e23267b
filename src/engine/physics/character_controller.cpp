// The capsule character controller: our own sweep-and-slide on Bullet's convex sweeps, so it
// is deterministic and never turns or tips.
//
// A move runs in three passes: up (the upward part plus the step offset), sideways (sliding
// along what it meets), down (the downward part plus the step taken back). The swept capsule
// is the real one grown by skinWidth, so the real capsule keeps that gap to every surface.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_world.h"

namespace mimicry {

using namespace physics_detail;

namespace {

constexpr float kEpsilon = 1e-4f;

struct Contact {
    ColliderState* collider = nullptr;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 0, 0};
    glm::vec3 moveDirection{0.f};
    float moveLength = 0.f;
};

class Mover {
public:
    Mover(PhysicsWorld& scene, CharacterController& controller, const btCollisionObject* self, float radius,
          float halfCylinder, float skin)
        : scene_(scene),
          controller_(controller),
          self_(self),
          swept_(radius + skin, halfCylinder * 2),
          solid_(radius, halfCylinder * 2),
          layer_(controller.gameObject().layer()) {}

    // Whether the controller collides with this collider at all.
    bool Blocks(const ColliderState& c) const {
        using Role = ColliderState::Role;
        if (c.role == Role::None || c.role == Role::Trigger) return false;
        if (&c.collider == &controller_) return false;
        if (scene_.Ignores(layer_, c.gameObject().layer())) return false;
        return !c.gameObject().transform().IsChildOf(controller_.transform());
    }
    bool BlocksObject(const btCollisionObject* o) const {
        if (o == self_) return false;
        auto* e = static_cast<SceneEntry*>(o->getUserPointer());
        if (e == nullptr) return false;
        if (e->kind == SceneEntry::Kind::Collider) return Blocks(*static_cast<ColliderState*>(e));
        for (ColliderState* c : static_cast<BodyState*>(e)->children) {
            if (Blocks(*c)) return true;
        }
        return false;
    }

    // Nearest blocking hit of the grown capsule moving from `center` along `dir` for `len`.
    // Surfaces it moves away from or along do not stop it (no sticking to walls).
    bool Sweep(const btVector3& center, const btVector3& dir, btScalar len, Contact& hit, btScalar& fraction) const {
        const auto hits = scene_.SweepShape(
            swept_, center, center + dir * len, [this](const ColliderState& c) { return Blocks(c); }, true, true);
        if (hits.items.empty()) return false;
        const auto& [c, h] = hits.items.front();
        hit.collider = c;
        hit.point = h.point;
        hit.normal = h.normal;
        fraction = h.fraction;
        return true;
    }

    // Pushes the real capsule out of anything it went into (a body moved into it, a teleport).
    // A free body that went into it is pushed out by the solver, not us.
    btVector3 Depenetrate(btVector3 center) const {
        auto solidOnly = [this](const ColliderState& c) { return Blocks(c) && !(c.body != nullptr && c.body->dynamic()); };
        for (int iteration = 0; iteration < 4; ++iteration) {
            const btVector3 push =
                scene_.PushOut(solid_, btTransform(btQuaternion::getIdentity(), center), solidOnly, kEpsilon);
            if (push.isZero()) break;
            center += push + push.normalized() * kEpsilon;
        }
        return center;
    }

    PhysicsWorld& scene_;
    CharacterController& controller_;
    const btCollisionObject* self_;
    btCapsuleShape swept_;
    btCapsuleShape solid_;
    int layer_;
};

}  // namespace

CharacterController::CharacterController() = default;
CharacterController::~CharacterController() = default;

void CharacterController::SetHeight(float height) {
    height_ = std::max(height, 0.f);
    ShapeChanged();
}
void CharacterController::SetRadius(float radius) {
    radius_ = std::max(radius, 0.f);
    ShapeChanged();
}
void CharacterController::SetStepOffset(float offset) { stepOffset_ = std::max(offset, 0.f); }
void CharacterController::SetSlopeLimit(float degrees) { slopeLimit_ = std::clamp(degrees, 0.f, 180.f); }
void CharacterController::SetSkinWidth(float width) { skinWidth_ = std::max(width, 0.f); }
void CharacterController::SetMinMoveDistance(float distance) { minMoveDistance_ = std::max(distance, 0.f); }

int CharacterController::SimpleMove(const glm::vec3& speed) {
    const Time& time = world().time();
    const float dt = time.inFixedStep ? time.fixedDeltaTime : time.deltaTime;
    if (isGrounded()) {
        simpleMoveFall_ = 0;
    } else {
        simpleMoveFall_ += Physics::gravity(world()).y * dt;
    }
    return Move(glm::vec3(speed.x * dt, simpleMoveFall_ * dt, speed.z * dt));
}

int CharacterController::Move(const glm::vec3& delta) {
    ColliderState* state = state_.get();
    if (state->scene == nullptr || !state->object || !isActiveAndEnabled()) return CollisionFlagsNone;
    PhysicsWorld& scene = *state->scene;
    const Time& time = world().time();
    const float dt = time.inFixedStep ? time.fixedDeltaTime : time.deltaTime;
    if (glm::length(delta) < minMoveDistance_) {
        velocity_ = glm::vec3(0.f);
        return collisionFlags_;
    }
    Transform& t = transform();
    const glm::vec3 startPosition = t.position();
    // Sizes as the shape was built (scale included).
    auto* capsule = static_cast<btCapsuleShape*>(state->shape.get());
    const float radius = float(capsule->getRadius());
    const float halfCylinder = float(capsule->getHalfHeight());
    const float cosSlope = std::cos(glm::radians(slopeLimit_));
    Mover mover(scene, *this, state->object.get(), radius, halfCylinder, skinWidth_);

    const btVector3 offset = ToBt(t.TransformPoint(center_) - startPosition);
    btVector3 center = mover.Depenetrate(ToBt(startPosition) + offset);

    std::vector<Contact> contacts;
    int flags = CollisionFlagsNone;
    const btVector3 up(0, 1, 0);
    const btVector3 horizontal(delta.x, 0, delta.z);
    const float rise = std::max(delta.y, 0.f);
    const float fall = std::max(-delta.y, 0.f);
    const float step = (isGrounded() && horizontal.length() > kEpsilon) ? stepOffset_ : 0.f;

    auto record = [&](Contact hit, const btVector3& dir, float len) {
        hit.moveDirection = ToGlm(dir);
        hit.moveLength = len;
        contacts.push_back(hit);
    };

    // Up: the upward part of the move.
    if (rise > kEpsilon) {
        Contact hit;
        btScalar fraction = 1;
        float moved = rise;
        if (mover.Sweep(center, up, rise, hit, fraction)) {
            moved = std::max(0.f, float(fraction) * rise - kEpsilon);
            flags |= CollidedAbove;
            record(hit, up, rise);
        }
        center += up * moved;
    }

    // Sideways, sliding along what it meets for a few rounds; `lowBlock` tells whether a wall
    // stopped it no higher than the step offset above the capsule's bottom.
    const float bottomBelowCentre = halfCylinder + radius;
    auto slide = [&](btVector3& at, btVector3 move, bool down, std::vector<Contact>& out, int& outFlags, bool* lowBlock) {
        const btVector3 original = move;
        btVector3 lastPlane(0, 0, 0);
        bool hasPlane = false;
        for (int round = 0; round < 5; ++round) {
            const btScalar len = move.length();
            if (len < kEpsilon) break;
            const btVector3 dir = move / len;
            Contact hit;
            btScalar fraction = 1;
            if (!mover.Sweep(at, dir, len, hit, fraction)) {
                at += move;
                break;
            }
            const btScalar travel = std::max(btScalar(0), fraction * len - kEpsilon);
            at += dir * travel;
            hit.moveDirection = ToGlm(dir);
            hit.moveLength = float(len);
            out.push_back(hit);
            const bool walkable = hit.normal.y() >= cosSlope - 1e-4f;
            btVector3 plane = hit.normal;
            if (down) {
                if (walkable) {
                    outFlags |= CollidedBelow;
                    break;  // standing: no sliding down a walkable slope
                }
                outFlags |= CollidedSides;
            } else if (hit.normal.y() < -0.1f && dir.y() > 0) {
                outFlags |= CollidedAbove;
            } else if (!walkable) {
                outFlags |= CollidedSides;
                if (lowBlock != nullptr && hit.point.y() <= at.y() - bottomBelowCentre + step + kEpsilon) *lowBlock = true;
                // A wall is not climbed by sliding along it: keep the slide level.
                btVector3 flat(plane.x(), 0, plane.z());
                if (flat.length2() > 1e-8) plane = flat.normalized();
            }
            btVector3 rest = dir * (len - travel);
            rest -= plane * rest.dot(plane);
            if (hasPlane && rest.dot(lastPlane) < 0) {
                // In a corner between two surfaces: go along their crease only.
                btVector3 crease = lastPlane.cross(plane);
                rest = crease.length2() > 1e-8 ? crease.normalized() * rest.dot(crease.normalized()) : btVector3(0, 0, 0);
            }
            lastPlane = plane;
            hasPlane = true;
            if (rest.dot(original) <= 0) break;  // never bounce back against the move
            move = rest;
        }
    };
    float stepTaken = 0;
    if (horizontal.length() > kEpsilon) {
        const btVector3 before = center;
        std::vector<Contact> plain;
        int plainFlags = 0;
        bool lowBlock = false;
        btVector3 flat = center;
        slide(flat, horizontal, false, plain, plainFlags, step > 0 ? &lowBlock : nullptr);
        bool stepped = false;
        if (lowBlock) {
            // Something low in the way: try the same move lifted by the step offset.
            btVector3 lifted = before;
            Contact ceiling;
            btScalar fraction = 1;
            const float lift = mover.Sweep(lifted, up, step, ceiling, fraction) ? std::max(0.f, float(fraction) * step - kEpsilon) : step;
            lifted += up * lift;
            std::vector<Contact> high;
            int highFlags = 0;
            slide(lifted, horizontal, false, high, highFlags, nullptr);
            const btScalar gainFlat = btVector3(flat.x() - before.x(), 0, flat.z() - before.z()).length();
            const btScalar gainHigh = btVector3(lifted.x() - before.x(), 0, lifted.z() - before.z()).length();
            if (gainHigh > gainFlat + kEpsilon) {
                stepped = true;
                center = lifted;
                stepTaken = lift;
                flags |= highFlags;
                contacts.insert(contacts.end(), high.begin(), high.end());
            }
        }
        if (!stepped) {
            center = flat;
            flags |= plainFlags;
            contacts.insert(contacts.end(), plain.begin(), plain.end());
        }
    }
    // Down: the downward part plus the step taken back.
    if (fall + stepTaken > kEpsilon) slide(center, btVector3(0, -(fall + stepTaken), 0), true, contacts, flags, nullptr);

    const glm::vec3 end = ToGlm(center - offset);
    t.SetPosition(end);
    state->object->setWorldTransform(btTransform(btQuaternion::getIdentity(), center));
    scene.dynamics().updateSingleAabb(state->object.get());
    state->seenVersion = t.version();
    collisionFlags_ = flags;
    velocity_ = dt > 0 ? (end - startPosition) / dt : glm::vec3(0.f);

    // Hits go out after the move, when the controller already stands where it ended.
    for (const Contact& c : contacts) {
        if (c.collider->scene != &scene) continue;
        ControllerColliderHit hit;
        hit.controller = this;
        hit.collider = &c.collider->collider;
        hit.rigidbody = c.collider->attached();
        hit.gameObject = &c.collider->gameObject();
        hit.point = ToGlm(c.point);
        hit.normal = ToGlm(c.normal);
        hit.moveDirection = c.moveDirection;
        hit.moveLength = c.moveLength;
        std::vector<Component*> components;
        for (const auto& component : gameObject().components()) components.push_back(component.get());
        for (Component* component : components) {
            if (component->destroyed()) continue;
            if (auto* receiver = dynamic_cast<ControllerHitReceiver*>(component)) receiver->OnControllerColliderHit(hit);
        }
        OnControllerColliderHit.Invoke(hit);
    }
    return flags;
}

}  // namespace mimicry
