// The shared vocabulary of a match: constants, score and coin constants, and the keys of every
// room and player property.
#pragma once

#include <string_view>

namespace mimicry {

// The range of a room setting the host types in the room panel. Every reader keeps to it as
// well: a value from the network is clamped, never trusted.
struct RoomSettingRange {
    const char* key;
    bool integer;
    float min;
    float max;
};

struct GameProperties {
    enum TEAM : int { HUNTERS = 0, PROPS = 1 };

    static constexpr int NUMBER_OF_MAPS = 7;
    static constexpr int DEFAULT_PLAYERS = 12;
    static constexpr int MAX_PLAYERS = 12;
    static constexpr int PLAYERS_BEFORE_GAME_STARTS = 2;
    static constexpr int DEFAULT_ROUNDS = 5;
    static constexpr int DEFAULT_HUNTER_RATIO = 3;
    // The room panel offers ratios 1 to 7; a room written by anything else is read within them.
    static constexpr int MIN_HUNTER_RATIO = 1, MAX_HUNTER_RATIO = 7;
    static constexpr int GAME_START_DELAY = 10;
    static constexpr int DEFAULT_NUMBER_OF_COPIES = 5;
    static constexpr int DEFAULT_TAUNT_TIMER = 20;
    static constexpr int GAME_TTL = 5000;
    static constexpr int REPLACE_CUSTOM_PROPS = 1;

    // Scores and coins.
    static constexpr int PROPS_ESCAPE_BASE_POINTS = 3;
    static constexpr int PROPS_ESCAPE_INCREMENT_PER_HUNTER_POINTS = 2;
    static constexpr int DEFAULT_PROP_ESCAPE_BONUS = 5;
    static constexpr int PROP_FINISH_ROUND_POINTS = 10;
    static constexpr int PROPS_HIDDEN_INCREMENT_PER_HUNTER_POINTS = 1;
    static constexpr int HUNTER_CAPTURE_PROP_POINTS = 5;
    static constexpr float SCORE_AS_COINS_MULTIPLIER = 0.3f;
    static constexpr float PROP_COIN_MULTIPLIER = 1.5f;
    static constexpr int DEFAULT_LEVELUP_REWARD = 50;

    // Room properties.
    static constexpr const char* GAME_STATE = "GameState";
    static constexpr const char* GAME_ROUNDS = "GameRounds";
    static constexpr const char* CURRENT_ROUND = "CurrentRound";
    static constexpr const char* ROUND_HUNTER_CHOSEN = "HunterChosen";
    static constexpr const char* GAME_STARTED = "GameStarted";
    static constexpr const char* QUICKPLAY = "Quickplay";
    static constexpr const char* CURRENT_MAP_INDEX = "CurrentMapIndex";
    static constexpr const char* GAME_MAP = "GameMap";
    static constexpr const char* USE_MAP_DEFAULTS = "UseMapDefaults";
    static constexpr const char* TIME_BEFORE_LEVEL_STARTS = "TimeBeforeLevelStarts";
    static constexpr const char* TIME_BEFORE_GOAL_ACTIVATES = "TimeBeforeGoal";
    static constexpr const char* TIME_TO_ESCAPE = "TimeToEscape";
    static constexpr const char* GOAL_CYCLE_TIME = "TimeBetweenCycles";
    static constexpr const char* HUNTER_RATIO = "HunterRatio";
    static constexpr const char* SKILL_COOLDOWN_MULTIPLIER = "SkillCooldownMultiplier";
    static constexpr const char* PROP_COPIES = "PropCopies";
    static constexpr const char* ENABLE_PROXY_METER = "EnableProxyMeter";
    static constexpr const char* DISABLE_AUTO_TAUNT = "DisableAutoTaunt";
    static constexpr const char* AUTO_TAUNT_TIMER = "AutoTauntTimer";

    // Player properties.
    static constexpr const char* PLAYER_TEAM = "PlayerTeam";
    static constexpr const char* PLAYER_SCORE = "PlayerScore";
    static constexpr const char* PLAYER_WAS_HUNTER = "PlayerWasHunter";
    static constexpr const char* NEXT_PLAYER_TEAM = "NextPlayerTeam";
    static constexpr const char* PLAYER_READY = "IsPlayerReady";
    // Declared with the others; not used as properties.
    static constexpr const char* PLAYER_LOADED_LEVEL = "PlayerLoadedLevel";
    static constexpr const char* CURRENT_MAP_TUTORIAL = "Tutorial";

    // Preference keys of the selected items.
    static constexpr const char* SELECTED_SKILL = "SelectedSkill";
    static constexpr const char* SELECTED_HUNTER = "SelectedHunter";
    static constexpr const char* SELECTED_HAT = "SelectedHat";
    static constexpr const char* SELECTED_FACE = "SelectedFace";
    static constexpr const char* SELECTED_TAUNT = "SelectedTaunt";
    static constexpr const char* SELECTED_PROP = "SelectedProp";
    static constexpr const char* DEFAULT_HUNTER = "Default";
    static constexpr const char* DEFAULT_HAT = "None";
    static constexpr const char* DEFAULT_FACE = "None";
    static constexpr const char* DEFAULT_TAUNT = "hahaha";
    static constexpr const char* DEFAULT_PROP = "None";

    // End-of-game coins (and the same experience): round-half-to-even of
    // PROP_COIN_MULTIPLIER x (players x rounds) + SCORE_AS_COINS_MULTIPLIER x score,
    // with the products in single precision as the game has always computed them.
    static int EndOfGameCoins(int maxPlayers, int rounds, int score);

    // The range of a room setting ("GameRounds", "HunterRatio", the timings, ...), or null.
    static const RoomSettingRange* SettingRange(std::string_view key);
    // The value kept to the key's range (unchanged for a key without one).
    static int ClampSetting(std::string_view key, int value);
    static float ClampSetting(std::string_view key, float value);
};

using TEAM = GameProperties::TEAM;

// Round-half-to-even of a single-precision value (the game's rounding for coins and counters).
int RoundHalfToEven(float value);

}  // namespace mimicry

namespace mimicry {

// The round states; the room's current one is the room property "GameState". `Level` (the round
// state machine) names it Level::GAMESTATE. Absent means no state yet.
enum GAMESTATE : int {
    WAITINGFORPLAYERS = 0,
    STARTING = 1,
    PREGAME = 2,
    INGAME = 3,
    GOALACTIVE = 4,
    ROUNDEND = 5,
    GAMEEND = 6,
};
const char* GameStateName(int state);  // "INGAME"; "NONE" for anything else

}  // namespace mimicry
