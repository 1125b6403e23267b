// The marker of map objects a prop can imitate or copy. The root carries a Rigidbody and a
// NetworkView; its child "Model" holds the visible model, whose first child has the collider on
// the layer "Props".
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry {

class Collider;

class Prop : public Component {
    MIMICRY_COMPONENT(Prop)
public:
    enum PROPSIZE : int { SMALL = 0, MEDIUM = 1, BIG = 2 };

    PROPSIZE _propSize = SMALL;  // capture time and jump sounds follow it
    std::string resourcePath;    // template a copy is made from over the network

    // The collider on the first child of "Model", or null.
    Collider* GetCollider() const;
    // The "Model" child, or null.
    GameObject* GetModel() const;

    // Content checks (a prop without resourcePath, "Model", a collider, or not on "Props");
    // each problem is an "ERROR: " line naming it. Returns true when the prop is sound.
    bool Validate() const;
};

}  // namespace mimicry
