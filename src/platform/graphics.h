// Rendering components as the game sees them: camera, lights, meshes with colour materials,
// lines, CPU particles, camera-facing text, blob shadows, the full-screen fade, and the screen
// and quality settings of the window.
//
// Everything here is plain state that lives in one World and works the same headless: a
// particle system simulates, a line keeps its points, the camera projects, whether or not a
// window draws them. The desktop renderer reads these components once per frame, after the
// world's frame has run; nothing here calls it. All calls are main-thread only.
//
// Colours are linear RGBA in 0..1. Lengths in metres, angles in degrees.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace mimicry {

using Color = glm::vec4;

// A few named colours of the game's palette, so code and scenes agree on them.
namespace palette {
inline constexpr Color kWhite{1.f, 1.f, 1.f, 1.f};
inline constexpr Color kClear{0.f, 0.f, 0.f, 0.f};
inline constexpr Color kHunter{0.93f, 0.36f, 0.30f, 1.f};   // warm coral
inline constexpr Color kProp{0.30f, 0.62f, 0.93f, 1.f};     // sky blue
inline constexpr Color kGoal{0.99f, 0.80f, 0.25f, 1.f};     // sunflower
inline constexpr Color kGrass{0.47f, 0.74f, 0.38f, 1.f};
inline constexpr Color kStone{0.78f, 0.76f, 0.72f, 1.f};
inline constexpr Color kWood{0.72f, 0.52f, 0.34f, 1.f};
}  // namespace palette

class MeshRenderer;

// ---- screen, quality, scene-wide lighting ---------------------------------------------------

// FullScreenWindow is the borderless window over the whole desktop; ExclusiveFullScreen switches
// the display to the chosen resolution.
enum class ScreenMode { Windowed = 0, FullScreenWindow = 1, ExclusiveFullScreen = 2 };
enum class ShadowQuality { None = 0, Hard = 1, Soft = 2 };
enum class AntiAliasing { None = 0, Smaa = 1 };

// The window and rendering settings of one world. The game (settings) writes them; the desktop
// runner applies changes at the start of the next frame and writes back the real window size.
// Headless, they are kept and nothing else happens.
struct DisplaySettings {
    int width = 1280;   // window (or full-screen) size in pixels
    int height = 720;
    ScreenMode screenMode = ScreenMode::Windowed;
    bool vSync = true;
    int targetFrameRate = -1;  // frames per second, -1 = no limit
    int qualityLevel = 2;      // 0..3; values outside are kept but treated as the nearest
    // The game holds the cursor: hidden, and the mouse reports relative motion only (look).
    // The window lets go of it while it has no focus.
    bool cursorLocked = false;
    // The display's own modes (width x height, largest first), written by the window when it
    // opens; empty headless.
    std::vector<glm::ivec2> resolutions;
};

// Sky, fog and ambient light of the current scene. Scenes may override them with a
// `SceneLighting` component.
struct SceneLightingSettings {
    Color skyTop{0.42f, 0.67f, 0.93f, 1.f};
    Color skyHorizon{0.86f, 0.92f, 0.97f, 1.f};
    Color groundColor{0.50f, 0.72f, 0.42f, 1.f};  // the endless ground plane below everything
    float groundHeight = -0.02f;                  // y of that plane; set very low to hide it
    bool drawGround = true;
    Color ambient{0.46f, 0.48f, 0.55f, 1.f};      // sky light from above; half of it from below
    bool fog = true;
    Color fogColor{0.82f, 0.89f, 0.96f, 1.f};
    float fogStart = 40.f;
    float fogEnd = 160.f;
};

// Per-world rendering state: display settings, scene lighting, and the hooks a renderer
// installs. Reach it with Graphics::Of(world).
class Graphics {
public:
    explicit Graphics(World& world);
    static Graphics& Of(World& world);

    DisplaySettings& display() { return display_; }
    const DisplaySettings& display() const { return display_; }
    // Size the UI and cameras use: the window's drawable size when a window exists, else the
    // display settings' size.
    glm::ivec2 screenSize() const;
    // Renderer: the real drawable size, each frame.
    void SetScreenSize(glm::ivec2 size) { screen_ = size; }

