/*
 * Keeps the transform hierarchy: local position, rotation and scale, with world values derived
 * from the chain of parents. Setters write local values and call Touch, which marks the subtree
 * dirty; localToWorld rebuilds the cached matrix when next asked. World-space setters convert
 * through the parent and end in the local ones. SetParent relinks the tree and also updates
 * whether the owner is active in it.
 */
#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/engine.h"

namespace mimicry {
namespace {

glm::quat QuatFromEulerDegrees(const glm::vec3& degrees) {
    // Yaw about y, then pitch about x, then roll about z: the order a camera or character reads.
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat yaw = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat pitch = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat roll = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    // Applied to a vector, the rightmost factor acts first. Angles (0, 90, 0) turn forward (0, 0,
    // 1) into (1, 0, 0).
    return yaw * pitch * roll;
}

float WrapDegrees(float d) {
    // fmod keeps the sign, so -90 stays -90 and then becomes 270, while 725 becomes 5.
    d = std::fmod(d, 360.f);
    if (d < 0) d += 360.f;
    return d;
}

// Gives back the same rotation, not always the same numbers: pitch comes from asin and stays
// within 90 degrees of level, so (120, 0, 0) returns as about (60, 180, 180).
glm::vec3 EulerDegreesFromQuat(const glm::quat& q) {
    // Inverse of QuatFromEulerDegrees (y-x-z order), angles in [0, 360).
    const glm::mat3 m = glm::mat3_cast(q);
    // m = Ry * Rx * Rz; m[2][1] is row 1 of column 2 = -sin(pitch)
    const float sp = -m[2][1];
    float pitch, yaw, roll;
    // Within about 0.8 degrees of straight up or down, yaw and roll turn about nearly the same
    // axis and cannot be told apart. Roll is set to 0 and yaw takes the whole turn.
    if (std::abs(sp) > 0.9999f) {
        pitch = std::copysign(glm::half_pi<float>(), sp);
        yaw = std::atan2(-m[0][2], m[0][0]);
        roll = 0;
    } else {
        pitch = std::asin(sp);
        // Both arguments carry the factor cos(pitch), which is positive here and cancels out; the
        // same holds for roll.
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    }
    return {WrapDegrees(glm::degrees(pitch)), WrapDegrees(glm::degrees(yaw)), WrapDegrees(glm::degrees(roll))};
}

}  // namespace

glm::quat EulerToQuat(const glm::vec3& degrees) { return QuatFromEulerDegrees(degrees); }
glm::vec3 QuatToEuler(const glm::quat& q) { return EulerDegreesFromQuat(q); }

// Does not stop at a child that is already dirty, since its version must still move with each
// change.
void Transform::Touch() {
    ++version_;
    worldDirty_ = true;
    for (Transform* child : children_) child->Touch();
}

std::uint64_t Transform::version() const {
    // Touch() reaches every descendant, so the own counter already moves with any change above;
    // it only ever grows, so a reading never comes back (a sum over the chain could).
    return version_;
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    Touch();
}
void Transform::SetLocalRotation(const glm::quat& r) {
    // Normalizing here keeps rounding errors from building up over repeated rotations.
    localRotation_ = glm::normalize(r);
    Touch();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    Touch();
}
glm::vec3 Transform::localEulerAngles() const { return EulerDegreesFromQuat(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(QuatFromEulerDegrees(degrees)); }

// Scale acts first, then rotation, then translation, then the parent's matrix. A clean matrix
// implies clean ancestors, because Touch on an ancestor marks everything below it. The cache is
// written from a const method, so reading can modify the transform.
glm::mat4 Transform::localToWorld() const {
    if (worldDirty_) {
        const glm::mat4 local = glm::translate(glm::mat4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
                                glm::scale(glm::mat4(1.f), localScale_);
        worldMatrix_ = parent_ != nullptr ? parent_->localToWorld() * local : local;
        worldDirty_ = false;
    }
    return worldMatrix_;
}
// Needs non-zero scales along the whole chain, otherwise the matrix has no inverse.
glm::mat4 Transform::worldToLocal() const { return glm::inverse(localToWorld()); }

glm::vec3 Transform::position() const {
    // The own rotation and scale do not move the own origin, so the parent's matrix is enough.
    // Local (1, 0, 0) under an unrotated parent at (10, 0, 0) with scale 2 gives (12, 0, 0).
    return parent_ != nullptr ? glm::vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1.f)) : localPosition_;
}
glm::quat Transform::rotation() const {
    return parent_ != nullptr ? parent_->rotation() * localRotation_ : localRotation_;
}
glm::vec3 Transform::lossyScale() const {
    // A plain product per axis that ignores rotations, so it is inexact when a turned child sits
    // under an unevenly scaled parent.
    return parent_ != nullptr ? parent_->lossyScale() * localScale_ : localScale_;
}
void Transform::SetPosition(const glm::vec3& p) {
    SetLocalPosition(parent_ != nullptr ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.f)) : p);
}
void Transform::SetRotation(const glm::quat& r) {
    // World rotation is parent times local, so the local one is the parent's inverse times the
    // wanted rotation.
    SetLocalRotation(parent_ != nullptr ? glm::inverse(parent_->rotation()) * r : r);
}
glm::vec3 Transform::eulerAngles() const { return EulerDegreesFromQuat(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(QuatFromEulerDegrees(degrees)); }
void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& r) {
    SetPosition(p);
    SetRotation(r);
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const { return glm::vec3(localToWorld() * glm::vec4(p, 1.f)); }
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(worldToLocal() * glm::vec4(p, 1.f));
}
// Uses the rotation alone, so scale and position have no effect and the length is kept.
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }

