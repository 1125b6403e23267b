/*
 * Walks text one UTF-8 code point at a time to judge it, and turns arbitrary bytes into printable
 * ASCII for logs. IsValidUtf8 and IsPresentableName share NextCodePoint, which moves the index
 * only on success, so both give up at the first bad sequence; empty text passes both. EscapeForLog
 * works on bytes instead, so it also takes text that either check refuses.
 */
#include "net/text.h"

#include <cstdint>

namespace mimicry::net {
namespace {

// Decodes one code point at `i`; false on a malformed sequence.
bool NextCodePoint(std::string_view text, std::size_t& i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length = 0;
    char32_t cp = 0, min = 0;
    if (lead < 0x80) {
        out = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return false;
    }
    // Must come before the loop, which reads the continuation bytes without a bounds check of its
    // own.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t c = byte(i + k);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    // `min` is the smallest code point that needs this many bytes, which catches overlong forms:
    // C0 AF decodes to 0x2F, below 0x80, and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out = cp;
    i += length;
    return true;
}

bool IsHiddenOrReordering(char32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) ||  // embeddings and overrides
           (cp >= 0x2066 && cp <= 0x2069) ||  // isolates
           cp == 0x200E || cp == 0x200F || cp == 0x061C ||  // directional marks
           cp == 0x200B || cp == 0x2060 || cp == 0xFEFF;  // zero-width space, word joiner, BOM
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!NextCodePoint(text, i, cp)) return false;
    }
    return true;
}

bool IsPresentableName(std::string_view text) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!NextCodePoint(text, i, cp)) return false;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || IsHiddenOrReordering(cp)) return false;
    }
    return true;
}

std::string EscapeForLog(std::string_view text, std::size_t maxBytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    const std::size_t n = text.size() < maxBytes ? text.size() : maxBytes;
    out.reserve(n + 8);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        // The backslash is escaped too, so a literal "\x0a" in the input cannot be mistaken for an
        // escaped newline.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    // The limit counts input bytes; escaped output can be four times as long, plus the dots.
    if (text.size() > maxBytes) out += "...";
    return out;
}

}  // namespace mimicry::net
