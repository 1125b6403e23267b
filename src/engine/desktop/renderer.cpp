/*
 * Draws a frame of a World through OpenGL: Render draws the offscreen views into their own
 * textures, picks camera, sun and point lights, gathers the visible meshes into a list of
 * DrawItems, and runs that list through shadow map, opaque pass, ground, sky, sprites and
 * see-through meshes in that order. Mesh vertices are built or read once, then kept on the GPU.
 * Mesh draws share a single instance buffer, refilled just before the draw that uses it. The
 * passes also share GL state (program, viewport, depth mask, blending), so a pass puts back what
 * the next one relies on. The constructor and destructor need a current GL context, and a failed
 * shader leaves Render clearing the window and no more.
 */
#include "engine/desktop/renderer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/log.h"

namespace mimicry::desktop {
namespace {

constexpr float kPi = 3.14159265f;

// ---- shaders --------------------------------------------------------------------------------

// One draw per mesh: every object's pose and material arrive as instance attributes.
const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;
layout(location = 6) in mat3 iNormal;
layout(location = 9) in vec4 iColor;
layout(location = 10) in vec4 iEmission;
layout(location = 11) in vec4 iParams;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vLight;
flat out vec4 vColor;
flat out vec4 vEmission;
flat out vec4 vParams;
void main() {
    vec4 w = iModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = normalize(iNormal * aNormal);
    vLight = uLightViewProj * w;
    vColor = iColor;
    vEmission = iEmission;
    vParams = iParams;
    gl_Position = uViewProj * w;
}
)";

// Colours come in as the palette writes them (sRGB); lighting happens in linear space.
const char* kLitFs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vLight;
flat in vec4 vColor;          // linear rgb, alpha
flat in vec4 vEmission;       // linear rgb, shader kind (0 lit, 1 unlit, 2 fresnel)
flat in vec4 vParams;         // gloss, fresnel power, offset, endless-ground tiles
out vec4 fragColor;
uniform vec3 uSunDir;         // direction the light travels
uniform vec3 uSunColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uCamPos;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
// SHADOW_MODE (0 none, 1 hard, 2 soft) is compiled in: a software renderer runs every branch of
// a shader for every pixel, so a mode chosen by a uniform costs the dearest mode everywhere.
uniform sampler2DShadow uShadow;
uniform float uShadowTexel;
uniform int uPointCount;
uniform vec4 uPointPos[8];    // xyz, range
uniform vec3 uPointColor[8];

float shadowAt(vec3 n) {
#if SHADOW_MODE == 0
    return 1.0;
#else
    vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    float bias = 0.0015 + 0.002 * (1.0 - abs(dot(n, -uSunDir)));
    p.z -= bias;
#if SHADOW_MODE == 1
    float s = 0.0;
    s += texture(uShadow, p + vec3(-0.5, -0.5, 0.0) * uShadowTexel);
    s += texture(uShadow, p + vec3(0.5, -0.5, 0.0) * uShadowTexel);
    s += texture(uShadow, p + vec3(-0.5, 0.5, 0.0) * uShadowTexel);
    s += texture(uShadow, p + vec3(0.5, 0.5, 0.0) * uShadowTexel);
    return s * 0.25;
#else
    // Nine bilinear taps a texel and a half apart: soft edges at a third of a 5x5 kernel's cost.
    float s = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y) s += texture(uShadow, p + vec3(x, y, 0.0) * 1.5 * uShadowTexel);
    return s / 9.0;
#endif
#endif
}

void main() {
    // Colours arrive squared (gamma 2): sqrt at the end is far cheaper than pow on a
    // software renderer, and looks the same at a glance.
    vec3 base = vColor.rgb;
    int shader = int(vEmission.w + 0.5);
    if (vParams.w > 0.5) {
        // Large soft tiles so distance and motion read on open ground.
        vec2 cell = floor(vWorld.xz / 4.0);
        float checker = mod(cell.x + cell.y, 2.0);
        base *= mix(0.93, 1.04, checker);
    }
    vec3 n = normalize(vNormal);
    vec3 v = normalize(uCamPos - vWorld);
    vec3 color;
    float alpha = vColor.a;
    if (shader == 1) {
        color = base;
    } else {
        vec3 l = -uSunDir;
        float wrap = max(0.0, (dot(n, l) + 0.35) / 1.35);
        float sh = shadowAt(n);
        float up = n.y * 0.5 + 0.5;
        vec3 ambient = mix(uGroundAmbient, uSkyAmbient, up);
        vec3 lit = ambient + uSunColor * wrap * mix(0.35, 1.0, sh);
        for (int i = 0; i < uPointCount; ++i) {
            vec3 d = uPointPos[i].xyz - vWorld;
            float dist = length(d);
            float att = clamp(1.0 - dist / uPointPos[i].w, 0.0, 1.0);
            lit += uPointColor[i] * att * att * max(0.0, dot(n, d / max(dist, 1e-3)));
        }
        color = base * lit;
        vec3 h = normalize(l + v);
        float s1 = max(dot(n, h), 0.0);
        float s2 = s1 * s1, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
        color += uSunColor * (s16 * s16 * s16) * (0.04 + 0.5 * vParams.x) * sh;
        // A soft rim keeps silhouettes readable against the ground.
        float r1 = 1.0 - max(dot(n, v), 0.0);
        color += uSkyAmbient * (r1 * r1 * r1) * 0.35;
        if (shader == 2) {
            float edge = pow(1.0 - abs(dot(n, v)), max(vParams.y, 0.1));
            alpha = vColor.a * clamp(edge * 1.4 - (vParams.z - 0.5) * 0.6, 0.0, 1.0);
            color = base * 1.2 + vec3(edge * 0.3);
        }
    }
    color += vEmission.rgb;
    color = color / (1.0 + 0.12 * color);  // gentle shoulder: bright spots do not clip flat
    vec3 display = sqrt(max(color, vec3(0.0)));
    if (uFog == 1) {
        // In display space, so the far ground reaches exactly the sky's horizon colour.
        float d = length(uCamPos - vWorld);
        float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1.0), 0.0, 1.0);
        display = mix(display, uFogColor, f * f * (3.0 - 2.0 * f));
    }
    fragColor = vec4(display, alpha);
}
)";

// Reads the position and model matrix from the same slots (0 and 2) as the lit shader, so shadow
// casters go through the same vertex arrays and the same DrawInstanced. The normals and material
// values in the other slots are ignored.
const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in mat4 iModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * iModel * vec4(aPos, 1.0); }
)";
// Depth is written without help from the fragment stage, and the shadow framebuffer has no colour
// attachment, so there is nothing to output.
const char* kDepthFs = R"(#version 330 core
void main() {}
)";

// The view ray of each pixel: near and far points unprojected per corner, interpolated
// linearly in screen space (homogeneous coordinates are linear there), divided per pixel.
const char* kSkyVs = R"(#version 330 core
uniform mat4 uInvViewProj;
noperspective out vec4 vNear;
noperspective out vec4 vFar;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vNear = uInvViewProj * vec4(p, -1.0, 1.0);
    vFar = uInvViewProj * vec4(p, 1.0, 1.0);
    gl_Position = vec4(p, 0.9999, 1.0);
}
)";
// The three sky colours are display colours and go out as they are, without the sqrt that ends the
// lit shader. Repeated multiplication takes the cosine between view ray and sun to the 256th power
// for the disc and to the 12th for the wide glow around it, which avoids pow.
const char* kSkyFs = R"(#version 330 core
noperspective in vec4 vNear;
noperspective in vec4 vFar;
out vec4 fragColor;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBelow;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
void main() {
    vec3 dir = normalize(vFar.xyz / vFar.w - vNear.xyz / vNear.w);
    float t = dir.y;
    vec3 c = t >= 0.0 ? mix(uHorizon, uTop, smoothstep(0.0, 0.65, t)) : mix(uHorizon, uBelow, smoothstep(0.0, -0.2, t));
    float s1 = max(dot(dir, -uSunDir), 0.0);
    float s4 = s1 * s1 * s1 * s1, s16 = s4 * s4 * s4 * s4, s256 = s16 * s16 * s16 * s16 * s16 * s16 * s16 * s16;
    c += uSunColor * (s256 * s256 * 0.8 + s4 * s4 * s4 * 0.12);
    fragColor = vec4(c, 1.0);
}
)";