// Multiplying on the left turns about the world axes, on the right about the object's own. After a
// yaw of 90 degrees the own x axis points along world -z, so the two differ.
void Transform::Rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
    const glm::quat delta = QuatFromEulerDegrees(eulerDegrees);
    if (worldSpace) {
        SetRotation(delta * rotation());
    } else {
        SetLocalRotation(localRotation_ * delta);
    }
}

void Transform::LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
    glm::vec3 dir = worldTarget - position();
    // A target at the own position gives no direction, so the rotation stays.
    if (glm::length(dir) < 1e-6f) return;
    dir = glm::normalize(dir);
    glm::vec3 up = worldUp;
    // Looking along the up vector leaves the roll undefined; for a straight upward look with up
    // (0, 1, 0), z serves as up.
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = {0, 0, 1};
    // quatLookAtLH looks down +z, which is our forward.
    SetRotation(glm::quatLookAtLH(dir, up));
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_ != nullptr) t = t->parent_;
    return *t;
}

// With keepWorld the local values are recomputed so the object stays in place; without it they are
// kept and the object moves with its new parent. A parent that is this transform or one of its
// descendants is silently refused.
void Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == parent_) return;
    if (parent != nullptr && parent->IsChildOf(*this)) return;  // would make a cycle
    // Read before relinking, since these follow the parent chain.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    if (parent_ != nullptr) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_ != nullptr) parent_->children_.push_back(this);
    if (keepWorld) {
        if (parent_ != nullptr) {
            // Fields are written directly, as the single Touch below covers them. World (12, 0, 0)
            // under a plain parent at (10, 0, 0) becomes local (2, 0, 0).
            localPosition_ = glm::vec3(parent_->worldToLocal() * glm::vec4(worldPos, 1.f));
            localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * worldRot);
            localScale_ = worldScale / parent_->lossyScale();
        } else {
            localPosition_ = worldPos;
            localRotation_ = worldRot;
            localScale_ = worldScale;
        }
    }
    Touch();
    // Under an inactive parent the subtree goes quiet; under an active one it may wake.
    const bool wasActive = owner_.activeInHierarchy();
    owner_.RefreshActiveInHierarchy();
    if (wasActive != owner_.activeInHierarchy()) owner_.PropagateActive(wasActive);
}

// Each part of the path is matched against direct children, and the first sibling with that name
// wins without trying later ones. An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (const Transform* child : current->children_) {
            if (child->gameObject().name() == part) {
                next = child;
                break;
            }
        }
        if (next == nullptr) return nullptr;
        current = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(current);
}

// Searches depth first: a child's whole subtree comes before the next sibling. The transform
// itself is not tested.
Transform* Transform::FindDeep(std::string_view name) const {
    for (Transform* child : children_) {
        if (child->gameObject().name() == name) return child;
        if (Transform* found = child->FindDeep(name)) return found;
    }
    return nullptr;
}

// A transform counts as a child of itself, which SetParent relies on to refuse itself as parent.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t != nullptr; t = t->parent_) {
        if (t == &ancestor) return true;
    }
    return false;
}

void Transform::SetSiblingIndex(std::size_t index) {
    if (parent_ == nullptr) return;
    auto& siblings = parent_->children_;
    std::erase(siblings, this);
    // The size is taken after the removal: index 9 for A in A, B, C is clamped to 2 and gives B,
    // C, A. Matrices do not depend on the order, so no Touch is needed.
    siblings.insert(siblings.begin() + std::min(index, siblings.size()), this);
}

}  // namespace mimicry