    SceneLightingSettings& lighting() { return lighting_; }

    // Quality rules of the settings table: fog from 2 up, shadows hard at 2 and soft at 3,
    // SMAA at 3. Values outside 0..3 count as the nearest end for these rules.
    bool fogEnabled() const;
    ShadowQuality qualityShadows() const;
    AntiAliasing antiAliasing() const;

    // Where blob shadows land below a point: the game may install a physics probe (distance
    // down to the ground, or nullopt for none). Without one a shadow lands on the highest top of
    // a solid mesh's box below it (other than its own character's), or on the ground height.
    using GroundProbe = std::function<std::optional<float>(const glm::vec3& from, float maxDistance)>;
    void SetGroundProbe(GroundProbe probe) { probe_ = std::move(probe); }
    bool hasGroundProbe() const { return static_cast<bool>(probe_); }
    // The probe's answer, or the distance down to the ground height without one.
    std::optional<float> ProbeGround(const glm::vec3& from, float maxDistance) const;

    // World boxes of the solid meshes, computed once per frame (blob shadows look below
    // themselves in these).
    struct SolidBox {
        glm::vec3 center{0.f};
        glm::vec3 extents{0.f};
        Ref<MeshRenderer> renderer;
    };
    const std::vector<SolidBox>& SolidBoxes();

    // True while a window draws this world (the desktop runner sets it).
    bool hasWindow() const { return hasWindow_; }
    void SetHasWindow(bool has) { hasWindow_ = has; }

private:
    World& world_;
    DisplaySettings display_;
    SceneLightingSettings lighting_;
    glm::ivec2 screen_{0, 0};
    GroundProbe probe_;
    bool hasWindow_ = false;
    std::vector<SolidBox> boxes_;
    std::uint64_t boxesFrame_ = 0;
};

// Overrides the scene-wide lighting while active (put one in a scene file).
class SceneLighting : public Component {
    MIMICRY_COMPONENT(SceneLighting)
public:
    SceneLightingSettings settings;
    void OnEnabled() override;
};

// ---- materials ------------------------------------------------------------------------------

enum class ShaderKind {
    Lit = 0,      // soft diffuse with a rim, the default
    Unlit = 1,    // flat colour (effects, markers)
    Fresnel = 2,  // see-through bubble: edges opaque, centre clear ("_Fresnel_Power", "_Offset")
};

// A colour material. Each renderer owns its own copy (changing one mesh never changes another).
// Alpha below 1 draws it transparent, after the opaque meshes.
struct Material {
    Color color = palette::kWhite;
    ShaderKind shader = ShaderKind::Lit;
    Color emission{0.f, 0.f, 0.f, 0.f};  // added on top of lighting, rgb only
    // Named float properties ("_Offset", "_Fresnel_Power", "_Glossiness"). Unknown names are kept
    // for the game and ignored by the renderer.
    std::map<std::string, float, std::less<>> floats;

    void SetFloat(std::string_view name, float value);
    // 0 when unset.
    float GetFloat(std::string_view name) const;
    bool HasFloat(std::string_view name) const { return floats.find(name) != floats.end(); }
    bool transparent() const { return color.a < 0.999f || shader == ShaderKind::Fresnel; }
};

// ---- camera and lights ----------------------------------------------------------------------

// A camera; the one tagged "MainCamera" draws the world. Looks along its transform's +z.
class Camera : public Component {
    MIMICRY_COMPONENT(Camera)
public:
    float fieldOfView = 60.f;  // vertical, degrees
    float nearClipPlane = 0.1f;
    float farClipPlane = 500.f;
    Color backgroundColor{0.f, 0.f, 0.f, 0.f};  // alpha 0: draw the sky
    // A post-processing layer on this camera (outline and edge effects); quality 0 turns it off.
    bool postProcessing = false;

    // The active camera tagged "MainCamera", else the first active camera; nullptr when none.
    static Camera* main(World& world);

