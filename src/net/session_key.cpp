/*
 * Makes a client's key pair and the server's random challenge, signs the challenge, and checks the
 * signature. The text from MakeChallenge goes into ProveSession on one side and CheckSessionProof
 * on the other. Both rebuild the signed bytes with SignedMessage, so a change to that layout has
 * to reach both ends together. Nothing is kept between calls: the caller has to remember which
 * challenge belongs to which connection.
 */
#include "net/session_key.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace mimicry::net {
namespace {

constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
// Domain separation from every other signature the game's keys make.
constexpr std::string_view kContext = "mimicry room hello v1";

void EnsureSodium() {
    // Idempotent and thread-safe; -1 means no usable random source, and no key can be made.
    if (sodium_init() < 0) std::abort();
}

std::string ToText(const unsigned char* data, std::size_t size) {
    std::string out(sodium_base64_encoded_len(size, kVariant), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, kVariant);
    // The encoded length counts the terminating zero sodium writes, so 32 bytes get a buffer of 44
    // and end as a text of 43.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Decodes exactly `size` bytes from the whole of `text`.
bool FromText(std::string_view text, unsigned char* out, std::size_t size) {
    // Less one for the terminator: 32 bytes must arrive as 43 characters and 64 bytes as 86, or
    // nothing is decoded.
    if (text.size() != sodium_base64_encoded_len(size, kVariant) - 1) return false;
    std::size_t got = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &got, &end, kVariant) != 0) return false;
    return got == size && end == text.data() + text.size();
}

// The zero bytes mark where each part ends. Without them challenge "ab" with user "c" would give
// the same bytes as "a" with "bc", and one signature would fit both.
std::vector<unsigned char> SignedMessage(std::string_view challenge, std::string_view userId) {
    std::vector<unsigned char> message(kContext.begin(), kContext.end());
    message.push_back(0);
    message.insert(message.end(), challenge.begin(), challenge.end());
    message.push_back(0);
    message.insert(message.end(), userId.begin(), userId.end());
    return message;
}

}  // namespace

bool SessionKey::empty() const {
    for (unsigned char c : publicKey) {
        if (c != 0) return false;
    }
    return true;
}

SessionKey MakeSessionKey() {
    EnsureSodium();
    SessionKey key;
    crypto_sign_keypair(key.publicKey.data(), key.secret.data());
    return key;
}

std::string SessionPublicKeyText(const SessionPublicKey& key) { return ToText(key.data(), key.size()); }

bool ParseSessionPublicKey(std::string_view text, SessionPublicKey* out) {
    // Decoded into a local first, so a refused text leaves `out` as it was.
    SessionPublicKey parsed{};
    if (!FromText(text, parsed.data(), parsed.size())) return false;
    *out = parsed;
    return true;
}

std::string MakeChallenge() {
    EnsureSodium();
    std::array<unsigned char, 32> nonce{};
    randombytes_buf(nonce.data(), nonce.size());
    return ToText(nonce.data(), nonce.size());
}

std::string ProveSession(const SessionKey& key, std::string_view challenge, std::string_view userId) {
    if (key.empty()) return {};
    EnsureSodium();
    const std::vector<unsigned char> message = SignedMessage(challenge, userId);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), key.secret.data());
    return ToText(signature.data(), signature.size());
}

bool CheckSessionProof(const SessionPublicKey& key, std::string_view challenge, std::string_view userId,
                       std::string_view proof) {
    // A proof over an empty challenge would be tied to no connection, so it fails whatever the
    // signature.
    if (challenge.empty()) return false;
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (!FromText(proof, signature.data(), signature.size())) return false;
    EnsureSodium();
    const std::vector<unsigned char> message = SignedMessage(challenge, userId);
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

}  // namespace mimicry::net
