/*
 * Paints a world's user interface into ImGui's background draw list: world-space labels first,
 * then the canvases' object trees, the open dropdown list and last the fade overlays, so later
 * steps cover earlier ones. Layout rectangles come in canvas units and are multiplied by the
 * canvas scale factor to get pixels. Drawing text also records characters the fonts lack;
 * RebuildFontsIfNeeded turns the waiting ones into a new atlas, which has to happen between ImGui
 * frames. Images are loaded on first use and kept until the painter is destroyed, so the GL
 * context must outlive it.
 */
#include "engine/desktop/ui_painter.h"

#include "engine/desktop/text_fit.h"
#include "platform/ui_text_backdrop.h"

#include <algorithm>
#include <functional>
#include <cfloat>
#include <cmath>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#include <imgui_internal.h>

#include "platform/graphics.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace mimicry::desktop {
namespace {

constexpr float kPi = 3.14159265f;

// The extra alpha multiplies the colour's own: 0.8 drawn at 0.5 gives 0.4, or 102 of 255. This is
// how a group's fade reaches a single shape.
ImU32 Col(const Color& c, float alpha = 1.f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha, 0.f, 1.f)));
}
ImVec2 V(const glm::vec2& v) { return {v.x, v.y}; }

// The fonts ship with Debian (fonts-dejavu-core for Latin, Greek and Cyrillic, fonts-noto-cjk
// for Chinese; both installed by the README's commands); ImGui's own font stands in when DejaVu
// is missing.
const char* kFontDirs[] = {"/usr/share/fonts/truetype/dejavu"};
const char* kCjkDirs[] = {"/usr/share/fonts/opentype/noto"};
constexpr int kCjkSimplifiedFace = 2;  // "Noto Sans CJK SC" inside the collection

ImFont* LoadFont(const char* file, float px) {
    // Pairs of first and last character, closed by a zero. The array is static because ImGui keeps
    // only the pointer and reads it later, when the atlas is built.
    static const ImWchar kRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F, 0x20A0, 0x20CF,
                                      0x2190, 0x21FF, 0x25A0, 0x25FF, 0x2600, 0x26FF, 0};
    for (const char* dir : kFontDirs) {
        const std::string path = std::string(dir) + "/" + file;
        // Checked first because ImGui asserts when a font file cannot be opened. A missing file
        // ends in nullptr instead, which lets AddFonts choose a fallback.
        if (std::filesystem::exists(path)) {
            ImFontConfig cfg;
            cfg.OversampleH = 2;
            cfg.OversampleV = 1;
            return ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), px, &cfg, kRanges);
        }
    }
    return nullptr;
}

// Adds the Chinese characters of `ranges` to the font last added (one atlas entry per character
// the language tables use: the whole CJK block would not fit a texture at our size).
bool MergeCjk(const char* file, float px, const ImVector<ImWchar>& ranges) {
    for (const char* dir : kCjkDirs) {
        const std::string path = std::string(dir) + "/" + file;
        if (!std::filesystem::exists(path)) continue;
        ImFontConfig cfg;
        // In merge mode the glyphs go into the font added just before, so this call has to follow
        // directly after the LoadFont it extends.
        cfg.MergeMode = true;
        cfg.FontNo = kCjkSimplifiedFace;
        // No oversampling: with this many characters, each extra sample would multiply the atlas
        // space they take.
        cfg.OversampleH = 1;
        cfg.OversampleV = 1;
        ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), px, &cfg, ranges.Data);
        return true;
    }
    return false;
}

// Every character above the Latin and Cyrillic blocks that a language table uses, plus the CJK
// punctuation and full-width forms (player names and chat typed in Chinese reuse them).
ImVector<ImWchar> CjkRangesOfTables(const std::string& contentRoot, const std::set<unsigned>& more) {
    // The builder keeps one bit per character, so repeats across tables cost nothing. Characters
    // collected while drawing come in through `more`; without them a rebuild would drop the glyphs
    // it was started for.
    ImFontGlyphRangesBuilder builder;
    for (unsigned c : more) builder.AddChar(ImWchar(c));
    builder.AddRanges(std::array<ImWchar, 5>{0x3000, 0x30FF, 0xFF00, 0xFFEF, 0}.data());
    // With an error code, a missing Localization folder gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(contentRoot + "/Localization", ec)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file is scanned as plain UTF-8 rather than parsed as JSON, so keys count as well as
        // values, and only characters written out directly are found.
        for (const char* p = text.c_str(); *p != 0;) {
            unsigned int c = 0;
            const int n = ImTextCharFromUtf8(&c, p, nullptr);
            if (n <= 0) break;
            // The lower bound leaves other scripts to the DejaVu ranges; the upper one keeps the
            // value within 16 bits, the width of ImGui's default ImWchar.
            if (c >= 0x2E80 && c < 0x10000) builder.AddChar(ImWchar(c));
            p += n;
        }
    }
    ImVector<ImWchar> ranges;
    builder.BuildRanges(&ranges);
    return ranges;
}

