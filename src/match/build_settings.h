// Build flags: the version announced to the services and the kind of build. The versions are
// constants; the debug flag and the build type live in the world, so a test can run a debug
// client beside a release one (they default to a release build).
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry {

struct BuildSettings {
    static constexpr const char* GAME_VERSION = "0.6";
    static constexpr const char* CATALOG_NAME = "1.0";
    bool DEBUG = false;

    static BuildSettings& Instance() { return World::Current().Get<BuildSettings>(); }
};

struct BuildType {
    enum Type : int { DEVELOP = 0, BETA = 1, RELEASE = 2 };
    Type buildType = RELEASE;

    static BuildType& Instance() { return World::Current().Get<BuildType>(); }
    // The version sent to the multiplayer service: a DEVELOP build appends "_dev".
    std::string AnnouncedVersion() const {
        return buildType == DEVELOP ? std::string(BuildSettings::GAME_VERSION) + "_dev" : BuildSettings::GAME_VERSION;
    }
};

}  // namespace mimicry
