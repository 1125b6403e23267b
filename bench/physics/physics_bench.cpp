// physics_bench: the cost of one 60 Hz frame of physics in a map-sized world (static scenery,
// 12 walking character controllers with their models and wall-jump triggers, 300 resting props,
// 20 tumbling ones, and per frame 100 raycasts and 24 ground-probe box sweeps), and the same
// frame loop on an empty world, measured in the same run on one core.
//
//   physics_bench [--frames N] [--rounds R] [--json]
//
// A frame is: the controllers' moves, the queries, and World::RunFrame (which runs the 50 Hz
// fixed steps due, with trigger and collision calls). Times are CPU time of this thread.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

using namespace mimicry;

namespace {

struct Walker {
    GameObject* root;
    CharacterController* controller;
    glm::vec3 centre;
    float phase;
    float fall = 0;
};

struct Scene {
    std::unique_ptr<World> world;
    std::vector<Walker> walkers;
    std::vector<Rigidbody*> tumblers;
    LayerMask rayMask{};
    LayerMask groundMask{};
};

GameObject& Box(World& w, const std::string& name, const glm::vec3& at, const glm::vec3& size, int layer) {
    GameObject& o = w.CreateObject(name);
    o.transform().SetPosition(at);
    o.SetLayer(layer);
    o.AddComponent<BoxCollider>().SetSize(size);
    return o;
}

// A prop as maps hold them: a root with a body, "Model", and a collider on its first child.
Rigidbody& Prop(World& w, const glm::vec3& at, float size, int shape, int layer) {
    GameObject& root = w.CreateObject("Prop");
    root.transform().SetPosition(at);
    auto& body = root.AddComponent<Rigidbody>();
    GameObject& model = w.CreateObject("Model", &root.transform());
    GameObject& mesh = w.CreateObject("Mesh", &model.transform());
    mesh.SetLayer(layer);
    switch (shape % 3) {
        case 0: mesh.AddComponent<BoxCollider>().SetSize(glm::vec3(size)); break;
        case 1: mesh.AddComponent<SphereCollider>().SetRadius(size * 0.5f); break;
        default: {
            auto& c = mesh.AddComponent<CapsuleCollider>();
            c.SetRadius(size * 0.3f);
            c.SetHeight(size * 1.2f);
            break;
        }
    }
    return body;
}

Scene MakeScene(bool populated) {
    Scene s;
    WorldOptions options;
    options.name = populated ? "map" : "empty";
    s.world = std::make_unique<World>(options);
    World& w = *s.world;
    const int stat = w.NameToLayer("StaticEnvironment");
    const int props = w.NameToLayer("Props");
    const int players = w.NameToLayer("Players");
    s.rayMask = w.GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Players", "Buttons"});
    s.groundMask = w.GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Players", "Buttons", "Cage"});
    Physics::SyncTransforms(w);  // the scene exists in both worlds
    if (!populated) return s;

    std::mt19937 rng(7);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };

    // Scenery: ground, outer walls, 150 blocks.
    Box(w, "Ground", {0, -0.5f, 0}, {100, 1, 100}, stat);
    for (int side = 0; side < 4; ++side) {
        const float sx = side < 2 ? 1.f : 0.f;
        const float sign = side % 2 == 0 ? 1.f : -1.f;
        Box(w, "Wall", {sign * 50 * sx, 3, sign * 50 * (1 - sx)}, {sx > 0 ? 1.f : 100.f, 6, sx > 0 ? 100.f : 1.f}, stat);
    }
    // 150 blocks between the props' grid points, so nothing starts inside anything.
    for (int i = 0; i < 150; ++i) {
        const glm::vec3 size(uni(1, 2), uni(1, 5), uni(1, 2));
        const float x = -39.8f + float(rng() % 19) * 4.4f;
        const float z = -39.2f + float(rng() % 14) * 5.6f;
        GameObject& block = Box(w, "Block", {x, size.y * 0.5f, z}, size, stat);
        block.transform().SetEulerAngles({0, uni(0, 90), 0});
    }
    // 300 props resting on the ground on a grid.
    for (int i = 0; i < 300; ++i) {
        const float size = uni(0.4f, 0.9f);
        const float x = -42.f + float(i % 20) * 4.4f;
        const float z = -42.f + float(i / 20) * 5.6f;
        Prop(w, {x, size * 0.5f, z}, size, 0, props);
    }
    // 20 tumbling props kicked now and then.
    for (int i = 0; i < 20; ++i) {
        s.tumblers.push_back(&Prop(w, {uni(-30, 30), uni(2, 6), uni(-30, 30)}, uni(0.5f, 1.f), i, props));
    }
    // 12 characters: controller on the root, a kinematic model child, a wall-jump trigger.
    for (int i = 0; i < 12; ++i) {
        GameObject& root = w.CreateObject("Player");
        root.SetLayer(players);
        const glm::vec3 centre(-30.f + float(i % 4) * 20.f, 0.f, -20.f + float(i / 4) * 20.f);
        root.transform().SetPosition(centre + glm::vec3(6, 0.1f, 0));
        auto& controller = root.AddComponent<CharacterController>();
        controller.SetCenter({0, 1, 0});
        controller.SetSkinWidth(0.02f);
        GameObject& transformer = w.CreateObject("Transformer", &root.transform());
        auto& body = transformer.AddComponent<Rigidbody>();
        body.SetKinematic(true);
        body.SetFreezeRotation(true);
        GameObject& model = w.CreateObject("Model", &transformer.transform());
        model.transform().SetLocalPosition({0, 0.9f, 0});
        model.SetLayer(props);
        model.AddComponent<BoxCollider>().SetSize({0.8f, 1.8f, 0.8f});
        GameObject& feeler = w.CreateObject("WallJump", &root.transform());
        feeler.transform().SetLocalPosition({0, 1, 0});
        auto& trigger = feeler.AddComponent<SphereCollider>();
        trigger.SetRadius(0.7f);
        trigger.SetTrigger(true);
        s.walkers.push_back({&root, &controller, centre, float(i)});
    }
    return s;
}

