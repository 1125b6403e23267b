// The OpenGL 3.3 renderer of one world's scene: sky, ground, lit meshes with a shadow map,
// blob shadows, transparent meshes, lines and particles. Needs a current GL context.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include "platform/engine/world.h"
#include "platform/graphics.h"

namespace mimicry::desktop {

struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLsizei count = 0;
    glm::vec3 center{0.f};
    glm::vec3 extents{0.5f};
};

// Reads a mesh file of the simple Wavefront form (v, vn, f lines; polygons fanned; flat normals
// where a face has none) into triangles of position and normal, 6 floats a corner. False for a
// missing file, a face naming a vertex that does not exist, or no faces at all.
bool ReadObj(const std::string& file, std::vector<float>* out);

// Time spent in the last Render call, by pass (milliseconds of CPU time issuing them; the GPU
// time of a software renderer lands in the final read or swap).
struct RenderStats {
    int drawCalls = 0;
    int meshes = 0;
    int particles = 0;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool ok() const { return ok_; }
    // Draws the world's scene into the current framebuffer of `size` pixels.
    void Render(World& world, glm::ivec2 size);
    const RenderStats& stats() const { return stats_; }
    // The pictures of the world's offscreen views, by view name: GL textures (bottom row first)
    // kept for the whole run, so an icon drawn once stays after its view is gone.
    const std::map<std::string, GLuint>& viewTextures() const { return viewTextures_; }

private:
    struct DrawItem {
        const GpuMesh* mesh;
        glm::mat4 model;
        const Material* material;
        bool castShadows;
        float distance;
        bool groundTiles = false;
    };
    void DrawInstanced(const std::vector<const DrawItem*>& items);
    const GpuMesh* MeshFor(World& world, MeshRenderer& renderer);
    struct ViewTarget {
        GLuint fbo = 0;
        GLuint color = 0;
        GLuint depth = 0;
        glm::ivec2 size{0};
    };
    // Draws every offscreen view that is live or not drawn yet into its own texture.
    void RenderViews(World& world, const std::vector<OffscreenView*>& views);
    void DrawShadowPass(const std::vector<DrawItem>& items, const glm::mat4& lightViewProj);
    void DrawSky(const glm::mat4& invViewProj, const SceneLightingSettings& l, const glm::vec3& sunDir, bool fog);
    void DrawSprites(World& world, const glm::mat4& viewProj, const glm::vec3& camPos, const glm::vec3& camRight,
                     const glm::vec3& camUp);

    bool ok_ = false;
    GLuint litPrograms_[3] = {0, 0, 0};  // by shadow mode
    GLuint litProgram_ = 0;             // the one this frame uses
    GLuint depthProgram_ = 0;
    GLuint skyProgram_ = 0;
    GLuint spriteProgram_ = 0;
    GLuint emptyVao_ = 0;
    GLuint spriteVao_ = 0;
    GLuint spriteVbo_ = 0;
    GLuint instanceVbo_ = 0;
    std::vector<float> instanceData_;
    GLuint shadowFbo_ = 0;
    GLuint shadowTex_ = 0;
    int shadowSize_ = 2048;
    std::map<PrimitiveType, GpuMesh> primitives_;
    std::map<std::string, GpuMesh> files_;
    std::vector<float> spriteData_;
    std::map<std::string, ViewTarget> viewTargets_;
    std::map<std::string, GLuint> viewTextures_;
    RenderStats stats_;
};

}  // namespace mimicry::desktop
