/*
 * Loads one map into a world of its own, measures where its props stand, places a single camera to
 * frame them and lets the desktop window save the screenshot. Exit code 1 means the map did not
 * load or has nothing to frame; 2 means there is no window or its run failed.
 */
#include "app/map_picture.h"

#include <algorithm>

#include "platform/graphics.h"
#include "platform/log.h"
#include "platform/ui.h"
#if __has_include("engine/desktop/desktop.h")
#include "engine/desktop/desktop.h"
#define MIMICRY_HAS_WINDOW 1
#endif

namespace mimicry {
namespace {

// The play area: where the objects a prop can become stand. The ground and the far scenery
// would put the camera too far out.
bool PlayArea(World& world, glm::vec3* center, float* radius) {
    const int props = world.NameToLayer("Props");
    // The box starts inside out, so the first prop found sets both corners.
    glm::vec3 lo(1e9f), hi(-1e9f);
    int found = 0;
    for (MeshRenderer* r : world.FindObjectsOfType<MeshRenderer>()) {
        if (r->gameObject().layer() != props) continue;
        glm::vec3 c, e;
        r->worldBounds(&c, &e);
        // The bounds are used as a centre and half-sizes: centre 3 with half-size 1 covers 2 to 4.
        lo = glm::min(lo, c - e);
        hi = glm::max(hi, c + e);
        ++found;
    }
    // Without props the box is still inside out, so return before the outputs are written.
    // Otherwise the radius is half the longer horizontal side, height ignored, and at least 8: 40
    // by 24 gives 20, 10 by 6 gives 8.
    if (found == 0) return false;
    *center = (lo + hi) * 0.5f;
    *radius = std::max({(hi.x - lo.x) * 0.5f, (hi.z - lo.z) * 0.5f, 8.f});
    return true;
}

}  // namespace

int DrawMapPicture(const AppOptions& options) {
#ifndef MIMICRY_HAS_WINDOW
    LogLine(LogLevel::Error, "picture", "this build has no window to draw with");
    return 2;
#else
    World world(WorldOptions{.name = "map-picture"});
    World::Scope scope(world);
    // The index is checked as well, so a picture is never taken of a scene other than the one
    // asked for.
    if (!world.LoadScene(options.map) || world.sceneIndex() != options.map) {
        LogLine(LogLevel::Error, "picture", "map " + std::to_string(options.map) + " does not load");
        return 1;
    }
    glm::vec3 center;
    float radius = 0;
    if (!PlayArea(world, &center, &radius)) {
        LogLine(LogLevel::Error, "picture", "map " + std::to_string(options.map) + " has no props to frame");
        return 1;
    }
    // The map's own cameras (the player's, the podium's) and its interface stay dark; ours looks
    // in from a corner.
    for (Camera* c : world.FindObjectsOfType<Camera>()) c->SetEnabled(false);
    for (Canvas* c : world.FindObjectsOfType<Canvas>()) c->gameObject().SetActive(false);
    // Created after the loop above, which would otherwise switch this camera off too.
    GameObject& eye = world.CreateObject("MapPictureCamera");
    eye.SetTag("MainCamera");
    Camera& camera = eye.AddComponent<Camera>();
    camera.fieldOfView = 50.f;
    camera.farClipPlane = std::max(500.f, radius * 6.f);
    // The distance grows with the radius: at 20 the camera stands 32 away horizontally and 22
    // above the centre, well within the far plane of 500.
    const glm::vec3 from = center + glm::normalize(glm::vec3(-0.55f, 0.f, -0.83f)) * (radius * 1.6f) +
                           glm::vec3(0.f, radius * 1.1f, 0.f);
    eye.transform().SetPosition(from);
    eye.transform().LookAt(center);

    desktop::DesktopOptions d;
    d.width = options.width;
    d.height = options.height;
    d.screenshotPath = options.screenshot;
    d.screenshotSeconds = 0.5;
    return desktop::RunWindowed(world, d) == desktop::RunResult::Ok ? 0 : 2;
#endif
}

}  // namespace mimicry