// Time spent per part of the frame, summed over the measured frames.
struct Parts {
    double moves = 0, sweeps = 0, rays = 0, step = 0;
};
Parts* g_parts = nullptr;

// CPU time of this thread: other processes on the machine do not inflate it.
double Now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}

// One frame of the game's physics use. `frame` picks deterministic query directions.
void Frame(Scene& s, int frame, float dt) {
    World& w = *s.world;
    double t = Now();
    auto lap = [&](double Parts::*part) {
        const double now = Now();
        if (g_parts != nullptr) g_parts->*part += now - t;
        t = now;
    };
    for (Walker& walker : s.walkers) {
        const float t = float(frame) * dt * 0.6f + walker.phase;
        const glm::vec3 v(-std::sin(t) * 3.8f, 0, std::cos(t) * 3.8f);
        walker.fall = walker.controller->isGrounded() ? -0.5f : std::max(walker.fall - 9.81f * dt, -10.4f);
        walker.controller->Move(glm::vec3(v.x, walker.fall, v.z) * dt);
    }
    lap(&Parts::moves);
    // 24 box sweeps: each character's grounded and falling probes.
    int found = 0;
    for (Walker& walker : s.walkers) {
        const glm::vec3 centre = walker.root->transform().position() + glm::vec3(0, 1, 0);
        const glm::vec3 half(0.25f, 0.9f, 0.245f);
        found += int(Physics::BoxCastAll(w, centre, half, {0, -1, 0}, 0.25f, s.groundMask).size());
        found += int(Physics::BoxCastAll(w, centre, half, {0, -1, 0}, 0.15f, s.groundMask).size());
    }
    lap(&Parts::sweeps);
    // 100 raycasts: aiming rays from head height, 100 m, turning with the frame.
    RaycastHit hit;
    for (int i = 0; i < 100; ++i) {
        const glm::vec3 from = s.walkers.empty() ? glm::vec3(0, 1.6f, 0)
                                                 : s.walkers[std::size_t(i) % s.walkers.size()].root->transform().position() +
                                                       glm::vec3(0, 1.6f, 0);
        const float a = float(i) * 0.7f + float(frame) * 0.01f;
        const glm::vec3 dir(std::cos(a), -0.15f + 0.1f * std::sin(a * 3.f), std::sin(a));
        found += Physics::Raycast(w, from + dir * 0.8f, dir, hit, 100, s.rayMask) ? 1 : 0;
    }
    lap(&Parts::rays);
    // Kick the tumblers every 1.5 s so they keep tumbling.
    if (frame % 90 == 0) {
        for (std::size_t i = 0; i < s.tumblers.size(); ++i) {
            Rigidbody* b = s.tumblers[i];
            const glm::vec3 p = b->transform().position();
            b->AddForce(glm::vec3(-p.x * 0.1f, 5.f, -p.z * 0.1f), ForceMode::VelocityChange);
            b->AddTorque(glm::vec3(float(i % 3) - 1, 1, float(i % 2)) * 8.f, ForceMode::VelocityChange);
        }
    }
    w.RunFrame(dt);
    lap(&Parts::step);
    if (found < 0) std::puts("");  // keeps the queries from being optimised away
}

struct Figures {
    double mean, p50, p99, max;
    Parts parts;  // per frame
};

