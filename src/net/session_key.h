// The session key: an Ed25519 key pair the game makes when it asks the back-end for a
// multiplayer token. The back-end signs the public half into the token; the secret half never
// leaves the game. Every connection to a room server begins with a fresh random challenge from
// the server, and the Hello carries that challenge signed with the secret half. So a token read
// off the wire (room traffic is not encrypted) opens no other connection: without the secret it
// cannot answer a new challenge, and an old answer is for a challenge that is gone.
//
// Thread-safe. The secret half is a secret: never log, show or store it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace mimicry::net {

using SessionPublicKey = std::array<unsigned char, 32>;

struct SessionKey {
    std::array<unsigned char, 64> secret{};  // libsodium Ed25519 secret key (seed + public half)
    SessionPublicKey publicKey{};
    // True when no key was made (all zero): such a client can answer no challenge.
    bool empty() const;
};

// Lengths of the texts below as they travel.
inline constexpr std::size_t kSessionPublicKeyText = 43;  // 32 bytes, URL-safe base64 without padding
inline constexpr std::size_t kChallengeText = 43;         // 32 random bytes, likewise
inline constexpr std::size_t kSessionProofText = 86;      // a 64-byte signature, likewise

// A fresh random key pair.
SessionKey MakeSessionKey();

// The public half as text for the token request, and back (false on anything but 43 characters
// of URL-safe base64 that decode to 32 bytes).
std::string SessionPublicKeyText(const SessionPublicKey& key);
bool ParseSessionPublicKey(std::string_view text, SessionPublicKey* out);

// A fresh challenge for one connection: 32 random bytes as text.
std::string MakeChallenge();

// The Hello's proof: the challenge and the user id the Hello names, signed with the secret half
// under a context of their own (a signature made for anything else never passes, nor this one
// anywhere else). Empty when the key is empty.
std::string ProveSession(const SessionKey& key, std::string_view challenge, std::string_view userId);

// The server's check of a proof against the public half the token carries.
bool CheckSessionProof(const SessionPublicKey& key, std::string_view challenge, std::string_view userId,
                       std::string_view proof);

}  // namespace mimicry::net
