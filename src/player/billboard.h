// Keeps an object (a name label) turned toward the main camera.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class Billboard : public Component {
    MIMICRY_COMPONENT(Billboard)
public:
    void OnLateUpdate() override;
};

}  // namespace mimicry