void Settle(Scene& s, int frames) {
    for (int f = 0; f < frames; ++f) Frame(s, f, 1.f / 60.f);
}

// The measured frames (a function of its own so a profiler can select it).
__attribute__((noinline)) void Run(Scene& s, int first, int frames, std::vector<double>& us) {
    for (int f = 0; f < frames; ++f) {
        const double t0 = Now();
        Frame(s, first + f, 1.f / 60.f);
        us.push_back(Now() - t0);
    }
}

// `frames` measured frames of a scene that has already settled; `first` numbers them.
Figures Measure(Scene& s, int first, int frames) {
    std::vector<double> us;
    us.reserve(std::size_t(frames));
    Parts parts;
    g_parts = &parts;
    Run(s, first, frames, us);
    g_parts = nullptr;
    const double n = double(frames);
    parts = {parts.moves / n, parts.sweeps / n, parts.rays / n, parts.step / n};
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : us) sum += v;
    return {sum / double(us.size()), sorted[sorted.size() / 2], sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)],
            sorted.back(), parts};
}

void PrintParts(const Parts& p) {
    std::printf("              of which: moves %.1f us, box sweeps %.1f us, raycasts %.1f us, RunFrame (steps) %.1f us\n",
                p.moves, p.sweeps, p.rays, p.step);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;
    int roundCount = 5;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(100, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) roundCount = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--json") == 0) json = true;
    }
    // One core: the game runs its physics on the main thread.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    SetProcessLogSink([](LogLevel level, std::string_view, std::string_view line) {
        if (level >= LogLevel::Warning) std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    });

    Scene map = MakeScene(true);
    Scene empty = MakeScene(false);
    // Five seconds of settling before the clock runs: resting props fall asleep as in a map.
    Settle(map, 300);
    Settle(empty, 300);
    // Rounds alternate the two worlds, so both see the same machine; on a shared machine the
    // quietest round is the best estimate of the cost itself, the median shows the spread.
    struct Round {
        Figures map, empty;
    };
    std::vector<Round> rounds;
    const int perRound = std::max(100, frames / roundCount);
    for (int r = 0; r < roundCount; ++r) {
        const int first = 300 + r * perRound;
        Round round;
        round.map = Measure(map, first, perRound);
        round.empty = Measure(empty, first, perRound);
        rounds.push_back(round);
    }
    std::vector<Round> byMap = rounds;
    std::sort(byMap.begin(), byMap.end(), [](const Round& a, const Round& b) { return a.map.mean < b.map.mean; });
    const Round& best = byMap.front();
    const Round& median = byMap[byMap.size() / 2];
    int sleeping = 0, bodies = 0;
    for (Rigidbody* b : map.world->FindObjectsOfType<Rigidbody>()) {
        if (b->isKinematic()) continue;
        ++bodies;
        sleeping += b->IsSleeping() ? 1 : 0;
    }
    if (json) {
        std::printf("{\"frames_per_round\": %d, \"rounds\": %d, \"best\": {\"map_us\": %.1f, \"empty_us\": %.1f, "
                    "\"map_p99_us\": %.1f}, \"median\": {\"map_us\": %.1f, \"empty_us\": %.1f}, \"ratio\": %.1f}\n",
                    perRound, roundCount, best.map.mean, best.empty.mean, best.map.p99, median.map.mean, median.empty.mean,
                    best.map.mean / std::max(best.empty.mean, 1e-3));
        return 0;
    }
    std::printf("physics frame at 60 Hz (50 Hz fixed step), %d rounds of %d frames, one core, thread CPU time\n",
                roundCount, perRound);
    std::printf("  map world: 12 controllers, %d free bodies (%d asleep at the end), 100 rays, 24 box sweeps a frame\n",
                bodies, sleeping);
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        std::printf("  round %zu: map mean %.1f us (p50 %.1f, p99 %.1f, max %.1f)  empty mean %.1f us\n", r + 1,
                    rounds[r].map.mean, rounds[r].map.p50, rounds[r].map.p99, rounds[r].map.max, rounds[r].empty.mean);
    }
    std::printf("  quietest round: map %.1f us, empty %.1f us, map / empty %.1f x\n", best.map.mean, best.empty.mean,
                best.map.mean / std::max(best.empty.mean, 1e-3));
    PrintParts(best.map.parts);
    std::printf("  median round:   map %.1f us, empty %.1f us\n", median.map.mean, median.empty.mean);
    std::printf("  aim, one frame under 500 us: %s (quietest), %s (median)\n", best.map.mean < 500 ? "met" : "missed",
                median.map.mean < 500 ? "met" : "missed");
    return 0;
}
