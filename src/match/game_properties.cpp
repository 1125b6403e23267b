#include "match/game_properties.h"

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

int GameProperties::EndOfGameCoins(int maxPlayers, int rounds, int score) {
    // Each product is rounded to single precision before the sum:
    // 0.3f x 31 is 9.3000002f, and 45 + that is 54.3f, so 54.
    const float fromRounds = PROP_COIN_MULTIPLIER * float(maxPlayers * rounds);
    const float fromScore = SCORE_AS_COINS_MULTIPLIER * float(score);
    const volatile float sum = fromRounds + fromScore;
    return RoundHalfToEven(sum);
}

}  // namespace mimicry

namespace mimicry {

const char* GameStateName(int state) {
    static const char* const names[] = {"WAITINGFORPLAYERS", "STARTING", "PREGAME", "INGAME",
                                        "GOALACTIVE", "ROUNDEND", "GAMEEND"};
    return state >= 0 && state <= GAMEEND ? names[state] : "NONE";
}

}  // namespace mimicry
