// Fuzz body for the parsers of outside input in the back-end: the token reader (the room service
// runs it on whatever a client sends) and the operator's title-data option.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "backend/backend_service.h"
#include "backend/token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const mimicry::backend::SigningKey key = mimicry::backend::GenerateSigningKey();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    mimicry::backend::TokenClaims claims;
    const auto check = mimicry::backend::VerifyToken(key.publicKey, text, 0, &claims);
    // Nobody but the key's holder makes a valid token.
    if (check == mimicry::backend::TokenCheck::Valid) std::abort();

    // Whatever the claims, a token we sign reads back as itself.
    if (size > 8) {
        mimicry::backend::TokenClaims mine;
        mine.playerId.assign(text.substr(8, mimicry::backend::kMaxTokenPlayerId));
        if (!mine.playerId.empty()) {
            unsigned long long bits = 0;
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | data[i];
            const auto expiry = static_cast<long long>(bits);
            mine.expiresAtUnix = expiry;
            const std::string token = mimicry::backend::SignToken(key, mine);
            mimicry::backend::TokenClaims back;
            if (expiry != LLONG_MIN) {
                const auto again = mimicry::backend::VerifyToken(key.publicKey, token, expiry - 1, &back);
                if (again != mimicry::backend::TokenCheck::Valid || back.playerId != mine.playerId ||
                    back.expiresAtUnix != expiry) {
                    std::abort();
                }
            }
        }
    }

    std::map<std::string, std::string> titleData;
    std::string error;
    mimicry::backend::BackendService::ParseTitleData(std::string(text), &titleData, &error);
    return 0;
}
