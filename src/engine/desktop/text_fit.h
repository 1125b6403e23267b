// How large a widget's text may be drawn so it reads whole in its box: a word is never cut in
// two and a field's hint is never cut off; such texts shrink instead, down to 60 %.
#pragma once

#include <string_view>

#include <imgui.h>

namespace mimicry::desktop {

inline constexpr float kSmallestTextShare = 0.6f;

// Width of the text's widest word at `size`. Only words of scripts written with spaces count:
// Chinese wraps between any two characters, so a whole sentence is no "word" to keep whole.
float WidestWord(const ImFont& font, float size, std::string_view text);

// The size to draw `text` at in a box `width` wide: when wrapping, its widest word fits a line;
// otherwise the whole text fits. Never below kSmallestTextShare of `size`.
float FitTextSize(const ImFont& font, float size, std::string_view text, float width, bool wrap);

}  // namespace mimicry::desktop
