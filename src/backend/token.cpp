/*
 * Issues and checks signed multiplayer tokens and keeps the signing key on disk. SignToken packs
 * the claims into bytes, signs them behind a context string and joins two base64url parts;
 * VerifyToken takes these apart again and reads the claims only once the signature holds, and
 * CheckMultiplayerLogin then compares the player id. LoadOrCreateSigningKey reads or creates the
 * secret file and rewrites the public one, which LoadPublicKey reads back for the checking side.
 * The functions share no state in memory, only those files.
 */
#include "backend/token.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace mimicry::backend {
namespace {

constexpr std::string_view kPrefix = "mt2.";
constexpr std::string_view kOutdatedPrefix = "mt1.";
constexpr unsigned char kClaimsVersion = 2;
// Domain separation: a signature over anything else of ours (the first form's included) never
// passes as a token.
constexpr std::string_view kContext = "mimicry multiplayer token v2";
// Byte layout of the claims: version at 0, expiry at 1 to 8, session key from 9, and with its 32
// bytes the player id from 41 to the end. SignToken appends in this order and VerifyToken reads by
// these offsets, so both must change together.
constexpr std::size_t kExpiryAt = 1;
constexpr std::size_t kSessionKeyAt = kExpiryAt + 8;
constexpr std::size_t kClaimsFixed = kSessionKeyAt + std::tuple_size_v<net::SessionPublicKey>;

void EnsureSodium() {
    // sodium_init is idempotent and thread-safe; -1 means no usable random source.
    if (sodium_init() < 0) std::abort();
}

std::string Base64Url(const unsigned char* data, std::size_t size) {
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string out(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, variant);
    // The encoded length counts a closing NUL, which must not end up inside the token: 3 bytes
    // give a length of 5, trimmed here to 4 characters.
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool FromBase64Url(std::string_view text, std::vector<unsigned char>* out) {
    out->clear();
    // Empty text decodes to no bytes and counts as success; VerifyToken's size checks refuse it
    // afterwards.
    if (text.empty()) return true;
    // Four characters hold at most three bytes, so the text's own length is always room enough.
    out->assign(text.size(), 0);
    std::size_t size = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out->data(), out->size(), text.data(), text.size(), nullptr, &size, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return false;
    }
    // Because end is passed, the decoder stops at the first character outside the alphabet and
    // still reports success. Without this test, a token with extra text behind it would be
    // accepted.
    if (end != text.data() + text.size()) return false;
    out->resize(size);
    return true;
}

// Signing and verifying both build their message here, so a change to these bytes invalidates
// every token already issued.
std::vector<unsigned char> SignedMessage(const std::vector<unsigned char>& claims) {
    std::vector<unsigned char> message(kContext.begin(), kContext.end());
    message.push_back(0);
    message.insert(message.end(), claims.begin(), claims.end());
    return message;
}

std::string ErrnoText(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// write may take fewer bytes than asked, so the loop carries on from where it stopped, and an
// interrupted call is simply tried again.
bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Reads the secret key file, checking its kind, mode and size before trusting it.
bool ReadSecret(const std::filesystem::path& path, SigningKey* key, std::string* error) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText("cannot open", path);
        return false;
    }
    struct stat st {};
    // The checks look at the open descriptor, so the file examined is the one read below even if
    // the path is replaced meanwhile. Mode 0640 shares a bit with 077 and is refused; 0600 and
    // 0400 pass.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        *error = ErrnoText("cannot stat", path);
    } else if (!S_ISREG(st.st_mode)) {
        *error = path.string() + " is not a regular file";
        ok = false;
    } else if ((st.st_mode & 077) != 0) {
        *error = path.string() + " may be read by others; make it owner-only (chmod 600)";
        ok = false;
    } else if (st.st_size != off_t(key->secret.size())) {
        *error = path.string() + " does not hold one signing key";
        ok = false;
    }
    if (ok) {
        std::size_t got = 0;
        while (got < key->secret.size()) {
            const ssize_t n = ::read(fd, key->secret.data() + got, key->secret.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // End of file and a real error both stop the loop; the count below then shows that the
            // key is incomplete.
            if (n <= 0) break;
            got += std::size_t(n);
        }
        if (got != key->secret.size()) {
            *error = ErrnoText("cannot read", path);
            ok = false;
        }
    }
    ::close(fd);
    if (!ok) return false;

    // The public half stored in the secret must be the one its seed derives.
    unsigned char seed[crypto_sign_SEEDBYTES];
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // The first half of the secret is the seed. Deriving the pair from it again and comparing all
    // 64 bytes finds damage in either half. On failure *key already holds bytes of the refused
    // file, so callers must not use it.
    crypto_sign_ed25519_sk_to_seed(seed, key->secret.data());
    crypto_sign_seed_keypair(pk, sk, seed);
    const bool consistent = sodium_memcmp(sk, key->secret.data(), sizeof sk) == 0;
    std::memcpy(key->publicKey.data(), pk, sizeof pk);
    // A plain memset on locals about to go out of scope may be optimised away; sodium_memzero is
    // not.
    sodium_memzero(seed, sizeof seed);
    sodium_memzero(sk, sizeof sk);
    if (!consistent) {
        *error = path.string() + " is damaged (its halves do not match)";
        return false;
    }
    return true;
}

