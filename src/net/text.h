// Checks and escapes for text that arrives from the network: every string on the wire is
// outside input, and some of it (nicknames, room names, reasons) reaches logs and screens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mimicry::net {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Text fit to show as a name: valid UTF-8 without control characters (C0, DEL, C1) and without
// the marks that reorder or hide text (bidi embeddings, overrides and isolates, directional
// marks, zero-width joiners aside) that would make one name pass for another.
bool IsPresentableName(std::string_view text);

// One log-safe token: printable ASCII kept, everything else (newlines, escapes, bytes of
// multi-byte characters, invalid bytes) as \xNN, cut to `maxBytes` input bytes with "..." after.
// A value logged this way can never start a line of its own or recolour a terminal.
std::string EscapeForLog(std::string_view text, std::size_t maxBytes = 64);

}  // namespace mimicry::net