// Remembers (and reports once) every character of `text` the font has no glyph for.
bool IsCjk(unsigned c) { return c >= 0x2E80 && c < 0x10000 && !(c >= 0xD800 && c < 0xE000); }

// A Chinese character without a glyph enters `added` and `pending` on first sight, which asks for
// a rebuild. If the new atlas still lacks it, the insert into `added` fails and it falls through
// to `missing`, where it is logged once. Without `added`, a character absent from the CJK font too
// would cause a rebuild again and again.
void NoteMissingGlyphs(ImFont* font, const std::string& text, GlyphNeeds* needs) {
    for (const char* p = text.c_str(); *p != 0;) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, nullptr);
        if (n <= 0) break;
        p += n;
        // Control characters such as the newline have no glyph to miss, and values above 0xFFFF
        // would be truncated by the cast to a 16-bit ImWchar.
        if (c < 0x20 || c > 0xFFFF || font->FindGlyphNoFallback(ImWchar(c)) != nullptr) continue;
        // A Chinese character the tables do not use (a name, a chat line) joins the atlas at the
        // next frame; anything else the fonts lack stays a box.
        if (needs->cjkFont && IsCjk(c)) {
            // Still waiting for the rebuild, so the lack of a glyph proves nothing yet and must
            // not be reported.
            if (needs->pending.contains(c)) continue;
            if (needs->added.insert(c).second) {
                needs->pending.insert(c);
                continue;
            }
        }
        if (needs->missing.insert(c).second) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", c);
            LogLine(LogLevel::Warning, "desktop", std::string("no glyph for ") + hex + " in \"" + text + "\"");
        }
    }
}

// Text inside a rectangle (pixels), wrapped and aligned line by line.
void DrawTextIn(ImDrawList* dl, ImFont* font, float size, const UIRect& r, const std::string& text, TextAlign align,
                bool wrap, ImU32 col, bool shadow, float alpha, GlyphNeeds* needs, ImU32 backdrop = 0) {
    if (text.empty() || size < 2.f) return;
    NoteMissingGlyphs(font, text, needs);
    const float width = std::max(1.f, r.size().x);
    // A word longer than the line (a German badge, a long Russian word) would be cut in two.
    if (wrap) size = FitTextSize(*font, size, text, width, true);
    // ImGui's wrapping wants a factor relative to the size the font was loaded at: drawing a 48 px
    // font at 24 px gives 0.5.
    const float scale = size / font->FontSize;
    // Lines are pointer pairs into `text`, not copies, with the end one past the last character.
    // Lines are collected before drawing because vertical alignment and the plate need the whole
    // block's height.
    std::vector<std::pair<const char*, const char*>> lines;
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
        const char* nl = std::find(s, end, '\n');
        const char* p = s;
        while (p < nl) {
            const char* brk = wrap ? font->CalcWordWrapPositionA(scale, p, nl, width) : nl;
            // When not even one character fits, something is taken anyway; otherwise `p` would
            // stay put and the loop would never end.
            if (brk == p) brk = p + 1;
            const char* e = brk;
            while (e > p && e[-1] == ' ') --e;
            lines.push_back({p, e});
            p = brk;
            while (p < nl && *p == ' ') ++p;
        }
        // A blank line keeps its height: "a\n\nb" gives three lines. A newline at the very end
        // adds none, because the outer loop stops there.
        if (nl == s) lines.push_back({s, s});
        s = nl < end ? nl + 1 : end;
    }
    const float lineH = size * 1.12f;
    const float blockH = lineH * float(lines.size());
    // The alignment value is read as a cell in a grid of three columns and rows: 5 gives column 2
    // (right) and row 1 (middle). Reordering TextAlign would therefore move texts.
    const int h = int(align) % 3;
    const int v = int(align) / 3;
    // Centred example: two lines at size 20 make a block of 44.8 px, so in a rectangle from y 100
    // to 200 the first line starts at 127.6. A block taller than its rectangle sticks out rather
    // than being cut.
    float y = v == 0 ? r.min.y : v == 1 ? (r.min.y + r.max.y - blockH) * 0.5f : r.max.y - blockH;
    // Only the alpha bits decide, so the default of 0 and a fully faded plate both skip the
    // measuring and drawing.
    if ((backdrop >> IM_COL32_A_SHIFT) != 0) {
        // A plate just around the lines, for a message over a busy scene.
        float widest = 0.f;
        for (const auto& [b, e] : lines) widest = std::max(widest, font->CalcTextSizeA(size, FLT_MAX, 0.f, b, e).x);
        const float x0 = h == 0 ? r.min.x : h == 1 ? (r.min.x + r.max.x - widest) * 0.5f : r.max.x - widest;
        const float padX = size * 0.5f, padY = size * 0.18f;
        dl->AddRectFilled(ImVec2(x0 - padX, y - padY), ImVec2(x0 + widest + padX, y + blockH + padY), backdrop,
                          (blockH + 2.f * padY) * 0.3f);
    }
    const ImU32 shadowCol = IM_COL32(20, 24, 40, int(90 * std::clamp(alpha, 0.f, 1.f)));
    for (const auto& [b, e] : lines) {
        const float w = font->CalcTextSizeA(size, FLT_MAX, 0.f, b, e).x;
        const float x = h == 0 ? r.min.x : h == 1 ? (r.min.x + r.max.x - w) * 0.5f : r.max.x - w;
        if (shadow) dl->AddText(font, size, ImVec2(x + size * 0.05f, y + size * 0.07f), shadowCol, b, e);
        dl->AddText(font, size, ImVec2(x, y), col, b, e);
        y += lineH;
    }
}