// Writes a fresh key without ever leaving a partial or world-readable file under the final name:
// temporary file with 0600, fsync, then link (which fails if another process won the race).
bool CreateSecret(const std::filesystem::path& path, SigningKey* key, std::string* error, bool* lostRace) {
    *key = GenerateSigningKey();
    std::filesystem::path temp = path;
    // The process id keeps two processes off each other's temporary file. The unlink clears a
    // leftover from an earlier process with the same id, on which O_EXCL would fail.
    temp += ".tmp" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = ErrnoText("cannot create", temp);
        return false;
    }
    const bool written = WriteAll(fd, key->secret.data(), key->secret.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        *error = ErrnoText("cannot write", temp);
        ::unlink(temp.c_str());
        return false;
    }
    // rename would silently replace a key another process has just stored, and tokens signed with
    // that key would stop verifying.
    if (::link(temp.c_str(), path.c_str()) != 0) {
        // unlink may change errno, which ErrnoText reads, so link's error is saved here and put
        // back before the message is built.
        const int err = errno;
        ::unlink(temp.c_str());
        if (err == EEXIST) {
            *lostRace = true;
            // No error text is set on this path: the caller decides whether to read the other key
            // or give up.
            return false;
        }
        errno = err;
        *error = ErrnoText("cannot create", path);
        return false;
    }
    ::unlink(temp.c_str());
    return true;
}

bool WritePublic(const std::filesystem::path& path, const std::array<unsigned char, 32>& publicKey,
                 std::string* error) {
    // Unlike the secret, this file can be derived again at any time, so rename may replace an old
    // one. A reader sees either the old text or the new, never half of it.
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    // Anyone may read the public half, only we may change it: 0644 whatever the umask says.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = ErrnoText("cannot create", temp);
        return false;
    }
    const std::string text = PublicKeyHex(publicKey) + "\n";
    // A umask of 077 would turn the 0644 given to open into 0600; fchmod puts the missing read
    // bits back.
    const bool written = ::fchmod(fd, 0644) == 0 &&
                         WriteAll(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        *error = ErrnoText("cannot write", temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        *error = ErrnoText("cannot write", path);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Each text must stay non-empty: CheckMultiplayerLogin returns it as the reason for a refusal, and
// there an empty string means accepted.
const char* TokenCheckName(TokenCheck check) {
    switch (check) {
        case TokenCheck::Valid:
            return "valid";
        case TokenCheck::Malformed:
            return "malformed";
        case TokenCheck::Outdated:
            return "outdated token (log in again)";
        case TokenCheck::BadSignature:
            return "bad signature";
        case TokenCheck::Expired:
            return "expired";
    }
    return "?";
}

SigningKey GenerateSigningKey() {
    EnsureSodium();
    SigningKey key;
    crypto_sign_keypair(key.publicKey.data(), key.secret.data());
    return key;
}

std::string SignToken(const SigningKey& key, const TokenClaims& claims) {
    // With NDEBUG the assert is gone; an empty or overlong id then gives a token that VerifyToken
    // refuses as malformed.
    assert(!claims.playerId.empty() && claims.playerId.size() <= kMaxTokenPlayerId);
    EnsureSodium();
    std::vector<unsigned char> body;
    body.reserve(kClaimsFixed + claims.playerId.size());
    body.push_back(kClaimsVersion);
    const auto expiry = static_cast<unsigned long long>(claims.expiresAtUnix);
    // Highest byte first: an expiry of 258 becomes six zero bytes, then 1 and 2.
    for (int shift = 56; shift >= 0; shift -= 8) body.push_back(static_cast<unsigned char>(expiry >> shift));
    body.insert(body.end(), claims.sessionKey.begin(), claims.sessionKey.end());
    // The id comes last and so needs no length field: it is whatever follows the fixed part.
    body.insert(body.end(), claims.playerId.begin(), claims.playerId.end());

    const std::vector<unsigned char> message = SignedMessage(body);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), key.secret.data());
    return std::string(kPrefix) + Base64Url(body.data(), body.size()) + "." +
           Base64Url(signature.data(), signature.size());
}

