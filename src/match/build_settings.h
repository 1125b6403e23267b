// Build flags: the version announced to the services and the kind of build.
#pragma once

namespace mimicry {

struct BuildSettings {
    static constexpr const char* GAME_VERSION = "0.6";
    static constexpr const char* CATALOG_NAME = "1.0";
    static constexpr bool DEBUG = false;
};

struct BuildType {
    enum Type : int { DEVELOP = 0, BETA = 1, RELEASE = 2 };
    static constexpr Type buildType = RELEASE;
    // The version sent to the multiplayer service: a DEVELOP build appends "_dev".
    static const char* AnnouncedVersion() { return buildType == DEVELOP ? "0.6_dev" : BuildSettings::GAME_VERSION; }
};

}  // namespace mimicry
