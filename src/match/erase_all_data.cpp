/*
 * Counts presses of F8 and, when the limit is reached, restarts the count and wipes the world's
 * stored preferences.
 */
#include "match/erase_all_data.h"

#include "platform/input.h"

namespace mimicry {

void EraseAllData::OnUpdate() {
    InputDevice* keyboard = InputSystem::Of(world()).keyboard();
    if (keyboard != nullptr && keyboard->WasPressedThisFrame("f8")) Press();
}

void EraseAllData::Press() {
    // The count has no time limit, so presses may be far apart.
    if (++_presses < PRESSES_TO_ERASE) return;
    _presses = 0;
    world().prefs().DeleteAll();
    Logger::Log("All stored data erased");
}

MIMICRY_REGISTER(EraseAllData);

}  // namespace mimicry