TokenCheck VerifyToken(const std::array<unsigned char, 32>& publicKey, std::string_view token,
                       long long nowUnix, TokenClaims* out) {
    // The longest token SignToken makes has 4 + 226 + 1 + 86 = 317 characters, so this limit
    // refuses none of them while it bounds the decoding work.
    if (token.size() > kMaxTokenLength) return TokenCheck::Malformed;
    // Must come before the general prefix test, which would report an old token as malformed.
    // Nothing behind the prefix is looked at.
    if (token.starts_with(kOutdatedPrefix)) return TokenCheck::Outdated;
    if (!token.starts_with(kPrefix)) return TokenCheck::Malformed;
    token.remove_prefix(kPrefix.size());
    // The prefix has a dot of its own and is therefore removed first. Base64url has none, so a
    // second dot falls into the signature part and fails to decode.
    const std::size_t dot = token.find('.');
    if (dot == std::string_view::npos) return TokenCheck::Malformed;
    std::vector<unsigned char> body;
    std::vector<unsigned char> signature;
    if (!FromBase64Url(token.substr(0, dot), &body) || !FromBase64Url(token.substr(dot + 1), &signature)) {
        return TokenCheck::Malformed;
    }
    // With a fixed part of 41 bytes, bodies of 42 to 169 pass, so the id has at least one byte and
    // body[0] exists when it is read. The signature size must be right because the verify call
    // below reads a fixed number of bytes.
    if (signature.size() != crypto_sign_BYTES || body.size() <= kClaimsFixed ||
        body.size() > kClaimsFixed + kMaxTokenPlayerId || body[0] != kClaimsVersion) {
        return TokenCheck::Malformed;
    }
    EnsureSodium();
    const std::vector<unsigned char> message = SignedMessage(body);
    if (crypto_sign_verify_detached(signature.data(), message.data(), message.size(), publicKey.data()) !=
        0) {
        return TokenCheck::BadSignature;
    }
    // The expiry is judged only after the signature, so a forged token that is also too old
    // reports BadSignature. Bytes 1 and 2 at the end give (1 << 8) | 2 = 258.
    unsigned long long expiry = 0;
    for (std::size_t i = kExpiryAt; i < kSessionKeyAt; ++i) expiry = (expiry << 8) | body[i];
    const auto expiresAt = static_cast<long long>(expiry);
    // The expiry second itself is already too late: a token that expires at 1000 is refused at
    // 1000 and accepted at 999.
    if (nowUnix >= expiresAt) return TokenCheck::Expired;
    if (out != nullptr) {
        out->playerId.assign(body.begin() + kClaimsFixed, body.end());
        out->expiresAtUnix = expiresAt;
        std::copy(body.begin() + kSessionKeyAt, body.begin() + kClaimsFixed, out->sessionKey.begin());
    }
    return TokenCheck::Valid;
}

