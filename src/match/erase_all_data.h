// The main menu's hidden reset: the tenth press of F8 erases every stored preference.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class EraseAllData : public Component {
    MIMICRY_COMPONENT(EraseAllData)
public:
    static constexpr int PRESSES_TO_ERASE = 10;

    void OnUpdate() override;
    // One press of F8.
    void Press();
    int presses() const { return _presses; }

private:
    int _presses = 0;
};

}  // namespace mimicry