// Particles, lines and blob shadows: coloured quads; `aShape` 0 soft disc, 1 solid, 2 blob.
const char* kSpriteVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aShape;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out float vShape;
out vec3 vWorld;
void main() {
    vUv = aUv;
    vColor = aColor;
    vShape = aShape;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";
const char* kSpriteFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in float vShape;
in vec3 vWorld;
out vec4 fragColor;
uniform vec3 uCamPos;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
void main() {
    float a = vColor.a;
    float r = length(vUv * 2.0 - 1.0);
    if (vShape < 0.5) a *= smoothstep(1.0, 0.55, r);
    else if (vShape > 1.5) a *= smoothstep(1.0, 0.0, r) * smoothstep(1.0, 0.7, r);
    if (a <= 0.003) discard;
    vec3 c = vColor.rgb;
    if (uFog == 1) {
        float d = length(uCamPos - vWorld);
        float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1.0), 0.0, 1.0);
        c = mix(c, uFogColor, f * 0.8);
    }
    fragColor = vec4(c, a);
}
)";

// Hands back the shader name even when compiling failed: the log line tells why, and the link that
// follows fails and reports the failure to the caller.
GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // GL cuts a longer log to fit and still ends it with a zero byte, so the text can be
        // appended as a plain C string.
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        LogLine(LogLevel::Error, "renderer", std::string("shader: ") + log);
    }
    return s;
}

// Returns 0 when linking fails, which is what the constructor tests to work out ok_. A shader that
// did not compile ends up here too.
GLuint Link(const char* vs, const char* fs) {
    GLuint p = glCreateProgram();
    GLuint a = Compile(GL_VERTEX_SHADER, vs);
    GLuint b = Compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, a);
    glAttachShader(p, b);
    glLinkProgram(p);
    // A shader attached to a program is just marked for deletion and lives until the program goes,
    // so dropping both names here, even before the status check, does no harm to the program.
    glDeleteShader(a);
    glDeleteShader(b);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        LogLine(LogLevel::Error, "renderer", std::string("program: ") + log);
        return 0;
    }
    return p;
}

// Gives -1 for a uniform the program does not use, and GL silently ignores a glUniform call on -1.
// That lets Render set the same uniforms on all three lit variants, though the one without shadows
// has no use for uShadow or uShadowTexel.
GLint U(GLuint p, const char* name) { return glGetUniformLocation(p, name); }

// Keeps the colour in display space. The sky and the fog need it this way, since the shaders mix
// them in after lighting is done.
glm::vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }
// The shaders light in gamma-2 space (see the lit shader).
glm::vec3 Linear(const Color& c) {
    // The clamp comes first because squaring would turn a negative channel into a positive one. A
    // channel of 0.5 becomes 0.25 here, and the sqrt at the end of the lit shader brings an unlit
    // 0.25 back to about 0.5.
    const glm::vec3 v = glm::max(Rgb(c), glm::vec3(0.f));
    return v * v;
}

// The count and order must agree in three places: the inputs of the lit vertex shader, the offsets
// in BindInstanceAttributes and the values DrawInstanced appends. Change one and the others have
// to follow.
constexpr int kInstanceFloats = 37;  // model 16, normal matrix 9, colour 4, emission and kind 4, params 4

// Points a mesh's instance attributes (locations 2..11) at the shared instance buffer.
void BindInstanceAttributes(GLuint instanceVbo) {
    // The attribute pointers record the buffer bound at this moment into the bound vertex array,
    // so the caller must have the mesh's vertex array bound. Later glBufferData calls on the same
    // buffer name need no new pointers.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const GLsizei stride = kInstanceFloats * sizeof(float);
    auto attr = [&](GLuint loc, int size, int offsetFloats) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(std::size_t(offsetFloats) * sizeof(float)));
        // A divisor of 1 moves to the next set of values once per instance instead of once per
        // vertex.
        glVertexAttribDivisor(loc, 1);
    };
    // A matrix attribute takes one slot per column: the model matrix fills slots 2 to 5 at float
    // offsets 0, 4, 8 and 12.
    for (int i = 0; i < 4; ++i) attr(GLuint(2 + i), 4, 4 * i);
    // The normal matrix fills slots 6 to 8 at offsets 16, 19 and 22. Colour then starts at 25,
    // emission at 29 and params at 33, which ends at 37, the full stride.
    for (int i = 0; i < 3; ++i) attr(GLuint(6 + i), 3, 16 + 3 * i);
    attr(9, 4, 25);
    attr(10, 4, 29);
    attr(11, 4, 33);
}

// ---- primitive meshes -----------------------------------------------------------------------

struct MeshBuilder {
    std::vector<float> data;  // position, normal
    // Appends six floats. Upload, its stride and its vertex count rest on this layout, and ReadObj
    // writes the same one.
    void Vertex(const glm::vec3& p, const glm::vec3& n) {
        data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    void Tri(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& n) {
        Vertex(a, n);
        Vertex(b, n);
        Vertex(c, n);
    }
    // The corners must follow the outline of the quad, because it is split along the diagonal from
    // a to c. Vertices are repeated rather than indexed, so faces that meet at an edge keep their
    // own flat normals.
    void Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec3& n) {
        Tri(a, b, c, n);
        Tri(a, c, d, n);
    }
};

// A surface of revolution about y: `profile` gives (radius, y) and the normal's (r, y) parts.
void Lathe(MeshBuilder& m, const std::vector<glm::vec4>& profile, int segments) {
    // Joins neighbouring profile points into bands. Written as i + 1 < size so that an empty
    // profile gives nothing instead of wrapping the unsigned count around.
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        for (int s = 0; s < segments; ++s) {
            const float a0 = 2.f * kPi * float(s) / float(segments);
            const float a1 = 2.f * kPi * float(s + 1) / float(segments);
            auto P = [&](const glm::vec4& q, float a) { return glm::vec3(q.x * std::cos(a), q.y, q.x * std::sin(a)); };
            auto N = [&](const glm::vec4& q, float a) {
                // The tiny offset keeps normalize away from a zero vector, which would give NaN.
                return glm::normalize(glm::vec3(q.z * std::cos(a), q.w, q.z * std::sin(a)) + glm::vec3(1e-6f));
            };
            const glm::vec4& p0 = profile[i];
            const glm::vec4& p1 = profile[i + 1];
            // Two triangles per band and segment. Where a profile point has radius 0, as at a
            // sphere's pole, one of the two collapses to no area and draws nothing. A sphere of 16
            // bands and 28 segments comes to 16 * 28 * 6 = 2688 vertices.
            m.Vertex(P(p0, a0), N(p0, a0));
            m.Vertex(P(p1, a0), N(p1, a0));
            m.Vertex(P(p1, a1), N(p1, a1));
            m.Vertex(P(p0, a0), N(p0, a0));
            m.Vertex(P(p1, a1), N(p1, a1));
            m.Vertex(P(p0, a1), N(p0, a1));
        }
    }
}

// A fan of triangles around the centre. The corners run the same way round for both values of `up`
// and just the normal flips, which works because Render draws with face culling off.
void Disc(MeshBuilder& m, float y, float r, bool up, int segments) {
    const glm::vec3 n(0.f, up ? 1.f : -1.f, 0.f);
    for (int s = 0; s < segments; ++s) {
        const float a0 = 2.f * kPi * float(s) / float(segments);
        const float a1 = 2.f * kPi * float(s + 1) / float(segments);
        m.Tri({0.f, y, 0.f}, {r * std::cos(a0), y, r * std::sin(a0)}, {r * std::cos(a1), y, r * std::sin(a1)}, n);
    }
}