    float aspect() const;  // from the world's screen size
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix() const;
    // Screen points are pixels from the top left, z = distance in front of the camera (negative
    // behind it).
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // A ray from the camera through a screen pixel (top-left origin).
    struct ScreenRay {
        glm::vec3 origin;
        glm::vec3 direction;
    };
    ScreenRay ScreenPointToRay(const glm::vec2& pixel) const;
};

enum class LightType { Directional = 0, Point = 1 };

// A light. Directional lights shine along their transform's +z. At most one directional light
// casts shadows (the first active one whose `shadows` is not None) and at most 8 point lights
// are drawn, nearest to the camera first.
class Light : public Component {
    MIMICRY_COMPONENT(Light)
public:
    LightType type = LightType::Directional;
    Color color{1.f, 0.97f, 0.92f, 1.f};
    float intensity = 1.f;
    float range = 10.f;  // point lights
    ShadowQuality shadows = ShadowQuality::Hard;  // asked for; quality may lower it
    // The shadows actually drawn: the light's own choice limited by the quality level, except on
    // objects tagged "IgnoreSettings".
    ShadowQuality effectiveShadows() const;
};

// ---- meshes ---------------------------------------------------------------------------------

enum class PrimitiveType { Box = 0, Cylinder = 1, Sphere = 2, Capsule = 3, Cone = 4, Plane = 5, Mesh = 6 };

// "box", "cylinder", "sphere", "capsule", "cone", "plane", "mesh"; nullopt otherwise.
std::optional<PrimitiveType> PrimitiveFromName(std::string_view name);
std::string_view PrimitiveName(PrimitiveType type);

// Unit shapes, centred on the object: a box of 1 m, a sphere of 1 m diameter, a cylinder and a
// capsule 2 m high and 1 m wide (their y runs -1..1), a cone 1 m wide and 1 m high (base at
// y = -0.5, tip at 0.5), a plane of 10 m x 10 m at y = 0 facing up. The object's scale sizes them.
// `Mesh` draws a file under content/ in the simple Wavefront form (v, vn, f lines; faces with
// more than three corners are fanned), read by the renderer.
class MeshRenderer : public Component {
    MIMICRY_COMPONENT(MeshRenderer)
public:
    PrimitiveType primitive = PrimitiveType::Box;
    std::string meshPath;  // content path for `Mesh`, e.g. "meshes/Barrel.obj"
    Material material;
    bool castShadows = true;
    // Offset of the shape from the object (the model's pivot may sit at its feet).
    glm::vec3 offset{0.f};

    // The material of this renderer (its own copy).
    Material& GetMaterial() { return material; }
    // Half size of the unshaped, unscaled shape (a box: 0.5 each way; a plane: 5, 0, 5). Mesh
    // files report their own box once the renderer has read them, a unit box before.
    glm::vec3 localExtents() const;
    // Axis-aligned world box of the shape under the object's full transform.
    void worldBounds(glm::vec3* center, glm::vec3* extents) const;
    void SetMeshExtents(const glm::vec3& center, const glm::vec3& extents);  // renderer

private:
    glm::vec3 meshCenter_{0.f};
    glm::vec3 meshExtents_{0.5f};
};

// ---- lines ----------------------------------------------------------------------------------

// A line through points, drawn as a camera-facing ribbon. Width and colour blend from the
// first point to the last.
class LineRenderer : public Component {
    MIMICRY_COMPONENT(LineRenderer)
public:
    std::vector<glm::vec3> positions;
    bool useWorldSpace = true;  // false: points are in the object's local space
    Color startColor = palette::kWhite;
    Color endColor = palette::kWhite;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    bool unlit = true;

    int positionCount() const { return int(positions.size()); }
    void SetPositionCount(int count);  // new points start at the origin
    void SetPosition(int index, const glm::vec3& p);  // ignored outside the range
    glm::vec3 GetPosition(int index) const;           // origin outside the range
    void SetPositions(std::vector<glm::vec3> points) { positions = std::move(points); }
    void SetWidth(float width) { startWidth = endWidth = width; }
    void SetColors(const Color& start, const Color& end) {
        startColor = start;
        endColor = end;
    }
    // Points in world space, whatever `useWorldSpace` says.
    std::vector<glm::vec3> WorldPositions() const;
};