std::string CheckMultiplayerLogin(const std::array<unsigned char, 32>& publicKey, std::string_view userId,
                                  std::string_view token, long long nowUnix, net::SessionPublicKey* sessionKey) {
    TokenClaims claims;
    const TokenCheck check = VerifyToken(publicKey, token, nowUnix, &claims);
    if (check != TokenCheck::Valid) return TokenCheckName(check);
    // An exact byte comparison, so a difference in letter case refuses the login. *sessionKey is
    // written only after this test and stays untouched on every refusal.
    if (claims.playerId != userId) return "token was issued to another player";
    *sessionKey = claims.sessionKey;
    return {};
}

bool LoadOrCreateSigningKey(const std::string& dataDir, SigningKey* key, std::string* error) {
    EnsureSodium();
    std::string ignored;
    // The helpers write to *error without testing it, so a null pointer is redirected to a local
    // string.
    if (error == nullptr) error = &ignored;
    if (dataDir.empty()) {
        *error = "no data directory given";
        return false;
    }
    const std::filesystem::path dir(dataDir);
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            *error = "cannot create " + dir.string() + ": " + ec.message();
            return false;
        }
        // Only a folder made just now gets this mode; one that already existed keeps its own and
        // is merely checked below.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    }
    // Whoever may write the folder may swap the database, plant its journal or replace the
    // public key the room service trusts.
    struct stat dirStat {};
    if (::stat(dir.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) {
        *error = dir.string() + " is no folder";
        return false;
    }
    if ((dirStat.st_mode & S_IWOTH) != 0) {
        *error = dir.string() + " is writable by every user: make it the service's own (chmod 700)";
        return false;
    }
    const std::filesystem::path secretPath = dir / "token_signing.key";
    // The first round reads an existing key or creates one. If another process gets there first,
    // the second round finds that file and reads it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // symlink_status does not follow links, so even a dangling link counts as present and goes
        // to ReadSecret, which refuses it.
        if (std::filesystem::exists(std::filesystem::symlink_status(secretPath, ec))) {
            if (!ReadSecret(secretPath, key, error)) return false;
            break;
        }
        bool lostRace = false;
        if (CreateSecret(secretPath, key, error, &lostRace)) break;
        // A second lost race means the file came and went between the check and the link.
        // CreateSecret left no reason for that, so one is set here.
        if (!lostRace || attempt == 1) {
            if (lostRace) *error = "cannot create " + secretPath.string();
            return false;
        }
        // Another process made the key at the same moment: read theirs.
    }
    // Both ways out of the loop have filled publicKey. If this write fails the whole call fails,
    // but the secret stays on disk and the next start reads it.
    return WritePublic(dir / "token_signing.pub", key->publicKey, error);
}

bool LoadPublicKey(const std::string& path, std::array<unsigned char, 32>* key, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    // At most 256 bytes are read, however large the file is: enough for 64 digits and some white
    // space. A shorter file sets the stream's fail state, which is expected; gcount tells how much
    // arrived.
    std::string text(256, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // Blank text has no first position, so this is tested before the substring is computed from
    // it.
    if (first == std::string::npos ||
        !ParsePublicKeyHex(std::string_view(text).substr(first, last - first + 1), key)) {
        *error = path + " does not hold a public key (64 hex digits)";
        return false;
    }
    return true;
}

std::string PublicKeyHex(const std::array<unsigned char, 32>& key) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char c : key) {
        // High half first: 0xa7 gives 'a', then '7'.
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool ParsePublicKeyHex(std::string_view text, std::array<unsigned char, 32>* key) {
    if (text.size() != 64) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Parsed into a local array, so *key keeps its old value when a later digit is bad. The pair
    // "a7" gives 10 * 16 + 7 = 167.
    std::array<unsigned char, 32> parsed{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = nibble(text[2 * i]);
        const int lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        parsed[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    *key = parsed;
    return true;
}

}  // namespace mimicry::backend