// Builds the shape in its own local units, centred on the origin: box and sphere are 1 across, the
// cone is 1 high, cylinder and capsule are 2 high with radius 0.5, and the plane is 10 by 10.
// Callers bring it to size through the model matrix.
std::vector<float> BuildPrimitive(PrimitiveType type) {
    MeshBuilder m;
    const int seg = 28;
    switch (type) {
        case PrimitiveType::Box:
        // Asking for a Mesh gives the box's vertices, the same shape MeshFor falls back to when a
        // file cannot be read.
        case PrimitiveType::Mesh: {
            const float h = 0.5f;
            // Corners 0 to 3 go round the face at z = -h and corners 4 to 7 round the face at z =
            // +h, in the same order, so corner i + 4 lies straight across from corner i.
            const glm::vec3 c[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                    {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
            m.Quad(c[4], c[5], c[6], c[7], {0, 0, 1});
            m.Quad(c[1], c[0], c[3], c[2], {0, 0, -1});
            m.Quad(c[5], c[1], c[2], c[6], {1, 0, 0});
            m.Quad(c[0], c[4], c[7], c[3], {-1, 0, 0});
            m.Quad(c[3], c[7], c[6], c[2], {0, 1, 0});
            m.Quad(c[0], c[1], c[5], c[4], {0, -1, 0});
            break;
        }
        case PrimitiveType::Sphere: {
            std::vector<glm::vec4> prof;
            const int rings = 16;
            for (int i = 0; i <= rings; ++i) {
                // Runs from -90 to +90 degrees, bottom pole to top pole; i = 8 lands on the
                // equator with radius 0.5 and y = 0. On a sphere the normal is the direction from
                // the centre, so the same cosine and sine serve for both.
                const float t = -kPi / 2.f + kPi * float(i) / float(rings);
                prof.push_back({0.5f * std::cos(t), 0.5f * std::sin(t), std::cos(t), std::sin(t)});
            }
            Lathe(m, prof, seg);
            break;
        }
        case PrimitiveType::Cylinder:
            // The profile makes the wall alone, with normals pointing straight out. The caps are
            // separate discs with their own normals, which keeps the rims sharp in the lighting.
            Lathe(m, {{0.5f, -1.f, 1.f, 0.f}, {0.5f, 1.f, 1.f, 0.f}}, seg);
            Disc(m, 1.f, 0.5f, true, seg);
            Disc(m, -1.f, 0.5f, false, seg);
            break;
        case PrimitiveType::Capsule: {
            // The profile holds the lower half sphere and then the upper one, 9 points each. There
            // is no code for the straight wall: Lathe makes it by joining the last lower point
            // (0.5, -0.5) to the first upper point (0.5, 0.5).
            std::vector<glm::vec4> prof;
            const int rings = 8;
            for (int i = 0; i <= rings; ++i) {
                const float t = -kPi / 2.f + kPi / 2.f * float(i) / float(rings);
                prof.push_back({0.5f * std::cos(t), -0.5f + 0.5f * std::sin(t), std::cos(t), std::sin(t)});
            }
            for (int i = 0; i <= rings; ++i) {
                const float t = kPi / 2.f * float(i) / float(rings);
                prof.push_back({0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t), std::cos(t), std::sin(t)});
            }
            Lathe(m, prof, seg);
            break;
        }
        case PrimitiveType::Cone: {
            // The side climbs 1 while the radius shrinks by 0.5, so the outward normal is (1, 0.5)
            // divided by its length sqrt(1.25), about (0.894, 0.447). Both profile points share
            // it, as the side is straight.
            const float slope = 0.5f / std::sqrt(1.25f);
            Lathe(m, {{0.5f, -0.5f, 1.f / std::sqrt(1.25f), slope}, {0.f, 0.5f, 1.f / std::sqrt(1.25f), slope}}, seg);
            Disc(m, -0.5f, 0.5f, false, seg);
            break;
        }
        case PrimitiveType::Plane:
            m.Quad({-5.f, 0.f, -5.f}, {-5.f, 0.f, 5.f}, {5.f, 0.f, 5.f}, {5.f, 0.f, -5.f}, {0, 1, 0});
            break;
    }
    return m.data;
}

// Expects position and normal interleaved, six floats per vertex, and gives back GL names the
// caller has to keep and delete. The instance buffer must exist already, because the new vertex
// array refers to it.
GpuMesh Upload(const std::vector<float>& data, GLuint instanceVbo) {
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    // Has to happen while the mesh's vertex array is still bound. It leaves the instance buffer
    // bound in place of the vertex buffer, so the vertex pointers are set before it.
    BindInstanceAttributes(instanceVbo);
    glBindVertexArray(0);
    g.count = GLsizei(data.size() / 6);
    // The box starts inside out, so the first vertex sets both ends.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (std::size_t i = 0; i + 5 < data.size(); i += 6) {
        const glm::vec3 p(data[i], data[i + 1], data[i + 2]);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Without vertices the inside-out box would give extents of -1e9, so the values GpuMesh starts
    // with are left alone.
    if (g.count > 0) {
        g.center = (lo + hi) * 0.5f;
        g.extents = (hi - lo) * 0.5f;
    }
    return g;
}

}  // namespace

// The simple Wavefront subset: v, vn, f (v, v//n, v/t/n; polygons fanned). Flat normals when a
// face has none.
bool ReadObj(const std::string& file, std::vector<float>* out) {
    // Appends to `out` and does not clear it. The result is false for a file that does not open, a
    // face with a bad vertex index, or nothing in `out` at the end; after a bad index `out` may
    // already hold earlier faces, so the caller should drop it on failure.
    std::ifstream in(file);
    if (!in) return false;
    std::vector<glm::vec3> vs, ns;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        // A blank line leaves the tag empty, and it matches no branch, just like comments, groups
        // and materials.
        ls >> tag;
        if (tag == "v") {
            glm::vec3 p;
            ls >> p.x >> p.y >> p.z;
            vs.push_back(p);
        } else if (tag == "vn") {
            glm::vec3 n;
            ls >> n.x >> n.y >> n.z;
            ns.push_back(n);
        } else if (tag == "f") {
            std::vector<std::pair<int, int>> corners;
            std::string c;
            while (ls >> c) {
                int vi = 0, ni = 0;
                const auto s1 = c.find('/');
                // With no slash, find gives npos and substr takes the whole word. For "7//3" this
                // reads 7, and the part after the second slash gives normal 3; "7/2" has no second
                // slash, so its normal stays 0, meaning none.
                vi = std::atoi(c.substr(0, s1).c_str());
                if (s1 != std::string::npos) {
                    const auto s2 = c.find('/', s1 + 1);
                    if (s2 != std::string::npos) ni = std::atoi(c.substr(s2 + 1).c_str());
                }
                // Negative indices count back from the newest entry: with 8 vertices read so far,
                // -1 becomes 8 + (-1) + 1 = 8, the last one.
                if (vi < 0) vi = int(vs.size()) + vi + 1;
                if (ni < 0) ni = int(ns.size()) + ni + 1;
                // Indices in the file start at 1, and atoi gives 0 for text that is not a number,
                // so this turns away both garbage and references to vertices not read yet. The
                // lookups below depend on it.
                if (vi < 1 || vi > int(vs.size())) return false;
                // A normal out of range does not fail the file. It becomes 0, is stored as -1 and
                // ends up with the flat normal.
                if (ni > int(ns.size())) ni = 0;
                corners.push_back({vi - 1, ni - 1});
            }
            // Fans the polygon from its first corner: a quad 0 1 2 3 gives the triangles 0 1 2 and
            // 0 2 3. Faces with fewer than three corners give none.
            for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
                const std::pair<int, int> tri[3] = {corners[0], corners[i], corners[i + 1]};
                // The tiny upward vector keeps normalize from dividing by zero on a triangle
                // without area; such a triangle gets a normal pointing straight up instead of NaN.
                const glm::vec3 flat = glm::normalize(glm::cross(vs[std::size_t(tri[1].first)] - vs[std::size_t(tri[0].first)],
                                                                 vs[std::size_t(tri[2].first)] - vs[std::size_t(tri[0].first)]) +
                                                      glm::vec3(0, 1e-9f, 0));
                for (const auto& [vi, ni] : tri) {
                    const glm::vec3& p = vs[std::size_t(vi)];
                    const glm::vec3 n = ni >= 0 ? ns[std::size_t(ni)] : flat;
                    out->insert(out->end(), {p.x, p.y, p.z, n.x, n.y, n.z});
                }
            }
        }
    }
    return !out->empty();
}


