/*
 * Computes coin payouts, keeps numeric room settings within their limits and names the round
 * states. Both clamps take their limits from one table, and a key missing from it passes its value
 * through unchanged.
 */
#include "match/game_properties.h"

#include <algorithm>
#include <cmath>

namespace mimicry {

int RoundHalfToEven(float value) {
    // Written out rather than nearbyint so no rounding mode set elsewhere can change a payout.
    const float lower = std::floor(value);
    const float diff = value - lower;
    if (diff > 0.5f) return int(lower) + 1;
    if (diff < 0.5f) return int(lower);
    const int l = int(lower);
    return (l % 2 == 0) ? l : l + 1;
}

namespace {

// Each row is key, whether the setting is an integer, minimum and maximum, both ends included.
constexpr RoomSettingRange kSettingRanges[] = {
    {GameProperties::GAME_ROUNDS, true, 1, 9},
    {GameProperties::TIME_BEFORE_LEVEL_STARTS, true, 10, 300},
    {GameProperties::TIME_BEFORE_GOAL_ACTIVATES, true, 10, 300},
    {GameProperties::TIME_TO_ESCAPE, true, 10, 300},
    {GameProperties::GOAL_CYCLE_TIME, true, 5, 300},
    {GameProperties::HUNTER_RATIO, true, GameProperties::MIN_HUNTER_RATIO, GameProperties::MAX_HUNTER_RATIO},
    {GameProperties::SKILL_COOLDOWN_MULTIPLIER, false, 0.1f, 2.0f},
    {GameProperties::PROP_COPIES, true, 0, 20},
    {GameProperties::AUTO_TAUNT_TIMER, true, 0, 60},
    {GameProperties::GAME_MAP, true, 0, GameProperties::NUMBER_OF_MAPS - 1},
};

}  // namespace

const RoomSettingRange* GameProperties::SettingRange(std::string_view key) {
    for (const RoomSettingRange& r : kSettingRanges) {
        if (key == r.key) return &r;
    }
    return nullptr;
}

// GameRounds of 12 becomes 9 and 0 becomes 1. The limits are cut to whole numbers, so fractional
// settings belong in the float overload.
int GameProperties::ClampSetting(std::string_view key, int value) {
    const RoomSettingRange* r = SettingRange(key);
    return r != nullptr ? std::clamp(value, int(r->min), int(r->max)) : value;
}

float GameProperties::ClampSetting(std::string_view key, float value) {
    const RoomSettingRange* r = SettingRange(key);
    if (r == nullptr) return value;
    // Clamping would let NaN through, since its comparisons are all false; infinities of either
    // sign also give the minimum.
    if (!std::isfinite(value)) return r->min;
    return std::clamp(value, r->min, r->max);
}

int GameProperties::EndOfGameCoins(int maxPlayers, int rounds, int score) {
    // Each product is rounded to single precision before the sum:
    // 0.3f x 31 is 9.3000002f, and 45 + that is 54.3f, so 54.
    const float fromRounds = PROP_COIN_MULTIPLIER * float(maxPlayers * rounds);
    const float fromScore = SCORE_AS_COINS_MULTIPLIER * float(score);
    // The volatile store forces the sum to single precision, so extra register precision cannot
    // tip a value near one half.
    const volatile float sum = fromRounds + fromScore;
    return RoundHalfToEven(sum);
}

}  // namespace mimicry

namespace mimicry {

const char* GameStateName(int state) {
    // The order must follow GAMESTATE, whose values index this array, with GAMEEND last.
    static const char* const names[] = {"WAITINGFORPLAYERS", "STARTING", "PREGAME", "INGAME",
                                        "GOALACTIVE", "ROUNDEND", "GAMEEND"};
    return state >= 0 && state <= GAMEEND ? names[state] : "NONE";
}

}  // namespace mimicry
