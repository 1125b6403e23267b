/*
 * Holds the logic behind the visual components: camera maths, mesh bounds, lines, particles, blob
 * shadows and the quality rules. Graphics is the per-world hub that the others ask for screen
 * size, lighting, quality limits and the ground. Components update their own data in late update
 * and leave positions, sizes and colours ready to be drawn; no drawing happens here. The
 * registrations at the end tie scene-file fields to members, using getters for nested settings and
 * word parsers for enums.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/graphics/fields.h"

namespace mimicry {

using engine_detail::NestedField;
using engine_detail::WordField;

// ---- Graphics -------------------------------------------------------------------------------

Graphics::Graphics(World& world) : world_(world) {}

Graphics& Graphics::Of(World& world) { return world.Subsystem<Graphics>(); }

// Falls back to the display settings until a real size is set. Both sides are at least 1 either
// way, so the camera code can divide by them.
glm::ivec2 Graphics::screenSize() const {
    if (screen_.x > 0 && screen_.y > 0) return screen_;
    return {std::max(1, display_.width), std::max(1, display_.height)};
}

namespace {
// Out-of-range levels take the nearest end, so 7 acts as 3 and -1 as 0.
int ClampedQuality(int q) { return std::clamp(q, 0, 3); }
}  // namespace

bool Graphics::fogEnabled() const { return ClampedQuality(display_.qualityLevel) >= 2; }

// Levels 0 and 1 give no shadows. This is an upper limit: Light::effectiveShadows takes the lower
// of it and the light's own setting.
ShadowQuality Graphics::qualityShadows() const {
    switch (ClampedQuality(display_.qualityLevel)) {
        case 2: return ShadowQuality::Hard;
        case 3: return ShadowQuality::Soft;
        default: return ShadowQuality::None;
    }
}

AntiAliasing Graphics::antiAliasing() const {
    return ClampedQuality(display_.qualityLevel) == 3 ? AntiAliasing::Smaa : AntiAliasing::None;
}

// Gives the distance down to the ground, not its height. An installed probe replaces the flat
// ground entirely. Without one, a point at height 3 over ground at 0 gives 3, but nothing if
// maxDistance is 2 or the point lies below the ground.
std::optional<float> Graphics::ProbeGround(const glm::vec3& from, float maxDistance) const {
    if (probe_) return probe_(from, maxDistance);
    const float d = from.y - lighting_.groundHeight;
    if (d < 0.f || d > maxDistance) return std::nullopt;
    return d;
}

// The list is a snapshot: a mesh that moves later in the frame keeps its old box until the next
// rebuild, and the returned reference sees its contents replaced then. Frame 0 is never treated as
// cached, because 0 cannot be told apart from a list that was not built yet.
const std::vector<Graphics::SolidBox>& Graphics::SolidBoxes() {
    // Once per frame for every shadow: a world transform per mesh is the costly part.
    if (boxesFrame_ != world_.time().frameCount || boxesFrame_ == 0) {
        boxes_.clear();
        for (MeshRenderer* m : world_.FindObjectsOfType<MeshRenderer>()) {
            if (!m->isActiveAndEnabled() || m->material.transparent()) continue;
            SolidBox b;
            m->worldBounds(&b.center, &b.extents);
            // Kept so that users of the cached box can tell whose it is and whether the renderer
            // still exists; MeshGround checks both.
            b.renderer = m;
            boxes_.push_back(std::move(b));
        }
        boxesFrame_ = world_.time().frameCount;
    }
    return boxes_;
}

// Overwrites the world's whole lighting block, so the component enabled last wins. Later edits to
// settings have no effect until it is enabled again.
void SceneLighting::OnEnabled() { Graphics::Of(world()).lighting() = settings; }

// ---- Material -------------------------------------------------------------------------------

void Material::SetFloat(std::string_view name, float value) {
    auto it = floats.find(name);
    if (it == floats.end()) {
        floats.emplace(std::string(name), value);
    } else {
        it->second = value;
    }
}

// A name that was never set reads as 0, the same value the glossiness field starts from.
float Material::GetFloat(std::string_view name) const {
    auto it = floats.find(name);
    return it == floats.end() ? 0.f : it->second;
}

// ---- Camera ---------------------------------------------------------------------------------

Camera* Camera::main(World& world) {
    // An active camera tagged MainCamera comes first; a disabled one is passed over rather than
    // ending the search.
    for (GameObject* o : world.FindAllWithTag("MainCamera")) {
        if (Camera* c = o->GetComponent<Camera>(); c != nullptr && c->isActiveAndEnabled()) return c;
    }
    // With no usable tagged camera, the first active one found serves. Callers must expect null
    // when there is none.
    for (Camera* c : world.FindObjectsOfType<Camera>()) {
        if (c->isActiveAndEnabled()) return c;
    }
    return nullptr;
}

float Camera::aspect() const {
    const glm::ivec2 s = Graphics::Of(world()).screenSize();
    return float(s.x) / float(std::max(1, s.y));
}

glm::mat4 Camera::viewMatrix() const {
    // Our world is left-handed (+x right, +y up, +z forward); GL's view looks down -z.
    const glm::mat4 rot = glm::mat4_cast(glm::conjugate(transform().rotation()));
    // The position is subtracted before rotating, so the camera becomes the origin. The conjugate
    // undoes the rotation because the quaternion has unit length.
    const glm::mat4 view = rot * glm::translate(glm::mat4(1.f), -transform().position());
    // Flips z last: a point 5 units ahead has z = 5 here and -5 afterwards, which is what the GL
    // projection expects. WorldToScreenPoint negates that z again to report depth.
    return glm::scale(glm::mat4(1.f), glm::vec3(1.f, 1.f, -1.f)) * view;
}

glm::mat4 Camera::projectionMatrix() const {
    // fieldOfView is the vertical angle in degrees; the width follows from the aspect ratio.
    // ScreenPointToRay relies on the same meaning.
    return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

// Returns pixels with the origin at the top left and y pointing down, plus the depth ahead of the
// camera in z. Check z before using x and y: behind the camera it is negative and the division by
// a negative w mirrors the point.
glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& p) const {
    const glm::vec4 v = viewMatrix() * glm::vec4(p, 1.f);
    const glm::vec4 c = projectionMatrix() * v;
    const glm::ivec2 s = Graphics::Of(world()).screenSize();
    // A point in the camera's own plane has w = 0; the tiny substitute avoids dividing by zero and
    // throws the point far off screen instead.
    const float w = std::abs(c.w) < 1e-6f ? 1e-6f : c.w;
    const glm::vec2 ndc(c.x / w, c.y / w);
    // A point on the view axis has ndc (0, 0) and lands on (640, 360) for a 1280 x 720 screen.
    return {(ndc.x * 0.5f + 0.5f) * float(s.x), (0.5f - ndc.y * 0.5f) * float(s.y), -v.z};
}

// The reverse of WorldToScreenPoint for x and y: pixel (0, 0) becomes nx = -1, ny = 1, the top
// left corner.
Camera::ScreenRay Camera::ScreenPointToRay(const glm::vec2& pixel) const {
    const glm::ivec2 s = Graphics::Of(world()).screenSize();
    const float nx = pixel.x / float(s.x) * 2.f - 1.f;
    const float ny = 1.f - pixel.y / float(s.y) * 2.f;
    const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
    // A point on the plane one unit ahead, in the camera's own axes. Forward is +z here, so the z
    // flip of viewMatrix plays no part.
    const glm::vec3 local(nx * t * aspect(), ny * t, 1.f);
    return {transform().position(), glm::normalize(transform().rotation() * local)};
}

ShadowQuality Light::effectiveShadows() const {
    // Lights with this tag keep their own shadow setting whatever the quality level.
    if (CompareTag("IgnoreSettings")) return shadows;
    const ShadowQuality q = Graphics::Of(world()).qualityShadows();
    // Taking the minimum works as long as the enum values rise from None through Hard to Soft. A
    // Soft light at quality level 2 then gets Hard.
    return static_cast<ShadowQuality>(std::min(int(shadows), int(q)));
}

// ---- MeshRenderer ---------------------------------------------------------------------------

std::optional<PrimitiveType> PrimitiveFromName(std::string_view name) {
    // Names match exactly, in lower case. Both box and cube give Box, and PrimitiveName turns it
    // back into box.
    static constexpr std::pair<std::string_view, PrimitiveType> kNames[] = {
        {"box", PrimitiveType::Box},         {"cube", PrimitiveType::Box},
        {"cylinder", PrimitiveType::Cylinder}, {"sphere", PrimitiveType::Sphere},
        {"capsule", PrimitiveType::Capsule}, {"cone", PrimitiveType::Cone},
        {"plane", PrimitiveType::Plane},     {"mesh", PrimitiveType::Mesh}};
    for (const auto& [n, t] : kNames) {
        if (n == name) return t;
    }
    return std::nullopt;
}

std::string_view PrimitiveName(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Box: return "box";
        case PrimitiveType::Cylinder: return "cylinder";
        case PrimitiveType::Sphere: return "sphere";
        case PrimitiveType::Capsule: return "capsule";
        case PrimitiveType::Cone: return "cone";
        case PrimitiveType::Plane: return "plane";
        case PrimitiveType::Mesh: return "mesh";
    }
    // Reached for a value outside the enum, which can occur because WordField casts whatever
    // integer a scene file holds.
    return "box";
}

// Half sizes before the transform: a cylinder or capsule is 1 wide and 2 tall, and a plane is 10
// by 10 with no thickness. For Mesh the value comes from SetMeshExtents, so that must be called
// before the bounds mean anything.
glm::vec3 MeshRenderer::localExtents() const {
    switch (primitive) {
        case PrimitiveType::Box: return {0.5f, 0.5f, 0.5f};
        case PrimitiveType::Sphere: return {0.5f, 0.5f, 0.5f};
        case PrimitiveType::Cylinder:
        case PrimitiveType::Capsule: return {0.5f, 1.f, 0.5f};
        case PrimitiveType::Cone: return {0.5f, 0.5f, 0.5f};
        case PrimitiveType::Plane: return {5.f, 0.f, 5.f};
        case PrimitiveType::Mesh: return meshExtents_;
    }
    return {0.5f, 0.5f, 0.5f};
}

void MeshRenderer::SetMeshExtents(const glm::vec3& center, const glm::vec3& extents) {
    meshCenter_ = center;
    meshExtents_ = extents;
}

// Gives a world-axis-aligned box as centre and half sizes. Both pointers are written without a
// check, so neither may be null.
void MeshRenderer::worldBounds(glm::vec3* center, glm::vec3* extents) const {
    const glm::mat4 m = transform().localToWorld();
    // The offset is in local space, so it turns and scales with the object. The mesh centre counts
    // for Mesh alone; the other shapes are centred on their origin.
    const glm::vec3 c = offset + (primitive == PrimitiveType::Mesh ? meshCenter_ : glm::vec3(0.f));
    const glm::vec3 e = localExtents();
    *center = glm::vec3(m * glm::vec4(c, 1.f));
    glm::vec3 out(0.f);
    // Each matrix column is a local axis in world space. Summing their absolute values, weighted
    // by the half sizes, gives the smallest upright box around the turned one: a unit box turned
    // 45 degrees about y gets 0.707 in x and z and 0.5 in y.
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec3 col(m[axis]);
        out += glm::abs(col) * e[axis];
    }
    *extents = out;
}

// ---- LineRenderer ---------------------------------------------------------------------------

void LineRenderer::SetPositionCount(int count) { positions.resize(std::size_t(std::max(0, count)), glm::vec3(0.f)); }

// An index out of range is ignored and does not grow the line; SetPositionCount must come first.
void LineRenderer::SetPosition(int index, const glm::vec3& p) {
    if (index >= 0 && index < positionCount()) positions[std::size_t(index)] = p;
}

glm::vec3 LineRenderer::GetPosition(int index) const {
    return index >= 0 && index < positionCount() ? positions[std::size_t(index)] : glm::vec3(0.f);
}

// Local points go through the transform at each call, so they follow the object; world-space
// points are returned as stored.
std::vector<glm::vec3> LineRenderer::WorldPositions() const {
    if (useWorldSpace) return positions;
    std::vector<glm::vec3> out;
    out.reserve(positions.size());
    for (const glm::vec3& p : positions) out.push_back(transform().TransformPoint(p));
    return out;
}

// ---- WaveLine -------------------------------------------------------------------------------

GameObject* WaveLine::GetTarget() const { return target_.get(); }

// The target field is read here once; later frames follow target_, so changing the field
// afterwards has no effect.
void WaveLine::OnCreate() {
    if (target != nullptr) target_ = target;
    line_ = GetComponent<LineRenderer>();
    // Reuses a LineRenderer already on the object, whose points are then overwritten each late
    // update.
    if (line_ == nullptr) line_ = &gameObject().AddComponent<LineRenderer>();
    // OnLateUpdate writes world positions, so a local-space line would be transformed twice.
    line_->useWorldSpace = true;
}

void WaveLine::OnLateUpdate() {
    if (line_ == nullptr) return;
    GameObject* t = target_.get();
    if (t == nullptr || !t->activeInHierarchy()) {
        // Emptying the points hides the line while the target is gone or inactive; they are
        // rebuilt when it is active again.
        line_->positions.clear();
        return;
    }
    const glm::vec3 a = transform().position();
    const glm::vec3 b = t->transform().position();
    const int n = std::max(2, segments);
    line_->SetWidth(traceWidth);
    // n segments need n + 1 points, both ends included.
    line_->positions.resize(std::size_t(n) + 1);
    glm::vec3 dir = b - a;
    const float len = glm::length(dir);
    // When the two ends coincide there is no direction to normalise, so any fixed one will do.
    dir = len > 1e-5f ? dir / len : glm::vec3(0, 0, 1);
    // The wave swings sideways and a little up, across the line.
    glm::vec3 side = glm::cross(dir, glm::vec3(0, 1, 0));
    // For a vertical line the cross product with up vanishes, and normalising it would give NaN.
    if (glm::length(side) < 1e-4f) side = glm::vec3(1, 0, 0);
    side = glm::normalize(side);
    const glm::vec3 across = glm::normalize(side + glm::cross(side, dir) * 0.5f);
    // waveSpeed is in cycles per second. Since the phase is subtracted, a positive speed makes the
    // wave travel from this object towards the target.
    const float phase = float(world().time().time) * waveSpeed * 6.2831853f;
    for (int i = 0; i <= n; ++i) {
        const float u = float(i) / float(n);
        // The envelope is 0 at both ends and 1 in the middle, which keeps the line attached to
        // both objects.
        const float envelope = std::sin(u * 3.1415926f);
        const float wave = std::sin(u * waveFrequency * 6.2831853f - phase) * amplitude * envelope;
        // waveFrequency counts waves along the whole line, whatever its length; 0 or less gives a
        // straight line.
        line_->positions[std::size_t(i)] = a + (b - a) * u + across * (waveFrequency > 0.f ? wave : 0.f);
    }
}

// ---- Particles ------------------------------------------------------------------------------

ParticleSettings ParticlePresetSettings(ParticlePreset preset) {
    // Each preset starts from the default settings and writes just what differs, so a changed
    // default in ParticleSettings also reaches the presets that leave that value alone.
    ParticleSettings s;
    switch (preset) {
        case ParticlePreset::Custom: break;
        case ParticlePreset::Poof:
            s.duration = 0.6f;
            s.burstCount = 26;
            s.startLifetime = {0.45f, 0.8f};
            s.startSpeed = {2.f, 4.5f};
            s.startSize = {0.35f, 0.6f};
            s.startColorA = {1.f, 1.f, 1.f, 0.95f};
            s.startColorB = {0.86f, 0.88f, 0.94f, 0.9f};
            s.drag = 4.f;
            s.gravityModifier = -0.05f;
            s.endSizeFactor = 1.7f;
            s.shapeRadius = 0.35f;
            break;
        case ParticlePreset::Confetti:
            s.duration = 1.f;
            s.burstCount = 90;
            s.startLifetime = {1.6f, 2.6f};
            s.startSpeed = {5.f, 9.f};
            s.startSize = {0.08f, 0.15f};
            // A non-empty list makes Spawn pick one of these and ignore startColorA and
            // startColorB.
            s.colors = {{0.98f, 0.36f, 0.42f, 1.f}, {0.99f, 0.80f, 0.25f, 1.f}, {0.36f, 0.80f, 0.52f, 1.f},
                        {0.30f, 0.62f, 0.93f, 1.f}, {0.72f, 0.48f, 0.92f, 1.f}};
            s.gravityModifier = 0.45f;
            s.drag = 1.4f;
            s.shape = ParticleShape::Cone;
            s.shapeAngle = 35.f;
            s.shapeRadius = 0.2f;
            s.spin = true;
            s.fadeOut = true;
            s.maxParticles = 300;
            break;
        case ParticlePreset::Smoke:
            s.duration = 3.f;
            s.looping = true;
            // At 28 per second and at most 2.8 s of life, the rate alone keeps about 78 particles
            // alive, well under the cap of 160.
            s.rateOverTime = 28.f;
            s.startLifetime = {1.8f, 2.8f};
            s.startSpeed = {0.2f, 0.7f};
            s.startSize = {0.8f, 1.4f};
            s.startColorA = {0.80f, 0.82f, 0.86f, 0.55f};
            s.startColorB = {0.62f, 0.64f, 0.70f, 0.5f};
            s.gravityModifier = -0.03f;
            s.drag = 0.6f;
            s.endSizeFactor = 2.2f;
            s.shapeRadius = 1.f;
            s.maxParticles = 160;
            break;
        case ParticlePreset::Sparks:
            s.duration = 0.4f;
            s.burstCount = 32;
            s.startLifetime = {0.25f, 0.5f};
            s.startSpeed = {5.f, 9.f};
            s.startSize = {0.04f, 0.09f};
            s.startColorA = {1.f, 0.93f, 0.55f, 1.f};
            s.startColorB = {1.f, 0.62f, 0.2f, 1.f};
            s.gravityModifier = 1.f;
            s.endSizeFactor = 0.3f;
            s.additive = true;
            s.shapeRadius = 0.05f;
            break;
    }
    return s;
}

// Replaces every setting, so adjustments made before the call are lost. Particles already alive
// stay.
void ParticleSystem::ApplyPreset(ParticlePreset p) {
    preset = p;
    settings = ParticlePresetSettings(p);
}

void ParticleSystem::OnCreate() {
    // Each system draws its own sequence; seed it from the object so clones differ.
    rng_ ^= gameObject().id() * 0xbf58476d1ce4e5b9ull;
}

// Runs at every enabling, not just the first, so re-enabling the object starts the effect again.
void ParticleSystem::OnEnabled() {
    if (settings.playOnAwake) Play();
}

// A xorshift generator, which needs a non-zero state or it would return zeros for good. The top 24
// bits divided by 2^24 fit a float exactly, so u lies in 0 up to but not including 1.
float ParticleSystem::Rand(float a, float b) {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    const float u = float(rng_ >> 40) / float(1u << 24);
    return a + (b - a) * u;
}

// Restarts the cycle but keeps live particles. The delay is stored as negative time, and Simulate
// emits nothing until cycleTime_ reaches 0.
void ParticleSystem::Play() {
    playing_ = true;
    cycleTime_ = -settings.startDelay;
    emitCarry_ = 0.f;
    burstDone_ = false;
}

// Without clear, emission ends but Simulate goes on ageing the living particles until they expire.
void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) particles_.clear();
}

void ParticleSystem::Clear() { particles_.clear(); }

// Works whether or not the system is playing; particles beyond maxParticles are dropped silently
// by Spawn.
void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) Spawn();
}

glm::vec3 ParticleSystem::WorldPosition(const Particle& p) const {
    return settings.simulationSpace == SimulationSpace::World ? p.position : transform().TransformPoint(p.position);
}

void ParticleSystem::Spawn() {
    if (int(particles_.size()) >= settings.maxParticles) return;
    Particle p;
    glm::vec3 pos(0.f);
    glm::vec3 dir(0.f, 1.f, 0.f);
    switch (settings.shape) {
        case ParticleShape::Sphere: {
            glm::vec3 d;
            // Draws points in a cube until one falls inside the unit ball, which makes all
            // directions equally likely. Points very close to the centre are refused because they
            // cannot be normalised reliably.
            do {
                d = {Rand(-1.f, 1.f), Rand(-1.f, 1.f), Rand(-1.f, 1.f)};
            } while (glm::dot(d, d) > 1.f || glm::dot(d, d) < 1e-4f);
            dir = glm::normalize(d);
            pos = d * settings.shapeRadius;
            break;
        }
        case ParticleShape::Cone: {
            // The cone opens along the local +z axis, and shapeAngle is measured from that axis to
            // its edge.
            const float a = glm::radians(Rand(0.f, settings.shapeAngle));
            const float b = Rand(0.f, 6.2831853f);
            dir = {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
            // The start is shifted to the same side the particle flies to, so the particles spread
            // outwards without crossing.
            pos = glm::vec3(dir.x, dir.y, 0.f) * settings.shapeRadius;
            break;
        }
        case ParticleShape::Box: {
            const glm::vec3& s = settings.shapeBoxSize;
            // The box is centred in x and y but reaches from 0 to its full depth in z, the
            // direction of flight.
            pos = {Rand(-0.5f, 0.5f) * s.x, Rand(-0.5f, 0.5f) * s.y, Rand(0.f, 1.f) * s.z};
            dir = {0.f, 0.f, 1.f};
            break;
        }
    }
    const float speed = Rand(settings.startSpeed.x, settings.startSpeed.y);
    // World-space particles are transformed once, here, and then stay behind when the object
    // moves. Local ones are stored untransformed and WorldPosition converts them on each read, so
    // they move along.
    if (settings.simulationSpace == SimulationSpace::World) {
        p.position = transform().TransformPoint(pos);
        p.velocity = transform().rotation() * dir * speed;
    } else {
        p.position = pos;
        p.velocity = dir * speed;
    }
    if (!settings.colors.empty()) {
        // With 5 colours the draw runs from 0 to below 5 and truncates to 0..4; the minimum
        // catches a result rounded up to 5.
        const int i = std::min(int(settings.colors.size()) - 1, int(Rand(0.f, float(settings.colors.size()))));
        p.color = settings.colors[std::size_t(i)];
    } else {
        p.color = glm::mix(settings.startColorA, settings.startColorB, Rand(0.f, 1.f));
    }
    p.startSize = Rand(settings.startSize.x, settings.startSize.y);
    p.size = p.startSize;
    // Simulate divides by the lifetime, so it must stay above zero.
    p.lifetime = std::max(0.01f, Rand(settings.startLifetime.x, settings.startLifetime.y));
    if (settings.spin) {
        p.rotation = Rand(0.f, 360.f);
        p.angularVelocity = Rand(-540.f, 540.f);
    }
    particles_.push_back(p);
}

void ParticleSystem::OnLateUpdate() { Simulate(world().time().deltaTime); }

// Emits first and moves afterwards, so new particles also age by the full dt in the step that
// creates them.
void ParticleSystem::Simulate(float dt) {
    if (dt <= 0.f) return;
    if (playing_) {
        const float before = cycleTime_;
        cycleTime_ += dt;
        if (cycleTime_ >= 0.f) {
            if (!burstDone_) {
                Emit(settings.burstCount);
                burstDone_ = true;
            }
            // Counts just the part of the step after the start delay: with 0.1 s of delay left and
            // dt = 0.15, emission covers 0.05 s.
            const float emitting = std::min(dt, cycleTime_ - std::max(0.f, before));
            emitCarry_ += settings.rateOverTime * std::max(0.f, emitting);
            // Whole particles are spawned and the fraction is carried over. At 28 per second and
            // 60 steps per second each step adds 0.47, so the third reaches 1.4, spawns one and
            // keeps 0.4. Dropping the fraction would stop slow rates from emitting at all.
            const int n = int(emitCarry_);
            emitCarry_ -= float(n);
            Emit(n);
            if (cycleTime_ >= settings.duration) {
                if (settings.looping) {
                    // Subtracting instead of zeroing keeps the overshoot, so the loop does not
                    // drift. The next burst follows in the next step.
                    cycleTime_ -= settings.duration;
                    burstDone_ = false;
                } else {
                    playing_ = false;
                }
            }
        }
    }
    const glm::vec3 gravity(0.f, -9.81f * settings.gravityModifier, 0.f);
    // Clamped so that a long step stops a particle instead of reversing it: drag 4 with dt 0.3
    // would give -0.2.
    const float dragKeep = std::max(0.f, 1.f - settings.drag * dt);
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity = (p.velocity + gravity * dt) * dragKeep;
        p.position += p.velocity * dt;
        p.rotation += p.angularVelocity * dt;
        const float u = std::clamp(p.age / p.lifetime, 0.f, 1.f);
        // Runs linearly from the start size to endSizeFactor times it; a factor of 1.7 gives 1.35
        // at half the lifetime.
        p.size = p.startSize * (1.f + (settings.endSizeFactor - 1.f) * u);
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

// ---- BlobShadow -----------------------------------------------------------------------------

namespace {
// Without a physics probe, the ground below is the highest top of a solid mesh's box under the
// point (floors, tables, crates), or the endless ground. The shadow's own character does not count.
std::optional<float> MeshGround(World& world, const Transform& self, const glm::vec3& from, float maxDistance) {
    // The root stands for the whole character: meshes anywhere below it are skipped, or the shadow
    // would land on its own body.
    const Transform& root = const_cast<Transform&>(self).root();
    std::optional<float> best;
    Graphics& g = Graphics::Of(world);
    const float ground = g.lighting().groundHeight;
    if (from.y >= ground && from.y - ground <= maxDistance) best = from.y - ground;
    for (const Graphics::SolidBox& b : g.SolidBoxes()) {
        // The test uses the upright bounding box, so a turned mesh also counts in the corners it
        // does not fill.
        if (std::abs(from.x - b.center.x) > b.extents.x || std::abs(from.z - b.center.z) > b.extents.z) continue;
        const MeshRenderer* m = b.renderer.get();
        if (m == nullptr || m->transform().IsChildOf(root)) continue;
        const float top = b.center.y + b.extents.y;
        const float d = from.y - top;
        // Tops above the point are skipped, so a shelf overhead does not catch the shadow.
        if (d < 0.f || d > maxDistance) continue;
        if (!best || d < *best) best = d;
    }
    return best;
}
}  // namespace

std::optional<glm::vec3> BlobShadow::groundPoint() const {
    World& w = world();
    Transform& t = transform();
    // Reuses the result while both the frame and the transform's version are unchanged, including
    // an empty result. Moving the object within a frame forces a new search.
    if (groundFrame_ == w.time().frameCount && groundVersion_ == t.version()) return ground_;
    groundFrame_ = w.time().frameCount;
    groundVersion_ = t.version();
    // Starts slightly higher so that feet resting exactly on the ground, or sunk a little into it,
    // still find it below them.
    const glm::vec3 from = t.position() + glm::vec3(0, 0.05f, 0);
    Graphics& g = Graphics::Of(w);
    const std::optional<float> d = g.hasGroundProbe() ? g.ProbeGround(from, maxDistance) : MeshGround(w, t, from, maxDistance);
    ground_.reset();
    // Ends 0.02 above the surface so the blob does not share its depth. With the object at height
    // 1 over ground at 0, from is 1.05, d is 1.05 and the result is 0.02.
    if (d) ground_ = from - glm::vec3(0.f, *d - 0.02f, 0.f);
    return ground_;
}

// ---- registration ---------------------------------------------------------------------------

namespace {
// As in the parsers below, an unknown word gives nullopt; WordField then reports failure and
// leaves the member unchanged.
std::optional<ShaderKind> ShaderFromName(std::string_view n) {
    if (n == "lit") return ShaderKind::Lit;
    if (n == "unlit") return ShaderKind::Unlit;
    if (n == "fresnel") return ShaderKind::Fresnel;
    return std::nullopt;
}
std::optional<LightType> LightFromName(std::string_view n) {
    if (n == "directional") return LightType::Directional;
    if (n == "point") return LightType::Point;
    return std::nullopt;
}
std::optional<ShadowQuality> ShadowFromName(std::string_view n) {
    if (n == "none") return ShadowQuality::None;
    if (n == "hard") return ShadowQuality::Hard;
    if (n == "soft") return ShadowQuality::Soft;
    return std::nullopt;
}
std::optional<ParticlePreset> PresetFromName(std::string_view n) {
    if (n == "custom") return ParticlePreset::Custom;
    if (n == "poof") return ParticlePreset::Poof;
    if (n == "confetti") return ParticlePreset::Confetti;
    if (n == "smoke") return ParticlePreset::Smoke;
    if (n == "sparks") return ParticlePreset::Sparks;
    return std::nullopt;
}

// The preset applies its settings when read; fields written after it in the file then tune them.
FieldDescriptor PresetField() {
    FieldDescriptor d = WordField<ParticleSystem, ParticlePreset>(
        "preset", [](ParticleSystem& p) -> ParticlePreset& { return p.preset; }, PresetFromName);
    // Keeps the plain word reader before d.apply is replaced, so the new one can call it.
    auto apply = d.apply;
    d.apply = [apply](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        // A bad preset word returns here, before any setting is overwritten.
        if (!apply(c, j, ctx)) return false;
        auto& p = static_cast<ParticleSystem&>(c);
        p.ApplyPreset(p.preset);
        return true;
    };
    return d;
}

template <class T>
auto SettingsOf(T ParticleSettings::*member) {
    // The explicit reference return type matters: NestedField assigns through it, and a returned
    // copy would lose the value.
    return [member](ParticleSystem& p) -> T& { return p.settings.*member; };
}
template <class T>
auto LightingOf(T SceneLightingSettings::*member) {
    return [member](SceneLighting& l) -> T& { return l.settings.*member; };
}
}  // namespace

MIMICRY_REGISTER(Camera, Field("fieldOfView", &Camera::fieldOfView), Field("nearClipPlane", &Camera::nearClipPlane),
                 Field("farClipPlane", &Camera::farClipPlane), Field("backgroundColor", &Camera::backgroundColor),
                 Field("postProcessing", &Camera::postProcessing));

MIMICRY_REGISTER(Light,
                 WordField<Light, LightType>("lightType", [](Light& l) -> LightType& { return l.type; }, LightFromName),
                 Field("color", &Light::color), Field("intensity", &Light::intensity), Field("range", &Light::range),
                 WordField<Light, ShadowQuality>("shadows", [](Light& l) -> ShadowQuality& { return l.shadows; },
                                                 ShadowFromName));

MIMICRY_REGISTER(MeshRenderer,
                 WordField<MeshRenderer, PrimitiveType>(
                     "primitive", [](MeshRenderer& m) -> PrimitiveType& { return m.primitive; }, PrimitiveFromName),
                 Field("mesh", &MeshRenderer::meshPath),
                 NestedField<MeshRenderer, Color>("color", [](MeshRenderer& m) -> Color& { return m.material.color; }),
                 NestedField<MeshRenderer, Color>("emission",
                                                  [](MeshRenderer& m) -> Color& { return m.material.emission; }),
                 WordField<MeshRenderer, ShaderKind>(
                     "shader", [](MeshRenderer& m) -> ShaderKind& { return m.material.shader; }, ShaderFromName),
                 NestedField<MeshRenderer, float>("glossiness",
                                                  [](MeshRenderer& m) -> float& {
                                                      // The getter must return a reference, so a missing
                                                      // entry is created with 0, which GetFloat would
                                                      // report anyway. An existing value is kept. Copying
                                                      // the field calls this on the source too, so the
                                                      // entry can appear there as well.
                                                      auto it = m.material.floats.try_emplace("_Glossiness", 0.f).first;
                                                      return it->second;
                                                  }),
                 Field("castShadows", &MeshRenderer::castShadows), Field("offset", &MeshRenderer::offset));

MIMICRY_REGISTER(LineRenderer, Field("positions", &LineRenderer::positions),
                 Field("useWorldSpace", &LineRenderer::useWorldSpace), Field("startColor", &LineRenderer::startColor),
                 Field("endColor", &LineRenderer::endColor), Field("startWidth", &LineRenderer::startWidth),
                 Field("endWidth", &LineRenderer::endWidth), Field("unlit", &LineRenderer::unlit));

MIMICRY_REGISTER(WaveLine, Field("target", &WaveLine::target), Field("traceWidth", &WaveLine::traceWidth),
                 Field("waveFrequency", &WaveLine::waveFrequency), Field("amplitude", &WaveLine::amplitude),
                 Field("waveSpeed", &WaveLine::waveSpeed), Field("segments", &WaveLine::segments));

// Drag, end size, colours, shape and spin have no field here, so a scene gets those through a
// preset.
MIMICRY_REGISTER(ParticleSystem, PresetField(),
                 NestedField<ParticleSystem, float>("duration", SettingsOf(&ParticleSettings::duration)),
                 NestedField<ParticleSystem, bool>("looping", SettingsOf(&ParticleSettings::looping)),
                 NestedField<ParticleSystem, bool>("playOnAwake", SettingsOf(&ParticleSettings::playOnAwake)),
                 NestedField<ParticleSystem, glm::vec2>("startLifetime", SettingsOf(&ParticleSettings::startLifetime)),
                 NestedField<ParticleSystem, glm::vec2>("startSpeed", SettingsOf(&ParticleSettings::startSpeed)),
                 NestedField<ParticleSystem, glm::vec2>("startSize", SettingsOf(&ParticleSettings::startSize)),
                 NestedField<ParticleSystem, Color>("startColorA", SettingsOf(&ParticleSettings::startColorA)),
                 NestedField<ParticleSystem, Color>("startColorB", SettingsOf(&ParticleSettings::startColorB)),
                 NestedField<ParticleSystem, float>("gravityModifier", SettingsOf(&ParticleSettings::gravityModifier)),
                 NestedField<ParticleSystem, float>("rateOverTime", SettingsOf(&ParticleSettings::rateOverTime)),
                 NestedField<ParticleSystem, int>("burstCount", SettingsOf(&ParticleSettings::burstCount)),
                 NestedField<ParticleSystem, int>("maxParticles", SettingsOf(&ParticleSettings::maxParticles)),
                 NestedField<ParticleSystem, float>("shapeRadius", SettingsOf(&ParticleSettings::shapeRadius)),
                 NestedField<ParticleSystem, glm::vec3>("shapeBoxSize", SettingsOf(&ParticleSettings::shapeBoxSize)),
                 NestedField<ParticleSystem, bool>("additive", SettingsOf(&ParticleSettings::additive)));

MIMICRY_REGISTER(TextLabel, Field("text", &TextLabel::text), Field("color", &TextLabel::color),
                 Field("height", &TextLabel::height), Field("offset", &TextLabel::offset),
                 Field("background", &TextLabel::background), Field("backgroundColor", &TextLabel::backgroundColor));

MIMICRY_REGISTER(BlobShadow, Field("radius", &BlobShadow::radius), Field("opacity", &BlobShadow::opacity),
                 Field("maxDistance", &BlobShadow::maxDistance));

MIMICRY_REGISTER(OffscreenView, Field("name", &OffscreenView::name), Field("width", &OffscreenView::width),
                 Field("height", &OffscreenView::height), Field("viewDirection", &OffscreenView::viewDirection),
                 Field("fieldOfView", &OffscreenView::fieldOfView), Field("focus", &OffscreenView::focus),
                 Field("distance", &OffscreenView::distance), Field("live", &OffscreenView::live));

MIMICRY_REGISTER(FadeOverlay, Field("color", &FadeOverlay::color), Field("opacity", &FadeOverlay::opacity));

// These fields fill the component's own settings; the world sees them once OnEnabled copies the
// block to Graphics.
MIMICRY_REGISTER(SceneLighting, NestedField<SceneLighting, Color>("skyTop", LightingOf(&SceneLightingSettings::skyTop)),
                 NestedField<SceneLighting, Color>("skyHorizon", LightingOf(&SceneLightingSettings::skyHorizon)),
                 NestedField<SceneLighting, Color>("groundColor", LightingOf(&SceneLightingSettings::groundColor)),
                 NestedField<SceneLighting, float>("groundHeight", LightingOf(&SceneLightingSettings::groundHeight)),
                 NestedField<SceneLighting, bool>("drawGround", LightingOf(&SceneLightingSettings::drawGround)),
                 NestedField<SceneLighting, Color>("ambient", LightingOf(&SceneLightingSettings::ambient)),
                 NestedField<SceneLighting, bool>("fog", LightingOf(&SceneLightingSettings::fog)),
                 NestedField<SceneLighting, Color>("fogColor", LightingOf(&SceneLightingSettings::fogColor)),
                 NestedField<SceneLighting, float>("fogStart", LightingOf(&SceneLightingSettings::fogStart)),
                 NestedField<SceneLighting, float>("fogEnd", LightingOf(&SceneLightingSettings::fogEnd)));

}  // namespace mimicry