// ---- Renderer -------------------------------------------------------------------------------

Renderer::Renderer() {
    // Compiles the lit fragment shader once per shadow mode. Its source text carries no #version
    // line, because that must come before the SHADOW_MODE define put in front here.
    for (int mode = 0; mode < 3; ++mode) {
        const std::string fs = "#version 330 core\n#define SHADOW_MODE " + std::to_string(mode) + "\n" + kLitFs;
        litPrograms_[mode] = Link(kLitVs, fs.c_str());
    }
    litProgram_ = litPrograms_[0];
    depthProgram_ = Link(kDepthVs, kDepthFs);
    skyProgram_ = Link(kSkyVs, kSkyFs);
    spriteProgram_ = Link(kSpriteVs, kSpriteFs);
    // A single failed program clears this flag, and Render checks it before using any of them.
    ok_ = litPrograms_[0] != 0 && litPrograms_[1] != 0 && litPrograms_[2] != 0 && depthProgram_ != 0 && skyProgram_ != 0 && spriteProgram_ != 0;
    // The core profile refuses to draw without a vertex array bound, even when the shader reads no
    // attributes. The sky uses this empty one.
    glGenVertexArrays(1, &emptyVao_);
    // Must come before the uploads below, as every mesh's vertex array records this buffer.
    glGenBuffers(1, &instanceVbo_);
    for (PrimitiveType t : {PrimitiveType::Box, PrimitiveType::Cylinder, PrimitiveType::Sphere, PrimitiveType::Capsule,
                            PrimitiveType::Cone, PrimitiveType::Plane}) {
        primitives_[t] = Upload(BuildPrimitive(t), instanceVbo_);
    }
    glGenVertexArrays(1, &spriteVao_);
    glGenBuffers(1, &spriteVbo_);
    glBindVertexArray(spriteVao_);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
    // A sprite vertex is 10 floats: position 3, uv 2, colour 4, shape 1. DrawSprites writes this
    // order and divides by the same 10 to count vertices.
    const GLsizei stride = 10 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(9 * sizeof(float)));
    glBindVertexArray(0);

    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a texture read return the result of a depth comparison instead of the depth, which
    // sampler2DShadow requires. With GL_LEQUAL a point no farther from the light than the stored
    // depth counts as lit, and linear filtering blends neighbouring results.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    // The framebuffer has depth and no colour, so drawing to and reading from colour are turned
    // off; GL 3.3 would otherwise report it as incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        LogLine(LogLevel::Warning, "renderer", "shadow map unavailable; drawing without shadows");
        // An id of 0 is how Render learns that there are no shadows. The depth texture is kept,
        // since Render binds it either way.
        glDeleteFramebuffers(1, &shadowFbo_);
        shadowFbo_ = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The GL context the objects were made in must still be current here.
Renderer::~Renderer() {
    auto drop = [](GpuMesh& g) {
        glDeleteBuffers(1, &g.vbo);
        glDeleteVertexArrays(1, &g.vao);
    };
    for (auto& [t, g] : primitives_) drop(g);
    // Entries that fell back to the box hold the names 0, which GL skips on delete, so the box's
    // own buffers are not deleted twice.
    for (auto& [p, g] : files_) drop(g);
    glDeleteBuffers(1, &spriteVbo_);
    glDeleteBuffers(1, &instanceVbo_);
    glDeleteVertexArrays(1, &spriteVao_);
    glDeleteVertexArrays(1, &emptyVao_);
    if (shadowFbo_ != 0) glDeleteFramebuffers(1, &shadowFbo_);
    glDeleteTextures(1, &shadowTex_);
    for (GLuint p : {litPrograms_[0], litPrograms_[1], litPrograms_[2], depthProgram_, skyProgram_, spriteProgram_}) {
        glDeleteProgram(p);
    }
    for (auto& [name, t] : viewTargets_) {
        glDeleteFramebuffers(1, &t.fbo);
        glDeleteTextures(1, &t.color);
        glDeleteRenderbuffers(1, &t.depth);
    }
}

// Finds the GPU mesh for a component, loading its file on first use. The pointer leads into the
// renderer's own maps; DrawItems hold on to it while the frame is drawn, so entries must not be
// removed in between.
const GpuMesh* Renderer::MeshFor(World& world, MeshRenderer& r) {
    if (r.primitive != PrimitiveType::Mesh) return &primitives_[r.primitive];
    auto it = files_.find(r.meshPath);
    if (it == files_.end()) {
        std::vector<float> data;
        GpuMesh g;
        if (!r.meshPath.empty() && ReadObj(world.content().FullPath(r.meshPath), &data)) {
            g = Upload(data, instanceVbo_);
        } else {
            LogLine(LogLevel::Warning, "renderer", "mesh file missing or unreadable, drawing a box: " + r.meshPath);
            g = primitives_[PrimitiveType::Box];
            g.vbo = 0;  // shared with the box: not ours to delete
            g.vao = 0;
        }
        // Failures are cached as well, so a missing file is looked for and logged once and not
        // again each frame.
        it = files_.emplace(r.meshPath, g).first;
    }
    if (it->second.vao == 0) return &primitives_[PrimitiveType::Box];
    // Done on every call and not just after loading, because several components can share one file
    // and each has to be told the extents.
    r.SetMeshExtents(it->second.center, it->second.extents);
    return &it->second;
}

// The caller sets up program, blending and depth writes first; this uploads the instance values
// and draws. An empty list draws nothing, and the last mesh's vertex array stays bound.
void Renderer::DrawInstanced(const std::vector<const DrawItem*>& items) {
    // Runs of the same mesh become one instanced draw; the order within the list is kept.
    std::size_t i = 0;
    std::vector<const DrawItem*> sorted = items;
    // Grouping goes by mesh address, so depth order survives among items of one mesh but not
    // between meshes. Callers that need strict order pass one item at a time.
    std::stable_sort(sorted.begin(), sorted.end(), [](const DrawItem* a, const DrawItem* b) { return a->mesh < b->mesh; });
    while (i < sorted.size()) {
        std::size_t j = i;
        instanceData_.clear();
        while (j < sorted.size() && sorted[j]->mesh == sorted[i]->mesh) {
            const DrawItem& it = *sorted[j];
            // The inverse transpose keeps normals at right angles to a surface that is stretched
            // unevenly: with a scale of (2, 1, 1) a normal's x part is halved, where the model
            // matrix itself would double it.
            const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
            const Material& m = *it.material;
            const glm::vec3 c = Linear(m.color), e = Linear(m.emission);
            const float* mp = glm::value_ptr(it.model);
            instanceData_.insert(instanceData_.end(), mp, mp + 16);
            const float* np = glm::value_ptr(nm);
            instanceData_.insert(instanceData_.end(), np, np + 9);
            // The fourth emission value carries the shader kind, since emission has no use for
            // alpha. A missing fresnel power counts as 3 and a missing offset as 0.5, the value at
            // which the offset term in the shader becomes zero.
            instanceData_.insert(instanceData_.end(),
                                 {c.r, c.g, c.b, m.color.a, e.r, e.g, e.b, float(int(m.shader)), m.GetFloat("_Glossiness"),
                                  m.HasFloat("_Fresnel_Power") ? m.GetFloat("_Fresnel_Power") : 3.f,
                                  m.HasFloat("_Offset") ? m.GetFloat("_Offset") : 0.5f, it.groundTiles ? 1.f : 0.f});
            ++j;
        }
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        // Replaces the buffer's whole contents for each run, so the driver can hand out fresh
        // memory while an earlier draw is still reading the old.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceData_.size() * sizeof(float)), instanceData_.data(), GL_STREAM_DRAW);
        glBindVertexArray(sorted[i]->mesh->vao);
        // Draws the whole run at once: meshes A B A A B end up as two draws, one of 3 instances
        // and one of 2.
        glDrawArraysInstanced(GL_TRIANGLES, 0, sorted[i]->mesh->count, GLsizei(j - i));
        ++stats_.drawCalls;
        i = j;
    }
}