// The plate a TextBackdrop asks for behind its object's text, 0 for none.
ImU32 BackdropOf(const GameObject& o, float alpha) {
    const TextBackdrop* b = o.GetComponent<TextBackdrop>();
    return b != nullptr && b->enabled() && b->color.a > 0.f ? Col(b->color, alpha) : 0u;
}

// Screen y grows downwards, so with `d` at 1 the flat side is on top and the tip points down; -1
// mirrors it.
void Chevron(ImDrawList* dl, const glm::vec2& c, float s, ImU32 col, bool up) {
    const float d = up ? -1.f : 1.f;
    dl->AddTriangleFilled(ImVec2(c.x - s, c.y - s * 0.5f * d), ImVec2(c.x + s, c.y - s * 0.5f * d),
                          ImVec2(c.x, c.y + s * 0.5f * d), col);
}

}  // namespace

// Fonts are added right away, so an ImGui context must already exist.
UiPainter::UiPainter(const std::string& contentRoot) : contentRoot_(contentRoot) { AddFonts(); }

void UiPainter::AddFonts() {
    ImGuiIO& io = ImGui::GetIO();
    // The atlas reads the ranges when it is built, after this: they live as long as the painter.
    cjkRanges_ = CjkRangesOfTables(contentRoot_, needs_.added);
    // Load and merge go in pairs: merging attaches to the last font added, so loading both weights
    // first would put all Chinese glyphs into the bold one. If a weight failed to load there is
    // nothing to attach to, hence the null checks.
    regular_ = LoadFont("DejaVuSans.ttf", 48.f);
    if (regular_ != nullptr) needs_.cjkFont = MergeCjk("NotoSansCJK-Regular.ttc", 48.f, cjkRanges_);
    bold_ = LoadFont("DejaVuSans-Bold.ttf", 48.f);
    if (bold_ != nullptr) MergeCjk("NotoSansCJK-Bold.ttc", 48.f, cjkRanges_);
    if (regular_ != nullptr && !needs_.cjkFont && !warnedCjk_) {
        LogLine(LogLevel::Warning, "desktop", "Noto CJK font missing (fonts-noto-cjk); Chinese texts show as boxes");
        warnedCjk_ = true;
    }
    if (regular_ == nullptr) {
        LogLine(LogLevel::Warning, "desktop", "DejaVu font missing (fonts-dejavu-core); using the built-in font");
        regular_ = io.Fonts->AddFontDefault();
    }
    // From here on neither font pointer is null, which the drawing code relies on without
    // checking.
    if (bold_ == nullptr) bold_ = regular_;
}

// Call it outside an ImGui frame, since the atlas is locked during one. Emptying `pending` loses
// nothing: the same characters stay in `added`, from which AddFonts computes the new ranges.
// Clearing the atlas destroys the old ImFont objects, so font pointers held elsewhere become
// stale. True tells the caller that a font texture made from the earlier atlas no longer matches.
bool UiPainter::RebuildFontsIfNeeded() {
    if (needs_.pending.empty()) return false;
    needs_.pending.clear();
    ImGui::GetIO().Fonts->Clear();
    AddFonts();
    return true;
}

UiPainter::~UiPainter() {
    for (auto& [p, t] : textures_) {
        // An id of 0 marks an image that failed to load and owns no GL texture.
        if (t.id != 0) glDeleteTextures(1, &t.id);
    }
}

