/*
 * Turns a placement ticket into signed text and back, and loads the key that both directions use.
 * SignTicket writes a version byte, a kind byte, eight bytes of expiry and three length-prefixed
 * strings, appends an HMAC-SHA256 over them and encodes the whole as base64. VerifyTicket undoes
 * this in a fixed order: decode, MAC, fields, expiry. No field is read before the MAC matches, and
 * a change of layout has to be made in both functions.
 */
#include "net/ticket.h"

#include <sodium.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace mimicry::net {
namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kMacBytes = crypto_auth_hmacsha256_BYTES;

// The length travels in one byte, hence the cut: a 300-byte name is stored as its first 255 bytes
// and no longer equals the original when compared.
void PutString(std::vector<unsigned char>& out, std::string_view s) {
    const std::size_t n = std::min<std::size_t>(s.size(), 255);
    out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// `end` is where the MAC begins, so a length byte cannot make a string reach into it. On success
// `at` stands just past the string, ready for the next call.
bool TakeString(const std::vector<unsigned char>& in, std::size_t& at, std::size_t end, std::string& s) {
    if (at >= end) return false;
    const std::size_t n = in[at++];
    if (end - at < n) return false;
    s.assign(reinterpret_cast<const char*>(in.data() + at), n);
    at += n;
    return true;
}

void Mac(const TicketKey& key, const unsigned char* data, std::size_t size, unsigned char* out) {
    crypto_auth_hmacsha256(out, data, size, key.data());
}

}  // namespace

std::string SignTicket(const TicketKey& key, const Ticket& t) {
    std::vector<unsigned char> bytes;
    bytes.push_back(kVersion);
    bytes.push_back(static_cast<unsigned char>(t.kind));
    const auto expires = static_cast<std::uint64_t>(t.expiresMs);
    // Low byte first whatever the machine's byte order: 0x0102 is written as 02 01 and six zeros.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(expires >> (8 * i)));
    PutString(bytes, t.userId);
    PutString(bytes, t.room);
    PutString(bytes, t.server);
    const std::size_t body = bytes.size();
    // Grow before taking pointers: the resize may move the buffer, and Mac reads the body and
    // writes its result in the same one.
    bytes.resize(body + kMacBytes);
    Mac(key, bytes.data(), body, bytes.data() + body);
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(text.find('\0'));
    return text;
}

const char* TicketCheckName(TicketCheck check) {
    switch (check) {
        case TicketCheck::Valid: return "valid";
        case TicketCheck::Malformed: return "malformed ticket";
        case TicketCheck::BadSignature: return "ticket not signed by this fleet";
        case TicketCheck::Expired: return "ticket expired";
    }
    return "?";
}

TicketCheck VerifyTicket(const TicketKey& key, std::string_view text, std::int64_t nowMs, Ticket* out) {
    if (text.empty() || text.size() > 1024) return TicketCheck::Malformed;
    std::vector<unsigned char> bytes(text.size());
    std::size_t size = 0;
    // Base64 shrinks when decoded, so a buffer as long as the text is enough. With no end pointer
    // given, sodium fails on trailing characters it cannot decode.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return TicketCheck::Malformed;
    }
    bytes.resize(size);
    // The smallest ticket has three empty strings: 2 + 8 + 3 + 32 = 45 bytes. The check also keeps
    // the subtraction below from wrapping.
    if (size < 2 + 8 + 3 + kMacBytes) return TicketCheck::Malformed;
    const std::size_t body = size - kMacBytes;
    unsigned char mac[kMacBytes];
    Mac(key, bytes.data(), body, mac);
    // Compares in constant time, so the timing does not tell how many leading bytes matched.
    if (sodium_memcmp(mac, bytes.data() + body, kMacBytes) != 0) return TicketCheck::BadSignature;
    // Signed by us: the layout is ours, but read it as carefully as any other input.
    if (bytes[0] != kVersion || bytes[1] > 1) return TicketCheck::Malformed;
    Ticket t;
    t.kind = static_cast<TicketKind>(bytes[1]);
    std::uint64_t expires = 0;
    for (int i = 0; i < 8; ++i) expires |= static_cast<std::uint64_t>(bytes[2 + i]) << (8 * i);
    t.expiresMs = static_cast<std::int64_t>(expires);
    // The strings start after the two header bytes and the eight of expiry. They must end exactly
    // at `body`; leftover bytes make the ticket malformed.
    std::size_t at = 10;
    if (!TakeString(bytes, at, body, t.userId) || !TakeString(bytes, at, body, t.room) ||
        !TakeString(bytes, at, body, t.server) || at != body) {
        return TicketCheck::Malformed;
    }
    // A ticket expiring at exactly `nowMs` is already expired. `out` is written only for a valid
    // one.
    if (t.expiresMs <= nowMs) return TicketCheck::Expired;
    if (out != nullptr) *out = std::move(t);
    return TicketCheck::Valid;
}

// Whitespace is dropped wherever it stands, even between digits. Decoding goes straight into
// `key`, which must not be null and must not be used after a false return, as it may be partly
// overwritten. `error` may be null.
bool LoadTicketKey(const std::string& path, TicketKey* key, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string hex;
    for (char c : text.str()) {
        if (!std::isspace(static_cast<unsigned char>(c))) hex.push_back(c);
    }
    std::size_t size = 0;
    if (hex.size() != 64 ||
        sodium_hex2bin(key->data(), key->size(), hex.data(), hex.size(), nullptr, &size, nullptr) != 0 || size != 32) {
        if (error != nullptr) *error = path + " must hold 64 hex digits (32 bytes)";
        return false;
    }
    return true;
}

}  // namespace mimicry::net
