// The multiplayer token: the back-end's signed word that a player id may enter the room service
// until a given time, from a connection that holds the session key named in it.
//
// Text form: "mt2." + base64url(claims) + "." + base64url(Ed25519 signature), no padding, so it
// travels unchanged as a string property or an HTTP JSON field. The claims are a version byte,
// the expiry (8 bytes, big endian, Unix seconds), the public half of the game's session key
// (32 bytes, net/session_key.h) and the player id bytes. The signature covers a fixed context
// string plus the claims, so a signature made for anything else never verifies here.
//
// The token travels in the clear to the room service, so it is not enough on its own: the room
// service lets a connection in only when its Hello also signs the connection's challenge with the
// session key's secret half, which never leaves the game. Tokens of the first form ("mt1.", bound
// to nothing) are refused as outdated.
//
// Thread-safe: every function may be called from any thread. Tokens and secret keys are secrets:
// never log them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "net/session_key.h"

namespace mimicry::backend {

// Longest player id a token carries, and longest token text VerifyToken looks at.
inline constexpr std::size_t kMaxTokenPlayerId = 128;
inline constexpr std::size_t kMaxTokenLength = 512;

struct TokenClaims {
    std::string playerId;
    long long expiresAtUnix = 0;
    net::SessionPublicKey sessionKey{};  // the public half of the key the game made for it
};

// Valid: signature good, not expired (out filled).
// Malformed: not token text (bad prefix, base64, size or version).
// Outdated: a token of the first form, bound to no session key (log in again for a new one).
// BadSignature: well formed but not signed by this key.
// Expired: signed by this key, but nowUnix >= expiresAtUnix.
enum class TokenCheck { Valid, Malformed, Outdated, BadSignature, Expired };

const char* TokenCheckName(TokenCheck check);

struct SigningKey {
    std::array<unsigned char, 64> secret{};  // libsodium Ed25519 secret key (seed + public key)
    std::array<unsigned char, 32> publicKey{};
};

// Makes a fresh random key (tests and first start).
SigningKey GenerateSigningKey();

// Signs the claims. The player id must be 1..kMaxTokenPlayerId bytes (asserted: our own callers
// only pass ids the account store made).
std::string SignToken(const SigningKey& key, const TokenClaims& claims);

// Checks a token from outside. `out` may be null; it is filled only for Valid.
TokenCheck VerifyToken(const std::array<unsigned char, 32>& publicKey, std::string_view token,
                       long long nowUnix, TokenClaims* out);

// The room service's check of a custom authentication: a valid token issued to `userId`.
// Empty when accepted, with *sessionKey set to the key the connection must then prove (the
// caller must check that proof: net::AuthResult::sessionKey); else the reason (which never holds
// the token).
std::string CheckMultiplayerLogin(const std::array<unsigned char, 32>& publicKey, std::string_view userId,
                                  std::string_view token, long long nowUnix, net::SessionPublicKey* sessionKey);

// Loads <dataDir>/token_signing.key, or creates it on first start (random, mode 0600, the
// directory made with 0700 when missing), and (re)writes <dataDir>/token_signing.pub with the
// public key as 64 hex digits. Refuses a key file that group or others may read, or that is
// not exactly one key. Returns false with a reason in `error` (the reason never holds key bytes).
bool LoadOrCreateSigningKey(const std::string& dataDir, SigningKey* key, std::string* error);

// Reads a public key written by LoadOrCreateSigningKey (64 hex digits, surrounding white space
// allowed).
bool LoadPublicKey(const std::string& path, std::array<unsigned char, 32>* key, std::string* error);

// The public key as 64 lowercase hex digits, and back.
std::string PublicKeyHex(const std::array<unsigned char, 32>& key);
bool ParsePublicKeyHex(std::string_view text, std::array<unsigned char, 32>* key);

}  // namespace mimicry::backend