// Failures are cached as well, with id 0, so a missing file is tried and logged once instead of on
// each frame. The caller gets nullptr for it and draws a plain shape. Cached images are not read
// again, so a file changed on disk keeps its old look.
const UiPainter::Tex* UiPainter::Texture(World& world, const std::string& path) {
    auto it = textures_.find(path);
    if (it == textures_.end()) {
        Tex t;
        std::string file = world.content().FullPath(path);
        if (!file.ends_with(".png")) file += ".png";
        int w = 0, h = 0, n = 0;
        // Asking for four channels expands grey or RGB files to RGBA, so the upload format fits
        // whatever the file holds, and rows meet GL's default four-byte alignment.
        if (unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 4)) {
            glGenTextures(1, &t.id);
            glBindTexture(GL_TEXTURE_2D, t.id);
            // No mipmaps are uploaded, and GL's default minifying filter expects them; without
            // this line the texture would be incomplete and not sample properly.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Clamping keeps linear filtering from mixing in pixels of the opposite edge at the
            // border.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
            stbi_image_free(px);
            t.size = {float(w), float(h)};
        } else {
            LogLine(LogLevel::Warning, "desktop", "image missing or unreadable, drawing a plain shape: " + path);
        }
        it = textures_.emplace(path, t).first;
    }
    return it->second.id != 0 ? &it->second : nullptr;
}

void UiPainter::Draw(World& world, glm::ivec2 screen) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    DrawLabels(world, dl, screen);
    UISystem* ui = world.TryGetSubsystem<UISystem>();
    if (ui != nullptr) {
        // Each canvas starts at full opacity with its own scale; a canvas later in the list covers
        // the ones before it.
        for (Canvas* c : ui->canvases()) DrawTree(world, c->gameObject(), dl, c->scaleFactor(), 1.f);
        DrawDropdownList(world, dl);
    }
    for (FadeOverlay* f : world.FindObjectsOfType<FadeOverlay>()) {
        if (!f->isActiveAndEnabled() || f->opacity <= 0.001f) continue;
        dl->AddRectFilled(ImVec2(0, 0), ImVec2(float(screen.x), float(screen.y)), Col(f->color, f->opacity));
    }
}

void UiPainter::DrawLabels(World& world, ImDrawList* dl, glm::ivec2 screen) {
    Camera* cam = Camera::main(world);
    if (cam == nullptr) return;
    // Pixels covered by one world unit at distance 1. With a 720 px high screen and a 60 degree
    // field of view this is about 623.5, so a label 0.5 high at depth 10 comes out at about 31 px.
    const float focal = float(screen.y) / (2.f * std::tan(glm::radians(cam->fieldOfView) * 0.5f));
    struct Item {
        TextLabel* label;
        glm::vec3 at;
    };
    std::vector<Item> items;
    for (TextLabel* l : world.FindObjectsOfType<TextLabel>()) {
        if (!l->isActiveAndEnabled() || l->text.empty()) continue;
        const glm::vec3 at = cam->WorldToScreenPoint(l->transform().position() + l->offset);
        // `at.z` is the depth in front of the camera. Points behind it would otherwise project to
        // a mirrored place, and the size below divides by this depth.
        if (at.z <= cam->nearClipPlane) continue;
        items.push_back({l, at});
    }
    // Texts the HUD shows right now: a label under one of them fades away so the message reads.
    std::vector<UIRect> hud;
    if (UISystem* ui = world.TryGetSubsystem<UISystem>()) {
        for (Canvas* c : ui->canvases()) {
            const float k = c->scaleFactor();
            // A std::function because the lambda has to call itself for the children. An inactive
            // object ends the walk for its whole subtree, as in DrawTree.
            std::function<void(GameObject&)> walk = [&](GameObject& o) {
                if (!o.activeSelf()) return;
                const Text* t = o.GetComponent<Text>();
                const RectTransform* rt = o.GetComponent<RectTransform>();
                // Text scaled down to 0.3 or less, such as a panel still growing into view, does
                // not fade labels yet.
                if (t != nullptr && t->enabled() && !t->text.empty() && rt != nullptr && rt->drawScale() > 0.3f) {
                    hud.push_back({rt->screenRect().min * k, rt->screenRect().max * k});
                }
                for (Transform* child : o.transform().children()) walk(child->gameObject());
            };
            walk(c->gameObject());
        }
    }
    struct Placed {
        const Item* item;
        float px;
        ImVec2 pos, size;
        float alpha;
    };
    // Near labels are placed first; a farther one that would cover a nearer one fades, so names
    // in a crowd stay apart instead of printing over each other.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.at.z < b.at.z; });
    std::vector<Placed> placed;
    auto overlaps = [](const ImVec2& p, const ImVec2& s, const ImVec2& q, const ImVec2& t) {
        return p.x < q.x + t.x && q.x < p.x + s.x && p.y < q.y + t.y && q.y < p.y + s.y;
    };
    for (const Item& it : items) {
        // Far labels keep a readable minimum size (names across the map), very far ones go.
        float px = std::min(72.f, it.label->height * focal / it.at.z);
        // With the 0.5 high label and a focal length of 623.5: depth 4 would give 78 px and is
        // capped at 72, depth 100 gives 3.1 and is raised to 12, depth 110 gives 2.8 and is
        // dropped.
        if (px < 3.f) continue;
        px = std::max(px, 12.f);
        const ImVec2 size = bold_->CalcTextSizeA(px, FLT_MAX, 0.f, it.label->text.c_str());
        const ImVec2 pos(it.at.x - size.x * 0.5f, it.at.y - size.y * 0.5f);
        float alpha = 1.f;
        for (const Placed& p : placed) {
            // Only labels that stayed clear count as obstacles. If B fades behind A, a label C
            // that overlaps B alone keeps its full opacity.
            if (p.alpha > 0.5f && overlaps(pos, size, p.pos, p.size)) alpha = 0.25f;
        }
        for (const UIRect& r : hud) {
            // The smaller value wins, so a label under both another label and a HUD text ends at
            // 0.12, not 0.25.
            if (overlaps(pos, size, V(r.min), V(r.size()))) alpha = std::min(alpha, 0.12f);
        }
        // Stores a pointer into `items`, so that vector must not grow or be sorted again until
        // drawing is done.
        placed.push_back({&it, px, pos, size, alpha});
    }
    // Drawn far first so near ones read on top.
    for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
        const TextLabel* label = p->item->label;
        const float px = p->px;
        const ImVec2 pos = p->pos;
        const ImVec2 size = p->size;
        NoteMissingGlyphs(bold_, label->text, &needs_);
        if (label->background) {
            const float pad = px * 0.35f;
            dl->AddRectFilled(ImVec2(pos.x - pad, pos.y - pad * 0.6f), ImVec2(pos.x + size.x + pad, pos.y + size.y + pad * 0.6f),
                              Col(label->backgroundColor, p->alpha), px * 0.5f);
        } else {
            const ImU32 o = Col(label->outlineColor, p->alpha);
            const float d = std::max(1.f, px * 0.06f);
            // The outline is the same text drawn four times, shifted left, right, up and down; the
            // label colour then goes over it.
            for (const ImVec2 off : {ImVec2(-d, 0), ImVec2(d, 0), ImVec2(0, -d), ImVec2(0, d)}) {
                dl->AddText(bold_, px, ImVec2(pos.x + off.x, pos.y + off.y), o, label->text.c_str());
            }
        }
        dl->AddText(bold_, px, pos, Col(label->color, p->alpha), label->text.c_str());
    }
}

