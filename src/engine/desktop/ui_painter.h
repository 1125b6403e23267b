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

class UiPainter {
public:
    // Adds the game's fonts to the ImGui atlas (call before the back-end builds it), with the
    // Chinese characters of the language tables under `contentRoot`.
    explicit UiPainter(const std::string& contentRoot);
    ~UiPainter();

    void Draw(World& world, glm::ivec2 screen);
    // Characters drawn so far that no font had a glyph for (each drawn as a box).
    int missingGlyphs() const { return int(missing_.size()); }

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
    ImVector<ImWchar> cjkRanges_;
    std::set<unsigned> missing_;
};

}  // namespace mimicry::desktop
