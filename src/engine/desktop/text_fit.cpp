/*
 * Measures words with ImGui's font metrics and shrinks a text size in proportion to its overflow.
 * FitTextSize asks WidestWord for the critical width when the text wraps, and measures the whole
 * string otherwise.
 */
#include "engine/desktop/text_fit.h"

#include <algorithm>
#include <cfloat>

namespace mimicry::desktop {

namespace {
bool IsGap(char c) { return c == ' ' || c == '\n'; }
}  // namespace

float WidestWord(const ImFont& font, float size, std::string_view text) {
    float widest = 0.f;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        while (p < end && IsGap(*p)) ++p;
        const char* e = p;
        bool spaced = true;
        for (; e < end && !IsGap(*e); ++e) {
            // Lead bytes from 0xE0 start the three- and four-byte characters: Chinese among them.
            if (static_cast<unsigned char>(*e) >= 0xE0) spaced = false;
        }
        if (spaced && e > p) widest = std::max(widest, font.CalcTextSizeA(size, FLT_MAX, 0.f, p, e).x);
        p = e;
    }
    return widest;
}

float FitTextSize(const ImFont& font, float size, std::string_view text, float width, bool wrap) {
    if (text.empty() || width <= 0.f) return size;
    const float needed = wrap ? WidestWord(font, size, text)
                              : font.CalcTextSizeA(size, FLT_MAX, 0.f, text.data(), text.data() + text.size()).x;
    if (needed <= width) return size;
    // Width grows linearly with size, so the ratio gives the fitting size: at size 40, 125 px
    // needed in 100 px gives 32, while 250 px would give 16 and stops at 24.
    return std::max(size * kSmallestTextShare, size * width / needed);
}

}  // namespace mimicry::desktop