// Draws an object before its children, and its components in their stored order, so children and
// later siblings end up on top. `k` turns canvas units into pixels and stays the same through the
// tree, while `alpha` shrinks with each CanvasGroup on the way down: a group at 0.5 inside another
// at 0.5 draws at 0.25.
void UiPainter::DrawTree(World& world, GameObject& o, ImDrawList* dl, float k, float alpha) {
    if (!o.activeSelf()) return;
    if (const CanvasGroup* g = o.GetComponent<CanvasGroup>()) alpha *= std::clamp(g->alpha, 0.f, 1.f);
    // Children can only be fainter than their parent, so the whole subtree can be left out here.
    if (alpha <= 0.002f) return;
    const RectTransform* rt = o.GetComponent<RectTransform>();
    UIRect r;
    float s = k;
    if (rt != nullptr) {
        r = {rt->screenRect().min * k, rt->screenRect().max * k};
        s = k * rt->drawScale();
    }
    // Applies to the object's own drawing only. Children of an object with a tiny rectangle, or
    // with none, are still visited, since they may lie outside it.
    const bool visible = rt == nullptr || (r.size().x > 0.5f && r.size().y > 0.5f && s > 0.001f);
    const double now = world.time().time;
    const Selectable* sel = o.GetComponent<Selectable>();
    UISystem& ui = UISystem::Of(world);

    if (visible && rt != nullptr) {
        for (const auto& comp : o.components()) {
            if (!comp->enabled()) continue;
            if (auto* img = dynamic_cast<Image*>(comp.get())) {
                Color c = img->color;
                // Hover and press colours touch only the image the widget names as its tinted one;
                // other images on the object keep their own colour.
                if (sel != nullptr && sel->tintedImage() == img) c *= sel->stateColor();
                const ImU32 col = Col(c, alpha);
                // At most half the shorter side, where the shape becomes a capsule: a radius of 30
                // on a 100 by 40 box becomes 20.
                const float round = std::min(img->cornerRadius * s, std::min(r.size().x, r.size().y) * 0.5f);
                // An offscreen picture shows once the renderer has drawn it, and nothing before.
                const bool isView = img->sprite.starts_with("view:");
                Tex viewTex;
                if (isView) {
                    if (views_ == nullptr) continue;
                    // The part after "view:" is the key into the table of offscreen pictures,
                    // whose values are GL texture ids. They are wrapped in a local Tex so the code
                    // below treats them like loaded images, but the painter does not own or delete
                    // them.
                    auto v = views_->find(img->sprite.substr(5));
                    if (v == views_->end()) continue;
                    viewTex.id = v->second;
                }
                const Tex* tex = isView ? &viewTex : img->sprite.empty() ? nullptr : Texture(world, img->sprite);
                UIRect fr = r;
                // Offscreen pictures keep their bottom row first.
                glm::vec2 uv0(0.f, isView ? 1.f : 0.f), uv1(1.f, isView ? 0.f : 1.f);
                const bool filled = img->type == ImageType::Filled;
                const float amount = std::clamp(img->fillAmount, 0.f, 1.f);
                if (filled && amount <= 0.f) continue;
                // Rectangle and texture coordinates are cut by the same share, so the picture is
                // uncovered rather than squeezed. At 0.25 on a 200 px wide image, origin 0 shows
                // the left 50 px with u from 0 to 0.25; any other origin shows the right 50 px
                // with u from 0.75 to 1.
                if (filled && img->fillMethod == FillMethod::Horizontal) {
                    const float w = r.size().x * amount;
                    if (img->fillOrigin == 0) {
                        fr.max.x = r.min.x + w;
                        uv1.x = amount;
                    } else {
                        fr.min.x = r.max.x - w;
                        uv0.x = 1.f - amount;
                    }
                } else if (filled && img->fillMethod == FillMethod::Vertical) {
                    const float h = r.size().y * amount;
                    // Origin 0 fills from the bottom. Since y grows downwards, that means moving
                    // the top edge.
                    if (img->fillOrigin == 0) {
                        fr.min.y = r.max.y - h;
                        uv0.y = 1.f - amount;
                    } else {
                        fr.max.y = r.min.y + h;
                        uv1.y = amount;
                    }
                }
                // An almost full pie falls through and is drawn as the ordinary complete image.
                if (filled && img->fillMethod == FillMethod::Radial360 && amount < 0.999f) {
                    // A pie from the top, clockwise unless asked otherwise.
                    const glm::vec2 c0 = r.center();
                    const float rad = std::min(r.size().x, r.size().y) * 0.5f;
                    const float a0 = -kPi / 2.f;
                    // With y pointing down, growing angles turn clockwise. An amount of 0.25
                    // sweeps a quarter turn from the top to the right in 12 segments; small
                    // amounts still get 6 so the arc stays round.
                    const float sweep = 2.f * kPi * amount * (img->fillClockwise ? 1.f : -1.f);
                    dl->PathLineTo(V(c0));
                    dl->PathArcTo(V(c0), rad, a0, a0 + sweep, std::max(6, int(48 * amount)));
                    dl->PathFillConvex(col);
                    continue;
                }
                if (tex != nullptr) {
                    dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(tex->id)), V(fr.min),
                                        V(fr.max), V(uv0), V(uv1), col, 0.f);
                } else if (img->circle) {
                    const glm::vec2 c0 = fr.center();
                    const float rad = std::min(r.size().x, r.size().y) * 0.5f;
                    dl->AddCircleFilled(V(c0), rad, col, 40);
                    if (img->outlineColor.a > 0.f) dl->AddCircle(V(c0), rad, Col(img->outlineColor, alpha), 40, 2.f * s);
                } else {
                    dl->AddRectFilled(V(fr.min), V(fr.max), col, round);
                    if (img->outlineColor.a > 0.f) {
                        dl->AddRect(V(fr.min), V(fr.max), Col(img->outlineColor, alpha), round, 0, std::max(1.f, 2.f * s));
                    }
                }
            } else if (auto* text = dynamic_cast<Text*>(comp.get())) {
                DrawTextIn(dl, text->bold ? bold_ : regular_, text->fontSize * s, r, text->text, text->alignment,
                           text->wrap, Col(text->color, alpha), text->shadow, alpha, &needs_,
                           BackdropOf(o, alpha));
            }
        }
        // Widgets that draw themselves over their own background.
        if (auto* slider = dynamic_cast<const Slider*>(sel)) {
            // Sizes follow the height of the rectangle: 40 px gives a track of 12.8 px and a knob
            // radius of 18 px. The minimum keeps a very flat slider visible.
            const float h = std::max(6.f, r.size().y * 0.32f);
            const float cy = r.center().y;
            const UIRect track{{r.min.x, cy - h * 0.5f}, {r.max.x, cy + h * 0.5f}};
            dl->AddRectFilled(V(track.min), V(track.max), IM_COL32(30, 40, 70, int(90 * alpha)), h * 0.5f);
            // The filled part ends at the knob's centre, so the knob hides the seam.
            const float x = r.min.x + r.size().x * slider->normalizedValue();
            dl->AddRectFilled(V(track.min), ImVec2(x, track.max.y), Col(slider->fillColor, alpha), h * 0.5f);
            const float knob = std::max(h * 1.1f, r.size().y * 0.45f);
            dl->AddCircleFilled(ImVec2(x, cy), knob, Col(slider->stateColor(), alpha), 28);
            dl->AddCircle(ImVec2(x, cy), knob, IM_COL32(30, 40, 70, int(60 * alpha)), 28, 2.f);
        } else if (auto* toggle = dynamic_cast<const Toggle*>(sel); toggle != nullptr && toggle->graphic == nullptr) {
            // A toggle without its own check mark gets a rounded switch.
            const float h = std::min(r.size().y, r.size().x * 0.5f);
            // The switch sits at the left edge and is 1.8 times as wide as high: in a 100 by 40
            // rectangle it measures 72 by 40, with the knob centred at 20 px when off and 52 px
            // when on.
            const UIRect sw{{r.min.x, r.center().y - h * 0.5f}, {r.min.x + h * 1.8f, r.center().y + h * 0.5f}};
            const Color on = palette::kProp;
            const Color off{0.72f, 0.75f, 0.82f, 1.f};
            dl->AddRectFilled(V(sw.min), V(sw.max), Col(toggle->isOn ? on : off, alpha), h * 0.5f);
            const float kx = toggle->isOn ? sw.max.x - h * 0.5f : sw.min.x + h * 0.5f;
            dl->AddCircleFilled(ImVec2(kx, sw.center().y), h * 0.4f, Col(toggle->stateColor(), alpha), 24);
        } else if (auto* dd = dynamic_cast<const Dropdown*>(sel)) {
            // A tinted image was already painted in the component loop above; a second background
            // here would cover it.
            if (dd->tintedImage() == nullptr) {
                dl->AddRectFilled(V(r.min), V(r.max), Col(dd->stateColor(), alpha), 10.f * s);
            }
            UIRect tr = r;
            tr.min.x += 16.f * s;
            // Keeps a square as wide as the row is high free at the right for the chevron.
            tr.max.x -= r.size().y;
            DrawTextIn(dl, regular_, dd->fontSize * s, tr, dd->captionText(), TextAlign::Left, false,
                       IM_COL32(35, 42, 64, int(255 * alpha)), false, alpha, &needs_);
            Chevron(dl, {r.max.x - r.size().y * 0.5f, r.center().y}, r.size().y * 0.16f,
                    IM_COL32(35, 42, 64, int(255 * alpha)), dd->expanded());
        } else if (auto* field = dynamic_cast<const InputField*>(sel)) {
            if (field->tintedImage() == nullptr) {
                dl->AddRectFilled(V(r.min), V(r.max), Col(Color{1, 1, 1, 0.95f}, alpha), 10.f * s);
            }
            UIRect tr = r;
            tr.min.x += 14.f * s;
            tr.max.x -= 14.f * s;
            const bool empty = field->text().empty();
            const std::string& shown = empty ? field->placeholder : field->text();
            // Typed text does not shrink, so a long entry is cut at the field's edge. Needs the
            // PopClipRect at the end of this branch, or the clip would stay on for later drawing.
            dl->PushClipRect(V(r.min), V(r.max), true);
            float size = field->fontSize * s;
            // A hint longer than its field (some languages need more words) shrinks to fit.
            if (empty) size = FitTextSize(*regular_, size, shown, tr.size().x, false);
            // Ink that reads on the field's own background: dark on a light field, light on a dark one.
            const Image* back = field->tintedImage();
            const Color& bg = back != nullptr ? back->color : Color{1, 1, 1, 1};
            // Weighted brightness times opacity: a background of 0.2, 0.2, 0.3 gives 0.21 and
            // counts as dark. A white field at alpha 0.2 does too, since mostly what lies behind
            // it shows.
            const bool darkField = back != nullptr && (0.3f * bg.r + 0.59f * bg.g + 0.11f * bg.b) * bg.a < 0.35f;
            const ImU32 ink = darkField ? IM_COL32(240, 244, 252, int(255 * alpha)) : IM_COL32(35, 42, 64, int(255 * alpha));
            const ImU32 hint =
                darkField ? IM_COL32(170, 180, 205, int(255 * alpha)) : IM_COL32(120, 128, 150, int(255 * alpha));
            if (field->allSelected()) {
                // The selection, as desktop fields show it: what typing will replace.
                const float w = regular_->CalcTextSizeA(size, FLT_MAX, 0.f, shown.c_str()).x;
                const float cy = r.center().y;
                // Drawn before the text so the letters stay on top, and cut at the text area's
                // right edge when the entry is longer.
                dl->AddRectFilled(ImVec2(tr.min.x - 2.f, cy - size * 0.62f), ImVec2(std::min(tr.max.x, tr.min.x + w + 2.f), cy + size * 0.62f),
                                  IM_COL32(120, 170, 255, int(110 * alpha)), 4.f * s);
            }
            DrawTextIn(dl, regular_, size, tr, shown, TextAlign::Left, false, empty ? hint : ink, false, alpha, &needs_);
            // The caret shows for the first 0.6 of each second of world time. It is left out while
            // everything is selected, and in an empty field it stands at the start, not after the
            // hint.
            if (field->isFocused() && !field->allSelected() && std::fmod(now, 1.0) < 0.6) {
                const float w = empty ? 0.f : regular_->CalcTextSizeA(size, FLT_MAX, 0.f, field->text().c_str()).x;
                const float x = std::min(tr.max.x, tr.min.x + w + 2.f);
                dl->AddLine(ImVec2(x, r.center().y - size * 0.55f), ImVec2(x, r.center().y + size * 0.55f), ink,
                            std::max(1.5f, 2.f * s));
            }
            dl->PopClipRect();
        }
        // Keyboard focus shows as a ring, so Tab and Enter can be followed.
        if (sel != nullptr && ui.focused() == sel && dynamic_cast<const InputField*>(sel) == nullptr) {
            dl->AddRect(ImVec2(r.min.x - 3, r.min.y - 3), ImVec2(r.max.x + 3, r.max.y + 3),
                        IM_COL32(255, 205, 64, int(230 * alpha)), 12.f * s, 0, 3.f);
        }
    }
    // Only the children are clipped; the list's own background was drawn before this. Passing true
    // intersects with the clip already in force, so a list inside another stays within both.
    const bool clip = o.GetComponent<ScrollList>() != nullptr && rt != nullptr;
    if (clip) dl->PushClipRect(V(r.min), V(r.max), true);
    for (Transform* c : o.transform().children()) DrawTree(world, c->gameObject(), dl, k, alpha);
    if (clip) dl->PopClipRect();
}

