// Bullet shapes of our colliders, sized to the object's world scale, and the meshes they use.
#include <cmath>
#include <sstream>

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <map>
#include <mutex>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/physics/physics_world.h"

namespace mimicry {

using namespace physics_detail;

namespace {

constexpr float kPi = 3.14159265358979f;
// Lower limit for scales, box half sizes and radii below, so a size or scale of 0 gives a tiny
// shape and not one without extent.
constexpr float kMinSize = 1e-4f;
constexpr float kHullMargin = 0.01f;

// Splits the quad into triangles a-b-c and a-c-d, which keep the winding of the four corners. The
// closed meshes below list corners so that the right-hand normal points outwards.
void AddQuad(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

MeshData BoxMesh() {
    MeshData m;
    // Bits 0, 1 and 2 of i choose the sign of x, y and z, so corner 5 (binary 101) is (0.5, -0.5,
    // 0.5). The quads below rely on this numbering: 0, 2, 3, 1 is the side at z = -0.5, with its
    // normal towards -z.
    for (int i = 0; i < 8; ++i) m.vertices.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
    AddQuad(m, 0, 2, 3, 1);
    AddQuad(m, 4, 5, 7, 6);
    AddQuad(m, 0, 1, 5, 4);
    AddQuad(m, 2, 6, 7, 3);
    AddQuad(m, 0, 4, 6, 2);
    AddQuad(m, 1, 3, 7, 5);
    return m;
}

// Rings of (radius, y) revolved about the y axis, closed by a point at each end when radius 0.
MeshData Revolve(const std::vector<glm::vec2>& profile, int segments) {
    // Vertices lie ring by ring, so point s of ring r has index r * segments + s: with 16
    // segments, point 3 of ring 2 is vertex 35. The profile must run from low y to high y, or
    // sides and caps face inwards.
    MeshData m;
    for (const glm::vec2& ring : profile) {
        for (int s = 0; s < segments; ++s) {
            const float a = 2 * kPi * float(s) / float(segments);
            m.vertices.push_back({ring.x * std::cos(a), ring.y, ring.x * std::sin(a)});
        }
    }
    for (std::size_t r = 0; r + 1 < profile.size(); ++r) {
        for (int s = 0; s < segments; ++s) {
            const auto n = std::uint32_t(segments);
            const std::uint32_t a = std::uint32_t(r) * n + std::uint32_t(s);
            // The modulo joins a ring's last point to its first: with 16 segments, s = 15 pairs
            // with 0.
            const std::uint32_t b = std::uint32_t(r) * n + std::uint32_t((s + 1) % segments);
            AddQuad(m, a, a + n, b + n, b);
        }
    }
    // Caps.
    const auto n = std::uint32_t(segments);
    // Each cap is a fan from point 0 of its ring, segments - 2 triangles. The two fans wind in
    // opposite directions, so the first ring's faces down and the last ring's up. On a sphere the
    // end rings have shrunk to almost a point, and these triangles have next to no area.
    for (std::uint32_t s = 1; s + 1 < n; ++s) {
        m.indices.insert(m.indices.end(), {0, s, s + 1});
        const std::uint32_t last = std::uint32_t(profile.size() - 1) * n;
        m.indices.insert(m.indices.end(), {last, last + s + 1, last + s});
    }
    return m;
}

MeshData SphereMesh(float radius, int rings, int segments) {
    std::vector<glm::vec2> profile;
    // The angle runs from -90 to +90 degrees, so `rings` bands need rings + 1 circles. With radius
    // 0.5 and 8 rings, r = 4 is angle 0, the equator (0.5, 0).
    for (int r = 0; r <= rings; ++r) {
        const float a = -kPi / 2 + kPi * float(r) / float(rings);
        profile.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return Revolve(profile, segments);
}

// Builds a new mesh on each call; Mesh() is what keeps it. Null means the name is not built in,
// and Mesh() then tries the content files.
std::shared_ptr<const MeshData> Primitive(const std::string& name) {
    if (name == "box" || name == "cube") return std::make_shared<MeshData>(BoxMesh());
    if (name == "sphere") return std::make_shared<MeshData>(SphereMesh(0.5f, 8, 16));
    if (name == "cylinder") return std::make_shared<MeshData>(Revolve({{0.5f, -1.f}, {0.5f, 1.f}}, 16));
    if (name == "capsule") {
        std::vector<glm::vec2> profile;
        // A lower quarter arc about y = -0.5, then an upper one about y = 0.5. The band between
        // the fifth and sixth rings becomes the straight side, so the capsule spans y from -1 to
        // 1.
        for (int r = 0; r <= 4; ++r) {
            const float a = -kPi / 2 + (kPi / 2) * float(r) / 4.f;
            profile.push_back({0.5f * std::cos(a), -0.5f + 0.5f * std::sin(a)});
        }
        for (int r = 0; r <= 4; ++r) {
            const float a = (kPi / 2) * float(r) / 4.f;
            profile.push_back({0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
        return std::make_shared<MeshData>(Revolve(profile, 16));
    }
    // The base sits at y = 0, so this mesh is not centred on the origin. The tip is a tiny ring,
    // which leaves both triangles of each side quad some area.
    if (name == "cone") return std::make_shared<MeshData>(Revolve({{0.5f, 0.f}, {1e-3f, 1.f}}, 16));
    if (name == "plane") {
        MeshData m;
        m.vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        // This corner order turns the normal to +y; the same order in the quad below gives -z.
        AddQuad(m, 0, 3, 2, 1);
        return std::make_shared<MeshData>(std::move(m));
    }
    if (name == "quad") {
        MeshData m;
        m.vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        AddQuad(m, 0, 3, 2, 1);
        return std::make_shared<MeshData>(std::move(m));
    }
    return nullptr;
}

// Wavefront OBJ, positions and faces only ("f 1 2 3", "f 1/1/1 ...", negative indices).
std::shared_ptr<const MeshData> ParseObj(const std::string& text, std::string* error) {
    // A failure returns null and drops what was read so far. Each failure also writes to `error`,
    // so it must not be null. Lines with other tags are skipped.
    auto m = std::make_shared<MeshData>();
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "v") {
            glm::vec3 v;
            if (!(in >> v.x >> v.y >> v.z) || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                *error = "bad vertex on line " + std::to_string(lineNo);
                return nullptr;
            }
            m->vertices.push_back(v);
        } else if (tag == "f") {
            std::vector<std::uint32_t> face;
            std::string item;
            while (in >> item) {
                long index = 0;
                try {
                    // Takes the part before the first slash, so "7/2/5" gives 7; without a slash
                    // the whole item is used. stol throws for text that is no number and for one
                    // that does not fit a long.
                    index = std::stol(item.substr(0, item.find('/')));
                } catch (...) {
                    *error = "bad face on line " + std::to_string(lineNo);
                    return nullptr;
                }
                const long count = long(m->vertices.size());
                // Negative indices count back from the latest vertex: with 4 read so far, -1
                // becomes 4 and -4 becomes 1, while -5 becomes 0 and is rejected below. A face can
                // therefore use only vertices from earlier lines.
                if (index < 0) index = count + index + 1;
                if (index < 1 || index > count) {
                    *error = "face index out of range on line " + std::to_string(lineNo);
                    return nullptr;
                }
                face.push_back(std::uint32_t(index - 1));
            }
            // Fans the polygon from its first corner: "f 1 2 3 4" gives 0, 1, 2 and 0, 2, 3. Fewer
            // than three corners add no triangle.
            for (std::size_t i = 1; i + 1 < face.size(); ++i) m->indices.insert(m->indices.end(), {face[0], face[i], face[i + 1]});
        }
    }
    if (m->vertices.empty() || m->indices.empty()) {
        *error = "no triangles";
        return nullptr;
    }
    return m;
}

// Drops the sign and applies the lower limit: (-2, 0, 1) becomes (2, 1e-4, 1).
btVector3 AbsScale(const glm::vec3& s) { return {std::max(std::abs(s.x), kMinSize), std::max(std::abs(s.y), kMinSize), std::max(std::abs(s.z), kMinSize)}; }

}  // namespace

// Built-in names are tried before content, so they win over a file of the same name. Requests for
// one name share one mesh object, which lets ReducedHull find its cached hull again.
std::shared_ptr<const MeshData> PhysicsWorld::Mesh(const std::string& name) {
    auto it = meshes_.find(name);
    if (it != meshes_.end()) return it->second;
    std::shared_ptr<const MeshData> mesh = Primitive(name);
    if (!mesh) {
        std::string text;
        std::string error = "not found";
        if (world_.content().ReadText(name, &text)) mesh = ParseObj(text, &error);
        if (!mesh) LogLine(LogLevel::Error, "physics", "mesh \"" + name + "\" for MeshCollider: " + error);
    }
    meshes_.emplace(name, mesh);  // failures are remembered too: one error line per mesh
    return mesh;
}

namespace physics_detail {

btTransform ColliderState::WorldPose() const {
    const Transform& t = collider.transform();
    if (dynamic_cast<const CharacterController*>(&collider) != nullptr) {
        // The controller's capsule stays upright whatever the object's rotation.
        return btTransform(btQuaternion::getIdentity(), ToBt(t.TransformPoint(collider.center())));
    }
    // Mesh vertices are relative to the object's own origin, so no centre is applied.
    if (dynamic_cast<const MeshCollider*>(&collider) != nullptr) return ToBt(t.position(), t.rotation());
    return ToBt(t.TransformPoint(collider.center()), t.rotation());
}

// Pose of the collider relative to its body's origin, or to the world when there is no body, since
// the climb then runs up to the root.
btTransform ColliderState::PoseInBody() const {
    const Transform* bodyTransform = body != nullptr ? &body->body.transform() : nullptr;
    glm::mat4 m(1.f);
    if (dynamic_cast<const MeshCollider*>(&collider) == nullptr) m = glm::translate(glm::mat4(1.f), collider.center());
    // Each parent's matrix is put in front, from the collider upwards, stopping before the body
    // itself. A collider on the body's own object skips the loop and keeps just its centre offset.
    for (const Transform* t = &collider.transform(); t != nullptr && t != bodyTransform; t = t->parent()) {
        m = glm::translate(glm::mat4(1.f), t->localPosition()) * glm::mat4_cast(t->localRotation()) *
            glm::scale(glm::mat4(1.f), t->localScale()) * m;
    }
    // A Bullet pose carries no scale, so the body's scale has to go into the offset here: a child
    // at (1, 0, 0) under a body scaled by 2 ends up at (2, 0, 0).
    if (bodyTransform != nullptr) m = glm::scale(glm::mat4(1.f), bodyTransform->lossyScale()) * m;
    glm::mat3 basis(m);
    for (int i = 0; i < 3; ++i) {
        // Scale must be divided out of the axes before they can be read as a rotation. The
        // threshold avoids dividing by zero when a scale is 0.
        const float len = glm::length(basis[i]);
        basis[i] = len > 1e-12f ? basis[i] / len : glm::vec3(0.f);
    }
    return ToBt(glm::vec3(m[3]), glm::normalize(glm::quat_cast(basis)));
}

namespace {

// Hull points of a mesh at unit scale, fewer than its vertices where the mesh has inner or
// coplanar ones. Cached by mesh: meshes are shared and never change once made.
const std::vector<btVector3>& ReducedHull(const std::shared_ptr<const MeshData>& mesh) {
    static std::mutex mutex;
    static std::map<const MeshData*, std::pair<std::weak_ptr<const MeshData>, std::vector<btVector3>>> cache;
    // Guards the cache shared by all threads. The returned reference outlives the lock: map
    // entries do not move, and an entry is erased only once its mesh has expired, so the caller
    // must hold the mesh while using the points.
    std::lock_guard lock(mutex);
    auto it = cache.find(mesh.get());
    // The address alone is not enough, as a new mesh can be allocated where a freed one was. The
    // weak pointer tells them apart.
    if (it != cache.end() && it->second.first.lock() == mesh) return it->second.second;
    btConvexHullShape raw;
    // False puts off the bounds update, which is then done once after the last point.
    for (const glm::vec3& v : mesh->vertices) raw.addPoint(ToBt(v), false);
    raw.recalcLocalAabb();
    btShapeHull reduced(&raw);
    reduced.buildHull(0);
    std::vector<btVector3> points;
    // Fewer than four points cannot enclose a volume, so the mesh's own vertices are used then.
    if (reduced.numVertices() >= 4) {
        points.assign(reduced.getVertexPointer(), reduced.getVertexPointer() + reduced.numVertices());
    } else {
        for (const glm::vec3& v : mesh->vertices) points.push_back(ToBt(v));
    }
    // Forget meshes that are gone, so the cache holds only live ones.
    std::erase_if(cache, [](const auto& entry) { return entry.second.first.expired(); });
    return cache[mesh.get()] = {mesh, std::move(points)}, cache[mesh.get()].second;
}

}  // namespace

// Rebuilds the shape from the collider's current size and scale. On false, `shape` stays null and
// `volume` keeps its former value.
bool ColliderState::BuildShape(bool forBody, bool asTrigger) {
    // The shape goes first because a triangle-mesh shape points into meshInterface, which in turn
    // points into the vertex and index arrays.
    shape.reset();
    meshInterface.reset();
    mesh.reset();
    const btVector3 s = AbsScale(collider.transform().lossyScale());
    if (auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
        // Half sizes, as Bullet expects: size 2 at scale 3 gives 3.
        const btVector3 half = (ToBt(glm::abs(box->size_)) * s * 0.5f).absolute();
        btVector3 h(std::max(half.x(), kMinSize), std::max(half.y(), kMinSize), std::max(half.z(), kMinSize));
        auto b = std::make_unique<btBoxShape>(h);
        // Bullet keeps the margin inside the box; a thin box needs a thinner one.
        b->setMargin(std::min(btScalar(0.04), h.minAxis() == 0 ? h.x() * 0.2f : h[h.minAxis()] * 0.2f));
        shape = std::move(b);
    } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
        // A sphere cannot stretch, so the largest axis scale counts: radius 0.5 at scale (1, 3, 2)
        // gives 1.5.
        shape = std::make_unique<btSphereShape>(std::max(std::abs(sphere->radius_) * s[s.maxAxis()], kMinSize));
    } else if (auto* controller = dynamic_cast<const CharacterController*>(&collider)) {
        const float r = std::max(std::abs(controller->radius_) * std::max(s.x(), s.z()), kMinSize);
        const float h = std::abs(controller->height_) * s.y();
        // The height includes both round ends, while Bullet wants the distance between their
        // centres: height 2 and radius 0.5 give 1. A height below the diameter gives 0, which is a
        // sphere.
        shape = std::make_unique<btCapsuleShape>(r, std::max(h - 2 * r, 0.f));
    } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&collider)) {
        const int axis = std::clamp(capsule->direction_, 0, 2);
        // The radius follows the larger scale of the two axes across the capsule, the length the
        // scale along it.
        const float across = axis == 0 ? std::max(s.y(), s.z()) : axis == 1 ? std::max(s.x(), s.z()) : std::max(s.x(), s.y());
        const float r = std::max(std::abs(capsule->radius_) * across, kMinSize);
        const float cyl = std::max(std::abs(capsule->height_) * s[axis] - 2 * r, 0.f);
        if (axis == 0) {
            shape = std::make_unique<btCapsuleShapeX>(r, cyl);
        } else if (axis == 1) {
            shape = std::make_unique<btCapsuleShape>(r, cyl);
        } else {
            shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
        }
    } else if (auto* meshCollider = dynamic_cast<const MeshCollider*>(&collider)) {
        // Custom vertices take precedence over a named mesh. They are copied into a new object on
        // each build, so their hull is computed anew each time.
        if (meshCollider->customVertices_) {
            auto custom = std::make_shared<MeshData>();
            custom->vertices = *meshCollider->customVertices_;
            custom->indices = meshCollider->customIndices_ ? *meshCollider->customIndices_ : std::vector<std::uint32_t>{};
            mesh = custom;
        } else if (!meshCollider->mesh_.empty() && scene != nullptr) {
            mesh = scene->Mesh(meshCollider->mesh_);
        }
        if (!mesh || mesh->vertices.empty()) return false;
        // Bullet's triangle-mesh shape is a surface without an inside and is meant for static
        // geometry, so bodies and triggers get a hull even when convex is off.
        const bool hull = meshCollider->convex_ || forBody || asTrigger;
        if (hull) {
            if (!meshCollider->convex_ && forBody && !warnedHull) {
                warnedHull = true;
                LogLine(LogLevel::Warning, "physics",
                        "MeshCollider on \"" + collider.name() + "\" is not convex; its body collides with its convex hull");
            }
            // The hull is reduced once per mesh at unit scale: scaling the points scales their hull,
            // so a prop whose model squashes every frame does not pay for a hull every frame.
            // All points at once: one allocation instead of a growing array point by point.
            thread_local std::vector<btVector3> scaled;
            scaled.clear();
            // The hull shape copies the points, so this buffer can be reused for the next
            // collider.
            for (const btVector3& p : ReducedHull(mesh)) scaled.push_back(p * s);
            auto convexShape = std::make_unique<btConvexHullShape>(scaled.empty() ? nullptr : &scaled[0].x(),
                                                                   int(scaled.size()), int(sizeof(btVector3)));
            convexShape->recalcLocalAabb();
            // Bullet adds this margin outside the hull's points, so the shape is about 0.01 larger
            // on each side.
            convexShape->setMargin(kHullMargin);
            shape = std::move(convexShape);
        } else {
            if (mesh->indices.size() < 3) return false;
            meshVertices.clear();
            for (const glm::vec3& v : mesh->vertices) {
                const btVector3 p = ToBt(v) * s;
                meshVertices.insert(meshVertices.end(), {p.x(), p.y(), p.z()});
            }
            // Rounds down to whole triangles: 7 indices keep 6. Bullet reads these arrays in
            // place, so they must stay unchanged as long as the shape exists.
            meshIndices.assign(mesh->indices.begin(), mesh->indices.begin() + std::ptrdiff_t(mesh->indices.size() / 3 * 3));
            meshInterface = std::make_unique<btTriangleIndexVertexArray>(
                int(meshIndices.size() / 3), meshIndices.data(), int(3 * sizeof(int)), int(mesh->vertices.size()),
                meshVertices.data(), int(3 * sizeof(btScalar)));
            shape = std::make_unique<btBvhTriangleMeshShape>(meshInterface.get(), true);
        }
    } else {
        return false;
    }
    btVector3 mn, mx;
    // The volume of the unrotated bounding box, not of the shape itself: a sphere of radius 1
    // counts as 8.
    shape->getAabb(btTransform::getIdentity(), mn, mx);
    const btVector3 extent = mx - mn;
    volume = float(extent.x() * extent.y() * extent.z());
    return true;
}

}  // namespace physics_detail

}  // namespace mimicry
