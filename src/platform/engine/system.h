// What the game may ask about the device it runs on. One per world, filled from the machine at
// first use; tests overwrite the fields to play another device.
#pragma once

#include <string>

namespace mimicry {

struct SystemInfo {
    enum class Platform { Linux, Windows, MacOS, Android, IPhone };
    Platform platform = Platform::Linux;
    int systemMemoryMB = 0;
    std::string deviceName;

    SystemInfo();  // reads the machine
    bool isDesktop() const {
        return platform == Platform::Linux || platform == Platform::Windows || platform == Platform::MacOS;
    }
};

}  // namespace mimicry
