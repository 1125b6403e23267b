// Draws the world's widgets, camera-facing text labels and fade overlays with ImGui draw lists.
// Needs an ImGui context with the SDL and OpenGL back-ends, inside a frame.
#pragma once

#include <map>
#include <set>
#include <string>

#include <GL/glew.h>
#include <glm/glm.hpp>
#include <imgui.h>

#include "platform/engine/world.h"

namespace mimicry {
class GameObject;
class Canvas;
}

namespace mimicry::desktop {

// Characters the fonts lacked while drawing.
struct GlyphNeeds {
    bool cjkFont = false;          // the Chinese font is merged in
    std::set<unsigned> added;      // Chinese characters put into the atlas after the first build
    std::set<unsigned> pending;    // of those, the ones waiting for the next build
    std::set<unsigned> missing;    // characters no font has: drawn as boxes
};

class UiPainter {
public:
    // Adds the game's fonts to the ImGui atlas (call before the back-end builds it), with the
    // Chinese characters of the language tables under `contentRoot`.
    explicit UiPainter(const std::string& contentRoot);
    ~UiPainter();

    void Draw(World& world, glm::ivec2 screen);
    // Characters drawn so far that no font had a glyph for (each drawn as a box).
    int missingGlyphs() const { return int(needs_.missing.size()); }
    // Between frames: puts the Chinese characters drawn since the last build into the atlas.
    // True when the atlas changed (the renderer's font texture must be made again).
    bool RebuildFontsIfNeeded();
    // The renderer's offscreen pictures, shown by images whose sprite is "view:" + name.
    void SetViewTextures(const std::map<std::string, GLuint>* views) { views_ = views; }

private:
    struct Tex {
        GLuint id = 0;
        glm::vec2 size{0.f};
    };
    void DrawLabels(World& world, ImDrawList* dl, glm::ivec2 screen);
    void DrawTree(World& world, GameObject& object, ImDrawList* dl, float canvasScale, float alpha);
    void DrawDropdownList(World& world, ImDrawList* dl);
    const Tex* Texture(World& world, const std::string& path);

    ImFont* regular_ = nullptr;
    ImFont* bold_ = nullptr;
    std::map<std::string, Tex> textures_;
    const std::map<std::string, GLuint>* views_ = nullptr;
    void AddFonts();

    std::string contentRoot_;
    ImVector<ImWchar> cjkRanges_;
    GlyphNeeds needs_;
    bool warnedCjk_ = false;
};

}  // namespace mimicry::desktop