// Drawn after the canvases rather than inside DrawTree, so the open list lies over later widgets
// and is not cut by a ScrollList around its dropdown.
void UiPainter::DrawDropdownList(World& world, ImDrawList* dl) {
    UISystem& ui = UISystem::Of(world);
    Dropdown* d = ui.openDropdown();
    if (d == nullptr || !d->isActiveAndEnabled()) return;
    Canvas* canvas = nullptr;
    // The loop goes on to the root instead of stopping at the first hit, so with nested canvases
    // the outermost one sets the scale.
    for (Transform* t = &d->transform(); t != nullptr; t = t->parent()) {
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) canvas = c;
    }
    if (canvas == nullptr || d->rectTransform() == nullptr) return;
    const float k = canvas->scaleFactor();
    const float s = k * d->rectTransform()->drawScale();
    // Brought into canvas units because OptionRect is compared with it before scaling to pixels.
    const glm::vec2 pointer = canvas->ScreenToCanvas(ui.pointerScreen());
    const int n = int(d->options.size());
    // Without options there is no first or last rectangle to span the panel from.
    if (n == 0) return;
    const UIRect first = d->OptionRect(0), last = d->OptionRect(n - 1);
    // A shadow set off to the lower right, drawn first so the panel covers the rest of it. Both
    // run from the first option's top left to the last one's bottom right corner, which relies on
    // the options being stacked in order.
    dl->AddRectFilled(ImVec2(first.min.x * k + 2, first.min.y * k + 6), ImVec2(last.max.x * k + 6, last.max.y * k + 8),
                      IM_COL32(20, 30, 60, 60), 10.f * s);
    dl->AddRectFilled(ImVec2(first.min.x * k, first.min.y * k), ImVec2(last.max.x * k, last.max.y * k),
                      IM_COL32(250, 251, 255, 250), 10.f * s);
    for (int i = 0; i < n; ++i) {
        const UIRect r0 = d->OptionRect(i);
        const UIRect r{r0.min * k, r0.max * k};
        if (r0.Contains(pointer) || i == d->value()) {
            // The chosen option keeps the stronger tint even under the pointer, so hovering does
            // not hide which one is set.
            const Color c = i == d->value() ? Color{0.30f, 0.62f, 0.93f, 0.25f} : Color{0.30f, 0.62f, 0.93f, 0.12f};
            dl->AddRectFilled(V(r.min), V(r.max), Col(c), 8.f * s);
        }
        UIRect tr = r;
        tr.min.x += 16.f * s;
        DrawTextIn(dl, regular_, d->fontSize * s, tr, d->options[std::size_t(i)], TextAlign::Left, false,
                   IM_COL32(35, 42, 64, 255), false, 1.f, &needs_);
    }
}

}  // namespace mimicry::desktop