// Fills the depth map as seen from the sun. It expects depth testing and depth writes to be on,
// and it leaves the viewport at the map's size, so the caller has to set its own again.
void Renderer::DrawShadowPass(const std::vector<DrawItem>& items, const glm::mat4& lightViewProj) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(depthProgram_);
    glUniformMatrix4fv(U(depthProgram_, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth a little away from the light, more on steep slopes. Together with
    // the bias in the shader this keeps lit surfaces from speckling themselves with shadow.
    glPolygonOffset(1.5f, 2.f);
    std::vector<const DrawItem*> casters;
    for (const DrawItem& it : items) {
        // The map stores one depth and no opacity, so a see-through object would throw a solid
        // shadow; it is left out.
        if (it.castShadows && !it.material->transparent()) casters.push_back(&it);
    }
    DrawInstanced(casters);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::DrawSky(const glm::mat4& invViewProj, const SceneLightingSettings& l, const glm::vec3& sunDir, bool fog) {
    // Meant to run after the opaque meshes and the ground: the triangle lies just in front of the
    // far plane, so the depth test lets it through where nothing nearer was drawn.
    glUseProgram(skyProgram_);
    glUniformMatrix4fv(U(skyProgram_, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(invViewProj));
    glUniform3fv(U(skyProgram_, "uTop"), 1, glm::value_ptr(Rgb(l.skyTop)));
    // With fog the horizon takes the fog's colour, so the fogged far ground melts into the sky.
    const glm::vec3 horizon = fog ? Rgb(l.fogColor) : Rgb(l.skyHorizon);
    glUniform3fv(U(skyProgram_, "uHorizon"), 1, glm::value_ptr(horizon));
    // Below the horizon the sky meets the fogged far ground: the same colour, so no seam shows.
    const glm::vec3 below = horizon;
    glUniform3fv(U(skyProgram_, "uBelow"), 1, glm::value_ptr(below));
    glUniform3fv(U(skyProgram_, "uSunDir"), 1, glm::value_ptr(sunDir));
    glUniform3f(U(skyProgram_, "uSunColor"), 1.f, 0.95f, 0.8f);
    // The sky must not leave depth behind, or it would take part in the depth tests of the sprites
    // and see-through meshes that follow.
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao_);
    // One triangle with corners (-1, -1), (3, -1) and (-1, 3) covers the whole screen; the shader
    // works the corners out from the vertex number, so no buffer is needed.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

namespace {
// True when the object or one of its parents carries an offscreen view.
bool UnderView(const GameObject& object, const std::vector<OffscreenView*>& views) {
    // Begins at the object itself, then climbs to the root, so the object carrying the view counts
    // too.
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        for (const OffscreenView* v : views) {
            if (&v->gameObject() == &t->gameObject()) return true;
        }
    }
    return false;
}
}  // namespace

void Renderer::RenderViews(World& world, const std::vector<OffscreenView*>& views) {
    // A screen full of new icons is drawn a few a frame, so opening it never stalls one frame.
    constexpr int kStillViewsPerFrame = 6;
    int still = 0;
    for (OffscreenView* view : views) {
        // A still view is drawn once: a drawnCount above 0 marks its picture as done, while live
        // views go through each frame.
        if (!view->live && view->drawnCount > 0) continue;
        // Counts just the still views that are due. Those over the limit keep a drawnCount of 0
        // and come up again next frame, so 14 new icons take three frames: 6, 6 and 2.
        if (!view->live && ++still > kStillViewsPerFrame) continue;
        // Keeps a zero or negative size from reaching GL, and a very large one from taking too
        // much memory.
        const glm::ivec2 size = glm::clamp(glm::ivec2(view->width, view->height), glm::ivec2(16), glm::ivec2(1024));
        // Targets are kept by name, so views need different names to have pictures of their own.
        ViewTarget& target = viewTargets_[view->name];
        // Storage is made on first use and again when the size changes; otherwise last frame's
        // texture and depth buffer are reused.
        if (target.fbo == 0 || target.size != size) {
            if (target.fbo == 0) {
                glGenFramebuffers(1, &target.fbo);
                glGenTextures(1, &target.color);
                glGenRenderbuffers(1, &target.depth);
            }
            target.size = size;
            glBindTexture(GL_TEXTURE_2D, target.color);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // Still pictures are drawn larger than they show; mipmaps smooth their edges on the way
            // down. A live one is drawn near the size it shows: making its mipmaps every frame
            // costs more than it gains.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, view->live ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
            glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                LogLine(LogLevel::Warning, "renderer", "offscreen view unavailable: " + view->name);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                continue;
            }
        }
        // What the view holds, and where it lies.
        std::vector<DrawItem> items;
        glm::vec3 lo(1e30f), hi(-1e30f);
        for (MeshRenderer* m : view->gameObject().GetComponentsInChildren<MeshRenderer>()) {
            if (!m->isActiveAndEnabled() || m->material.color.a <= 0.001f) continue;
            const glm::mat4 model = m->transform().localToWorld() * glm::translate(glm::mat4(1.f), m->offset);
            // MeshFor runs before worldBounds is asked below, so a mesh from a file has been given
            // its extents by then. Shadows and distance play no part in these pictures, hence
            // false and 0.
            items.push_back({MeshFor(world, *m), model, &m->material, false, 0.f});
            glm::vec3 c, e;
            m->worldBounds(&c, &e);
            lo = glm::min(lo, c - e);
            hi = glm::max(hi, c + e);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        glViewport(0, 0, size.x, size.y);
        // The background is fully transparent, so the picture can be laid over whatever is behind
        // it. This happens for a view with no meshes as well, which leaves an empty picture rather
        // than an old one.
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!items.empty()) {
            // A direction too short to normalize falls back to looking along -z.
            const glm::vec3 dir = glm::normalize(glm::length(view->viewDirection) > 1e-4f ? view->viewDirection
                                                                                          : glm::vec3(0, 0, -1));
            const float aspect = float(size.x) / float(size.y);
            const float halfFov = glm::radians(std::clamp(view->fieldOfView, 5.f, 120.f)) * 0.5f;
            glm::vec3 focus;
            float distance;
            // A positive distance means the view frames itself, with the focus given in its local
            // space. Otherwise the camera is placed to fit what was gathered above.
            if (view->distance > 0.f) {
                focus = view->transform().TransformPoint(view->focus);
                distance = view->distance;
            } else {
                // The bounding sphere fits the narrower side of the picture, with a small margin.
                focus = (lo + hi) * 0.5f;
                const float radius = std::max(0.05f, glm::length(hi - lo) * 0.5f);
                // A sphere touches the edge of the view cone at radius / sin(half angle). The
                // horizontal half angle comes from the vertical one and the aspect, and the
                // smaller is used. For a 30 degree field, a square picture and radius 1 this is
                // 1.08 / sin(15), about 4.17.
                distance = radius * 1.08f / std::sin(std::min(halfFov, std::atan(std::tan(halfFov) * aspect)));
            }
            const glm::vec3 eye = focus - dir * distance;
            // lookAt breaks down when the up vector is parallel to the view direction, so a view
            // straight up or down uses z instead.
            const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
            const glm::mat4 viewProj =
                glm::perspective(halfFov * 2.f, aspect, std::max(0.01f, distance * 0.05f), distance * 4.f) *
                glm::lookAt(eye, focus, up);
            const GLuint p = litPrograms_[0];
            glUseProgram(p);
            glUniformMatrix4fv(U(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
            // The variant without shadows ignores the light-space position, but its vertex shader
            // still computes it, so the matrix gets a plain value.
            glUniformMatrix4fv(U(p, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(glm::mat4(1.f)));
            // A studio light from above the camera's left shoulder.
            const glm::vec3 sun = glm::normalize(dir + glm::vec3(0.35f, -0.9f, 0.f));
            glUniform3fv(U(p, "uSunDir"), 1, glm::value_ptr(sun));
            glUniform3f(U(p, "uSunColor"), 1.05f, 1.f, 0.94f);
            glUniform3f(U(p, "uSkyAmbient"), 0.42f, 0.44f, 0.5f);
            glUniform3f(U(p, "uGroundAmbient"), 0.2f, 0.2f, 0.22f);
            glUniform3fv(U(p, "uCamPos"), 1, glm::value_ptr(eye));
            // Uniforms stay in the program between frames, and Render uses this same one when
            // shadows are off. Without these two lines the scene's fog and point lights would show
            // up in the pictures.
            glUniform1i(U(p, "uFog"), 0);
            glUniform1i(U(p, "uPointCount"), 0);
            std::vector<const DrawItem*> opaque, clear;
            for (const DrawItem& it : items) (it.material->transparent() ? clear : opaque).push_back(&it);
            // Views are drawn before Render sets its own state, so the depth test has to be
            // switched on here.
            glEnable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            DrawInstanced(opaque);
            if (!clear.empty()) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
                // One item per call, so that DrawInstanced does not regroup them by mesh.
                for (const DrawItem* it : clear) DrawInstanced({it});
                glDepthMask(GL_TRUE);
                glDisable(GL_BLEND);
            }
        }
        if (!view->live) {
            glBindTexture(GL_TEXTURE_2D, target.color);
            // The filter chosen for still pictures reads mipmaps, and GL treats such a texture as
            // incomplete until they exist.
            glGenerateMipmap(GL_TEXTURE_2D);
        }
        viewTextures_[view->name] = target.color;
        ++view->drawnCount;
    }
    // Back to the window, since Render draws the main scene without binding a framebuffer when
    // shadows are off.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
}

// Draws into the window's framebuffer at `size` pixels. When it returns, blending is off, depth
// writes are on and no vertex array is bound.
void Renderer::Render(World& world, glm::ivec2 size) {
    stats_ = {};
    Graphics& gfx = Graphics::Of(world);
    std::vector<OffscreenView*> views;
    for (OffscreenView* v : world.FindObjectsOfType<OffscreenView>()) {
        // The name is the key under which the texture is stored, so a view without one is skipped.
        if (v->isActiveAndEnabled() && !v->name.empty()) views.push_back(v);
    }
    // Comes before the viewport and clear below, because drawing the views changes the viewport,
    // the clear colour and the framebuffer.
    if (ok_ && !views.empty()) RenderViews(world, views);
    const SceneLightingSettings& light = gfx.lighting();
    // The scene has to ask for fog and the graphics settings have to allow it.
    const bool fog = light.fog && gfx.fogEnabled();

    glViewport(0, 0, size.x, size.y);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Clearing comes before the ok_ check, so the window still shows the horizon colour when the
    // shaders failed.
    glClearColor(light.skyHorizon.r, light.skyHorizon.g, light.skyHorizon.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (!ok_) return;
    Camera* cam = Camera::main(world);
    // Without a camera (menus) the world is seen from a fixed backdrop view: sky, sun and
    // ground, with the menu drawn on top.
    glm::mat4 view, proj;
    glm::vec3 camPos, camFwd, camRight, camUp;
    if (cam != nullptr) {
        view = cam->viewMatrix();
        proj = cam->projectionMatrix();
        camPos = cam->transform().position();
        camFwd = cam->transform().forward();
        camRight = cam->transform().right();
        camUp = cam->transform().up();
    } else {
        camPos = {0.f, 2.5f, -12.f};
        camFwd = glm::normalize(glm::vec3(0.f, -0.06f, 1.f));
        camRight = {1.f, 0.f, 0.f};
        // Forward crossed with right gives up in this world, where z points ahead: (0, 0, 1) x (1,
        // 0, 0) = (0, 1, 0).
        camUp = glm::normalize(glm::cross(camFwd, camRight));
        // Moves the camera to the origin, then turns the axes (a rotation's transpose is its
        // inverse), then flips z, because OpenGL looks along -z while the camera's forward is +z.
        // A point 1 unit ahead ends at z = -1.
        view = glm::scale(glm::mat4(1.f), glm::vec3(1.f, 1.f, -1.f)) *
               glm::mat4(glm::transpose(glm::mat3(camRight, camUp, camFwd))) *
               glm::translate(glm::mat4(1.f), -camPos);
        proj = glm::perspective(glm::radians(60.f), float(size.x) / float(std::max(1, size.y)), 0.1f, 500.f);
    }
    const glm::mat4 viewProj = proj * view;

    // The sun: the first active directional light, or a default from high up front-left.
    Light* sun = nullptr;
    std::vector<Light*> points;
    for (Light* l : world.FindObjectsOfType<Light>()) {
        if (!l->isActiveAndEnabled()) continue;
        if (l->type == LightType::Directional) {
            if (sun == nullptr) sun = l;
        } else {
            points.push_back(l);
        }
    }
    glm::vec3 sunDir = sun != nullptr ? sun->transform().forward() : glm::normalize(glm::vec3(0.4f, -0.8f, 0.45f));
    // Keeps the light coming from above even when the object points level or upward: (1, 0, 0)
    // becomes (1, -0.15, 0), about (0.989, -0.148, 0) once normalized. A level sun would stretch
    // shadows without end.
    if (sunDir.y > -0.15f) sunDir = glm::normalize(glm::vec3(sunDir.x, -0.15f, sunDir.z));
    const glm::vec3 sunColor = sun != nullptr ? Linear(sun->color) * sun->intensity * 1.1f : glm::vec3(1.05f, 1.f, 0.92f);
    const ShadowQuality shadows =
        sun != nullptr ? sun->effectiveShadows() : (gfx.qualityShadows() == ShadowQuality::None ? ShadowQuality::None
                                                                                                : gfx.qualityShadows());
    // Nearest first, so the cut below drops the lights farthest from the camera.
    std::sort(points.begin(), points.end(), [&](Light* a, Light* b) {
        return glm::distance(a->transform().position(), camPos) < glm::distance(b->transform().position(), camPos);
    });
    // Eight is the length of the uPointPos and uPointColor arrays in the lit shader; the two must
    // change together.
    if (points.size() > 8) points.resize(8);

    // Everything to draw this frame.
    std::vector<DrawItem> items;
    for (MeshRenderer* m : world.FindObjectsOfType<MeshRenderer>()) {
        if (!m->isActiveAndEnabled() || m->material.color.a <= 0.001f) continue;
        // Objects that belong to an offscreen view show up in its picture and not in the main
        // scene.
        if (!views.empty() && UnderView(m->gameObject(), views)) continue;
        glm::mat4 model = m->transform().localToWorld() * glm::translate(glm::mat4(1.f), m->offset);
        const GpuMesh* mesh = MeshFor(world, *m);
        // Measured to the mesh's origin, the translation column of the matrix, and not to its
        // nearest point. Both depth sorts below use it.
        const float d = glm::distance(glm::vec3(model[3]), camPos);
        items.push_back({mesh, model, &m->material, m->castShadows, d});
    }
    stats_.meshes = int(items.size());

    // Shadow map around where the camera looks.
    glm::mat4 lightViewProj(1.f);
    // Hard shadows use a 1024 map: on a software renderer the shadow pass fills every texel the
    // map's ground covers, and 2048 costs four times as much for edges that PCF blurs anyway.
    const int wantSize = shadows == ShadowQuality::Soft ? 2048 : 1024;
    // New storage is made just when the wanted size differs. The framebuffer refers to the texture
    // by name, so it need not be attached again.
    if (shadows != ShadowQuality::None && shadowFbo_ != 0 && wantSize != shadowSize_) {
        shadowSize_ = wantSize;
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                     nullptr);
    }
    const bool useShadows = shadows != ShadowQuality::None && shadowFbo_ != 0;
    if (useShadows) {
        // The map covers a square 76 units wide, centred 22.8 units ahead of the camera, so little
        // of it is spent on ground behind the view.
        const float radius = 38.f;
        glm::vec3 focus = camPos + camFwd * (radius * 0.6f);
        // Holds the centre between the ground and the camera's height, so looking up or down does
        // not carry the covered area off into the sky or below the ground.
        focus.y = std::max(light.groundHeight, std::min(focus.y, camPos.y));
        const glm::vec3 up = std::abs(sunDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        // The light's eye sits 80 units back toward the sun. With the depth range of 1 to 200
        // below, casters count from 79 units before the centre to 120 behind it.
        glm::mat4 lightView = glm::lookAt(focus - sunDir * 80.f, focus, up);
        // Snap to shadow texels so the edges do not crawl as the camera moves.
        const float texel = 2.f * radius / float(shadowSize_);
        glm::vec4 origin = lightView * glm::vec4(0, 0, 0, 1);
        // Rounds the world origin's place in the light's view down to whole texels. With a 1024
        // map a texel is 76 / 1024, about 0.074, so an origin at 0.10 moves to 0.074. The shift is
        // applied on the left because it is measured in light space.
        const glm::vec2 snapped = glm::floor(glm::vec2(origin) / texel) * texel;
        lightView = glm::translate(glm::mat4(1.f), glm::vec3(snapped - glm::vec2(origin), 0.f)) * lightView;
        const glm::mat4 lightProj = glm::ortho(-radius, radius, -radius, radius, 1.f, 200.f);
        lightViewProj = lightProj * lightView;
        DrawShadowPass(items, lightViewProj);
        // The shadow pass left the viewport at the size of its map.
        glViewport(0, 0, size.x, size.y);
    }

    // The enum value picks the shader variant, so ShadowQuality must keep the numbers that
    // SHADOW_MODE uses: 0 none, 1 hard, 2 soft.
    litProgram_ = litPrograms_[useShadows ? int(shadows) : 0];
    glUseProgram(litProgram_);
    const GLuint p = litProgram_;
    glUniformMatrix4fv(U(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniformMatrix4fv(U(p, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    glUniform3fv(U(p, "uSunDir"), 1, glm::value_ptr(sunDir));
    glUniform3fv(U(p, "uSunColor"), 1, glm::value_ptr(sunColor));
    const glm::vec3 amb = Linear(light.ambient);
    // Surfaces facing down get less than half of the sky's light plus a little of the ground's
    // colour, as if bounced back up.
    const glm::vec3 groundAmb = amb * 0.45f + Linear(light.groundColor) * 0.12f;
    glUniform3fv(U(p, "uSkyAmbient"), 1, glm::value_ptr(amb));
    glUniform3fv(U(p, "uGroundAmbient"), 1, glm::value_ptr(groundAmb));
    glUniform3fv(U(p, "uCamPos"), 1, glm::value_ptr(camPos));
    glUniform1i(U(p, "uFog"), fog ? 1 : 0);
    // Not squared like the other colours, because the shader mixes fog in after its sqrt.
    glUniform3fv(U(p, "uFogColor"), 1, glm::value_ptr(Rgb(light.fogColor)));
    glUniform2f(U(p, "uFogRange"), light.fogStart, light.fogEnd);
    glUniform1f(U(p, "uShadowTexel"), 1.f / float(shadowSize_));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glUniform1i(U(p, "uShadow"), 0);
    glUniform1i(U(p, "uPointCount"), int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const glm::vec3 lp = points[i]->transform().position();
        // The shader divides by the range, so it must not be zero.
        const glm::vec4 pos(lp, std::max(0.1f, points[i]->range));
        const glm::vec3 col = Linear(points[i]->color) * points[i]->intensity;
        // Array elements are looked up one by one, each under its own name, such as uPointPos[3].
        glUniform4fv(U(p, ("uPointPos[" + std::to_string(i) + "]").c_str()), 1, glm::value_ptr(pos));
        glUniform3fv(U(p, ("uPointColor[" + std::to_string(i) + "]").c_str()), 1, glm::value_ptr(col));
    }
    // Opaque meshes near to far (early depth rejection saves shading), then the endless ground
    // under everything, then the sky only where nothing was drawn.
    std::vector<const DrawItem*> opaque;
    for (const DrawItem& it : items) {
        if (!it.material->transparent()) opaque.push_back(&it);
    }
    std::sort(opaque.begin(), opaque.end(), [](const DrawItem* a, const DrawItem* b) { return a->distance < b->distance; });
    DrawInstanced(opaque);
    Material ground;
    DrawItem groundItem{};
    if (light.drawGround) {
        ground.color = light.groundColor;
        // The ground follows the camera in steps of 8, two of the shader's 4-unit tiles, and so
        // seems endless. A camera at x = 13.5 puts the centre at 8, and the scaled plane reaches
        // 600 units to each side of it.
        glm::mat4 model = glm::translate(glm::mat4(1.f), glm::vec3(std::floor(camPos.x / 8.f) * 8.f, light.groundHeight,
                                                                   std::floor(camPos.z / 8.f) * 8.f));
        model = glm::scale(model, glm::vec3(120.f, 1.f, 120.f));
        groundItem = {&primitives_[PrimitiveType::Plane], model, &ground, false, 0.f, true};
        DrawInstanced({&groundItem});
    }
    DrawSky(glm::inverse(viewProj), light, sunDir, fog);

    // Sprites come before the see-through meshes and neither writes depth, so where the two
    // overlap the mesh is blended over the sprite, whichever is nearer.
    DrawSprites(world, viewProj, camPos, camRight, camUp);

    // Transparent meshes, far to near.
    std::vector<const DrawItem*> clear;
    for (const DrawItem& it : items) {
        if (it.material->transparent()) clear.push_back(&it);
    }
    std::sort(clear.begin(), clear.end(), [](const DrawItem* a, const DrawItem* b) { return a->distance > b->distance; });
    if (!clear.empty()) {
        // The sky and the sprites switched programs. The uniforms set earlier are still stored in
        // the lit program, so making it current again is enough.
        glUseProgram(litProgram_);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // See-through meshes are tested against the opaque depth but write none themselves, so one
        // does not cut holes into another.
        glDepthMask(GL_FALSE);
        // Blending depends on strict far-to-near order, and a single call with the whole list
        // would group it by mesh.
        for (const DrawItem* it : clear) DrawInstanced({it});
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
}

void Renderer::DrawSprites(World& world, const glm::mat4& viewProj, const glm::vec3& camPos, const glm::vec3& camRight,
                           const glm::vec3& camUp) {
    spriteData_.clear();
    // Additive particles need another blend function, so they collect in a list of their own and
    // are drawn last.
    std::vector<float> additive;
    auto quad = [](std::vector<float>& out, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                   const glm::vec3& d, const glm::vec4& ca, const glm::vec4& cb, float shape) {
        // a-b bottom edge, d-c top edge; uv 0..1 across.
        const glm::vec3 pts[6] = {a, b, c, a, c, d};
        const glm::vec2 uv[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        const glm::vec4 col[6] = {ca, cb, cb, ca, cb, ca};
        for (int i = 0; i < 6; ++i) {
            out.insert(out.end(), {pts[i].x, pts[i].y, pts[i].z, uv[i].x, uv[i].y, col[i].r, col[i].g, col[i].b,
                                   col[i].a, shape});
        }
    };

    // Blob shadows first: they lie on the ground under everything else that is see-through.
    for (BlobShadow* s : world.FindObjectsOfType<BlobShadow>()) {
        // Without a ground point there is nothing for the shadow to lie on.
        if (!s->isActiveAndEnabled() || !s->groundPoint()) continue;
        const glm::vec3 g = *s->groundPoint();
        const float height = std::max(0.f, s->transform().position().y - g.y);
        // Fades evenly to nothing at maxDistance while the blob grows by 8 percent per unit of
        // height: with maxDistance 4 and height 1 the opacity is 0.75 of full and the radius 1.08
        // times its base. The floor of 0.1 avoids dividing by zero.
        const float fade = std::clamp(1.f - height / std::max(0.1f, s->maxDistance), 0.f, 1.f);
        const float r = s->radius * (1.f + height * 0.08f);
        const glm::vec4 c(0.08f, 0.1f, 0.16f, s->opacity * fade);
        quad(spriteData_, g + glm::vec3(-r, 0, -r), g + glm::vec3(r, 0, -r), g + glm::vec3(r, 0, r),
             g + glm::vec3(-r, 0, r), c, c, 2.f);
    }
    // Lines: ribbons turned toward the camera.
    for (LineRenderer* l : world.FindObjectsOfType<LineRenderer>()) {
        // One point makes no segment, and n - 1 is used as a divisor below.
        if (!l->isActiveAndEnabled() || l->positions.size() < 2) continue;
        const std::vector<glm::vec3> pts = l->WorldPositions();
        const std::size_t n = pts.size();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            // Position along the line goes by point number and not by length: with 5 points the
            // third is at 0.5, however the points are spaced.
            const float u0 = float(i) / float(n - 1), u1 = float(i + 1) / float(n - 1);
            const glm::vec3 dir = pts[i + 1] - pts[i];
            // Two equal points in a row have no direction to turn a ribbon around, so that segment
            // is skipped.
            if (glm::dot(dir, dir) < 1e-10f) continue;
            auto side = [&](const glm::vec3& at, float u) {
                // The sideways vector is at right angles to both the segment and the line of
                // sight, which turns the ribbon's flat face to the camera.
                glm::vec3 s = glm::cross(dir, camPos - at);
                const float len = glm::length(s);
                // When the camera looks straight along the segment the cross product vanishes, and
                // the camera's right stands in for it.
                s = len > 1e-6f ? s / len : camRight;
                return s * (glm::mix(l->startWidth, l->endWidth, u) * 0.5f);
            };
            // Worked out separately at both ends, as the line of sight and the width can differ
            // between them.
            const glm::vec3 s0 = side(pts[i], u0), s1 = side(pts[i + 1], u1);
            const glm::vec4 c0 = glm::mix(l->startColor, l->endColor, u0);
            const glm::vec4 c1 = glm::mix(l->startColor, l->endColor, u1);
            // Corners: bottom edge at point i, top at point i + 1.
            const glm::vec3 pts6[6] = {pts[i] - s0, pts[i] + s0, pts[i + 1] + s1, pts[i] - s0, pts[i + 1] + s1,
                                       pts[i + 1] - s1};
            const glm::vec4 cols[6] = {c0, c0, c1, c0, c1, c1};
            for (int k = 0; k < 6; ++k) {
                spriteData_.insert(spriteData_.end(), {pts6[k].x, pts6[k].y, pts6[k].z, 0.5f, 0.5f, cols[k].r, cols[k].g,
                                                       cols[k].b, cols[k].a, 1.f});
            }
        }
    }
    // Particles: camera-facing quads; confetti spins as flat squares.
    for (ParticleSystem* ps : world.FindObjectsOfType<ParticleSystem>()) {
        if (!ps->isActiveAndEnabled() || ps->particles().empty()) continue;
        const ParticleSettings& s = ps->settings;
        std::vector<float>& out = s.additive ? additive : spriteData_;
        const glm::vec3 scale = ps->transform().lossyScale();
        // Particles in local space grow with their object, by its largest axis so that they stay
        // square; the others keep the size they were given.
        const float sizeScale = s.simulationSpace == SimulationSpace::Local ? std::max(scale.x, std::max(scale.y, scale.z))
                                                                              : 1.f;
        for (const Particle& pt : ps->particles()) {
            const glm::vec3 at = ps->WorldPosition(pt);
            const float u = std::clamp(pt.age / pt.lifetime, 0.f, 1.f);
            glm::vec4 c = pt.color;
            // Opacity holds for the first 66 percent of a particle's life and then falls to zero:
            // at u = 0.83 the factor is 1 - 0.17 / 0.34 = 0.5.
            if (s.fadeOut && u > 0.66f) c.a *= 1.f - (u - 0.66f) / 0.34f;
            if (u < 0.08f) c.a *= u / 0.08f;  // no popping in
            const float h = pt.size * 0.5f * sizeScale;
            glm::vec3 r = camRight * h, up = camUp * h;
            if (s.spin) {
                const float a = glm::radians(pt.rotation);
                // Turns the quad's two axes by the particle's angle. The new right axis waits in
                // rr because the next line still needs the old one.
                const glm::vec3 rr = r * std::cos(a) + up * std::sin(a);
                up = -r * std::sin(a) + up * std::cos(a) * std::abs(std::cos(a * 0.7f));  // flutter
                r = rr;
            }
            quad(out, at - r - up, at + r - up, at + r + up, at - r + up, c, c, s.spin ? 1.f : 0.f);
            ++stats_.particles;
        }
    }
    // Leaves before touching any GL state when there is nothing to draw.
    if (spriteData_.empty() && additive.empty()) return;
    glUseProgram(spriteProgram_);
    glUniformMatrix4fv(U(spriteProgram_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(U(spriteProgram_, "uCamPos"), 1, glm::value_ptr(camPos));
    Graphics& gfx = Graphics::Of(world);
    glUniform1i(U(spriteProgram_, "uFog"), gfx.lighting().fog && gfx.fogEnabled() ? 1 : 0);
    glUniform3fv(U(spriteProgram_, "uFogColor"), 1, glm::value_ptr(Rgb(gfx.lighting().fogColor)));
    glUniform2f(U(spriteProgram_, "uFogRange"), gfx.lighting().fogStart, gfx.lighting().fogEnd);
    glBindVertexArray(spriteVao_);
    // A vertex array does not remember this binding, and the glBufferData calls in flush write to
    // whichever buffer is bound.
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
    glEnable(GL_BLEND);
    // Sprites are hidden by solid things in front of them but write no depth, so their soft edges
    // do not block what is drawn later.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.f, -2.f);  // blob shadows sit on the ground without fighting it
    auto flush = [&](const std::vector<float>& data) {
        if (data.empty()) return;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(data.size() / 10));
        ++stats_.drawCalls;
    };
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    flush(spriteData_);
    // Adds the sprite's light to what is on screen without dimming it, so the order among additive
    // particles does not matter.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    flush(additive);
    // Puts back the state the see-through meshes and the next frame count on; with depth writes
    // left off, the next frame could not clear its depth buffer.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace mimicry::desktop
