// The kinds of cosmetic item. HUNTER, HAT, FACE, TAUNT and PROP have content; SKIN and SPRAY
// have none; MISC exists only as unlock flags.
#pragma once

#include <optional>
#include <string_view>

namespace mimicry {

enum ITEMTYPE : int { HUNTER = 0, HAT = 1, FACE = 2, TAUNT = 3, SKIN = 4, SPRAY = 5, PROP = 6, MISC = 7, NUM_ITEMS = 8 };

// "HUNTER", "HAT", ... as the log lines name them.
std::string_view ItemTypeName(int type);

}  // namespace mimicry