// A wave drawn from its own object to an optional target: the capture link and the grapple
// rope. It fills the LineRenderer on its object (adding one if missing) in late update. With no
// target (or an inactive one), the line is empty.
class WaveLine : public Component {
    MIMICRY_COMPONENT(WaveLine)
public:
    GameObject* target = nullptr;
    float traceWidth = 0.1f;     // line width
    float waveFrequency = 1.f;   // waves along the line; 0 draws it straight
    float amplitude = 0.15f;     // metres, scaled down near both ends
    float waveSpeed = 2.f;       // waves travel toward the target, cycles per second
    int segments = 24;

    void SetTarget(GameObject* t) { target_ = t; target = t; }
    GameObject* GetTarget() const;

    void OnCreate() override;
    void OnLateUpdate() override;

private:
    Ref<GameObject> target_;
    LineRenderer* line_ = nullptr;
};

// ---- particles ------------------------------------------------------------------------------

enum class ParticlePreset { Custom = 0, Poof = 1, Confetti = 2, Smoke = 3, Sparks = 4 };
enum class ParticleShape { Sphere = 0, Cone = 1, Box = 2 };
enum class SimulationSpace { Local = 0, World = 1 };

struct Particle {
    glm::vec3 position{0.f};   // in the system's simulation space
    glm::vec3 velocity{0.f};
    Color color = palette::kWhite;  // start colour; faded by the system over the lifetime
    float startSize = 0.2f;
    float size = 0.2f;         // current, from startSize and the size curve
    float rotation = 0.f;      // degrees, for confetti
    float angularVelocity = 0.f;
    float lifetime = 1.f;      // total seconds
    float age = 0.f;
};

struct ParticleSettings {
    float duration = 1.f;       // one cycle of emission
    bool looping = false;
    bool playOnAwake = false;
    float startDelay = 0.f;
    glm::vec2 startLifetime{0.6f, 1.f};  // random in [x, y]
    glm::vec2 startSpeed{1.f, 2.f};
    glm::vec2 startSize{0.1f, 0.2f};
    Color startColorA = palette::kWhite;  // each particle takes a random mix of A and B
    Color startColorB = palette::kWhite;
    std::vector<Color> colors;    // when not empty, each particle takes one of these instead
    float gravityModifier = 0.f;  // times 9.81 m/s² downward
    float drag = 0.f;             // velocity lost per second, fraction
    float rateOverTime = 0.f;     // particles per second while emitting
    int burstCount = 0;           // particles at the start of each cycle
    int maxParticles = 200;
    ParticleShape shape = ParticleShape::Sphere;
    float shapeRadius = 0.2f;
    float shapeAngle = 25.f;            // cone half angle
    // Box: x and y centred on the object, z from the object forward to its z (a beam's length).
    glm::vec3 shapeBoxSize{1.f, 1.f, 1.f};
    SimulationSpace simulationSpace = SimulationSpace::World;
    // Size over the lifetime: from 1 at birth toward this factor at death.
    float endSizeFactor = 1.f;
    bool fadeOut = true;      // alpha to 0 over the last third of the lifetime
    bool spin = false;        // random rotation and spin (confetti)
    bool additive = false;    // drawn glowing (sparks, lasers)
};

// Settings of a preset, tuned to read well in the game's look.
ParticleSettings ParticlePresetSettings(ParticlePreset preset);

// A CPU particle system. It simulates in late update on the world's clock with its own seeded
// generator (never the world's, so effects do not change a game's random draws).
class ParticleSystem : public Component {
    MIMICRY_COMPONENT(ParticleSystem)
public:
    ParticlePreset preset = ParticlePreset::Custom;  // a file's "preset" applies its settings
    ParticleSettings settings;

    void ApplyPreset(ParticlePreset p);

