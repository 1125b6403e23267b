// minimap_bench: what the radar costs a frame. The real HUD ("UI/InGameUI") in a world with a
// full room: the local player and 11 other characters from the "Player" template, walking about
// (their positions set each frame), hunters and props mixed, a ping every second, an open exit.
//
//   minimap_bench [--frames N] [--rounds R] [--hunter]
//
// Measures, in the same run on one core (CPU time of this thread):
//   radar   the radar's own frame (Minimap::OnLateUpdate, and OnLevelPing once a second),
//   frame   a whole frame of that world (World::RunFrame) with the radar on and with it off.
// --hunter makes the local player a hunter (props show only at pings); default a prop.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interface/in_game_ui.h"
#include "interface/minimap.h"
#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "player/player_controller.h"
#include "platform/engine.h"
#include "platform/graphics.h"

using namespace mimicry;

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Room {
    std::vector<PlayerController*> players;  // [0] is the local player
    Minimap* map = nullptr;
    GameObject* goal = nullptr;
};

void Walk(Room& room, int frame) {
    for (std::size_t i = 0; i < room.players.size(); ++i) {
        const float a = float(frame) * 0.01f + float(i);
        const float r = 5.f + 3.f * float(i);
        room.players[i]->transform().SetPosition(glm::vec3(r * std::cos(a), 0.f, r * std::sin(a)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 6000, rounds = 5;
    bool hunter = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--hunter")) hunter = true;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);

    World world;
    World::Scope scope(world);
    Room room;
    GameObject& hub = world.CreateObject("GameController");
    hub.SetTag("GameController");
    GameController& gc = hub.AddComponent<GameController>();
    GameObject& levelObject = world.CreateObject("Level");
    levelObject.SetTag("Level");
    levelObject.AddComponent<Level>()._tutorial = true;
    room.goal = &world.CreateObject("Exit");
    // The map's camera, as every map has one (the radar turns with it).
    GameObject& camera = world.CreateObject("Main Camera");
    camera.SetTag("MainCamera");
    camera.AddComponent<Camera>();
    camera.transform().SetPosition(glm::vec3(0.f, 3.f, -6.f));
    for (int i = 0; i < 12; ++i) {
        GameObject* made = world.Instantiate("Player", glm::vec3(float(i), 0.f, 0.f));
        PlayerController* pc = made != nullptr ? made->GetComponent<PlayerController>() : nullptr;
        if (pc == nullptr) {
            std::fprintf(stderr, "no Player template\n");
            return 1;
        }
        // A third hunters, the rest props; the local player first.
        const bool isHunter = i == 0 ? hunter : i % 3 == 0;
        pc->_team = isHunter ? GameProperties::HUNTERS : GameProperties::PROPS;
        room.players.push_back(pc);
    }
    gc._localPlayer = room.players[0];
    GameObject* hud = world.Instantiate("UI/InGameUI");
    InGameUI* ui = hud != nullptr ? hud->GetComponent<InGameUI>() : nullptr;
    if (ui == nullptr || ui->_minimap == nullptr) {
        std::fprintf(stderr, "no HUD radar\n");
        return 1;
    }
    ui->_inGamePanel->SetActive(true);
    room.map = ui->_minimap->GetComponent<Minimap>();
    for (int i = 0; i < 3; ++i) world.RunFrame(1.f / 60.f);
    for (PlayerController* p : room.players) {
        if (p != room.players[0]) room.map->OnPlayerSpawned(*p);
    }
    room.map->OnGoalActivated(room.goal, 20);

    auto radar = [&](int n) {
        const double t0 = CpuSeconds();
        for (int f = 0; f < n; ++f) {
            Walk(room, f);
            if (f % 60 == 0) room.map->OnLevelPing();
            room.map->OnLateUpdate();
        }
        return CpuSeconds() - t0;
    };
    auto walkOnly = [&](int n) {
        const double t0 = CpuSeconds();
        for (int f = 0; f < n; ++f) Walk(room, f);
        return CpuSeconds() - t0;
    };
    auto frame = [&](int n, bool on) {
        room.map->SetEnabled(on);
        const double t0 = CpuSeconds();
        for (int f = 0; f < n; ++f) {
            Walk(room, f);
            if (on && f % 60 == 0) room.map->OnLevelPing();
            world.RunFrame(1.f / 60.f);
        }
        const double t = CpuSeconds() - t0;
        room.map->SetEnabled(true);
        return t;
    };
    std::vector<double> own, withRadar, without;
    for (int r = 0; r < rounds; ++r) {
        own.push_back((radar(frames) - walkOnly(frames)) / frames);
        withRadar.push_back(frame(frames / 10, true) / (frames / 10));
        without.push_back(frame(frames / 10, false) / (frames / 10));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double radarUs = median(own) * 1e6, onUs = median(withRadar) * 1e6, offUs = median(without) * 1e6;
    std::printf("local player: %s, 11 others (%zu markers shown at the end), %d frames x %d rounds\n",
                hunter ? "hunter" : "prop", room.map->ShownMarkers().size(), frames, rounds);
    std::printf("radar's own frame: %.2f us (%.3f %% of a 60 Hz frame)\n", radarUs, radarUs / 16667.0 * 100.0);
    std::printf("world frame: %.1f us with the radar, %.1f us without (ratio %.3f)\n", onUs, offUs, onUs / offUs);
    return 0;
}