    void Play();   // restarts the cycle; live particles stay
    void Stop(bool clear = false);  // stops emitting; live particles finish unless `clear`
    void Clear();
    void Emit(int count);
    bool isPlaying() const { return playing_ || !particles_.empty(); }
    bool isEmitting() const { return playing_; }
    int particleCount() const { return int(particles_.size()); }

    // Live particles; the game may change them (the capture laser sizes them by position).
    std::vector<Particle>& particles() { return particles_; }
    const std::vector<Particle>& particles() const { return particles_; }
    // The particle's position in world space.
    glm::vec3 WorldPosition(const Particle& p) const;

    void OnCreate() override;
    void OnEnabled() override;
    void OnLateUpdate() override;
    void Simulate(float dt);  // one step (tests, and late update)

private:
    void Spawn();
    float Rand(float a, float b);

    std::vector<Particle> particles_;
    bool playing_ = false;
    float cycleTime_ = 0.f;
    float emitCarry_ = 0.f;
    bool burstDone_ = false;
    std::uint64_t rng_ = 0x9e3779b97f4a7c15ull;
};

// ---- text, shadows, fade --------------------------------------------------------------------

// Text in the world that always faces the camera (names over heads, the taunt bubble).
class TextLabel : public Component {
    MIMICRY_COMPONENT(TextLabel)
public:
    std::string text;
    Color color = palette::kWhite;
    Color outlineColor{0.1f, 0.12f, 0.18f, 0.85f};
    float height = 0.35f;  // world height of a line of text, metres
    glm::vec3 offset{0.f};
    bool background = false;  // a rounded bubble behind the text
    Color backgroundColor{1.f, 1.f, 1.f, 0.9f};
};

// A soft dark disc on the ground below the object.
class BlobShadow : public Component {
    MIMICRY_COMPONENT(BlobShadow)
public:
    float radius = 0.5f;
    float opacity = 0.35f;
    float maxDistance = 20.f;  // no shadow when the ground is further below
    // Where the disc lies this frame (world); nullopt when none. Found when first asked in a
    // frame: a world nobody draws never pays for the ground probe.
    std::optional<glm::vec3> groundPoint() const;

private:
    mutable std::optional<glm::vec3> ground_;
    mutable std::uint64_t groundFrame_ = ~std::uint64_t(0);
    mutable std::uint64_t groundVersion_ = 0;
};

// A picture of one object and its children drawn apart from the scene, for the interface: the
// item icons and the turning models of the menu. The renderer draws the meshes under this
// object into a texture of its own (transparent around them, lit by a fixed studio light) and
// keeps that texture under `name` for the rest of the run; an Image whose sprite is
// SpriteOf(name) shows it. Meshes under a view are never drawn in the scene itself.
// Headless nothing is drawn and `drawnCount` stays 0.
class OffscreenView : public Component {
    MIMICRY_COMPONENT(OffscreenView)
public:
    std::string name;
    int width = 256;  // pixels of the picture
    int height = 256;
    // The camera looks along this direction (world space) at what it frames.
    glm::vec3 viewDirection{-0.35f, -0.3f, -1.f};
    float fieldOfView = 30.f;
    // Framing: with `distance` above 0 the camera looks at `focus` (in this object's space)
    // from that far, so a turning model stays still in the picture; otherwise it frames the
    // meshes' bounds, which suits a still icon.
    glm::vec3 focus{0.f};
    float distance = 0.f;
    // Drawn every frame; false: drawn once, then the texture is kept as it is.
    bool live = true;
    int drawnCount = 0;  // written by the renderer

    static std::string SpriteOf(const std::string& name) { return "view:" + name; }
};

// A full-screen colour drawn over everything, the interface included (scene fades).
// The renderer draws every active overlay in creation order.
class FadeOverlay : public Component {
    MIMICRY_COMPONENT(FadeOverlay)
public:
    Color color{0.07f, 0.08f, 0.12f, 1.f};
    float opacity = 0.f;  // 0..1, multiplies the colour's alpha
};

}  // namespace mimicry
