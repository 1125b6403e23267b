#include "app/state_pictures.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "match/fade_panel.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "platform/ui.h"

namespace mimicry {
namespace {

// Seconds into a state before its picture: its banners have grown in and its panels are up.
// A round's end shows the points first, then "Round N is over", then the score board; the
// last round's end has no board but leads to the podium, where the winners take their steps.
double SettleSeconds(int state) {
    switch (state) {
        case ROUNDEND: return 7.5;
        case GAMEEND: return 4.0;
        default: return 2.0;
    }
}
constexpr double kPodium = 12.0;
constexpr double kEscape = 0.5;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

StatePictures::StatePictures(std::string dir) : dir_(std::move(dir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
}

void StatePictures::Plan(const std::string& name, double at) {
    if (!planned_.insert(name).second) return;
    due_.push_back({at, name});
}

void StatePictures::OnEscape(double now) { Plan("escape", now + kEscape); }

std::string StatePictures::Due(World& world, double now) {
    if (Level* level = Level::Find(world); level != nullptr && level->_state) {
        const int state = int(*level->_state);
        Plan(Lower(GameStateName(state)), now + SettleSeconds(state));
        if (state == GAMEEND) Plan("podium", now + kPodium);
    }
    // Once the first picture (the start card) is taken, the window's player presses Start as a
    // person would, and again each round: its character waits for it.
    if (!taken_.empty()) {
        World::Scope scope(world);  // the click runs the HUD's handlers, which speak through the world
        UISystem::Of(world).Click("StartGameButton");
    }
    // A scene change's fade covers the screen: a picture waits until the scene shows again.
    if (FadePanel* fade = FadePanel::InstanceIn(world); fade != nullptr && fade->opacity() > 0.05f) return {};
    auto it = std::find_if(due_.begin(), due_.end(), [now](const Planned& p) { return p.at <= now; });
    if (it == due_.end()) return {};
    const std::string path = dir_ + "/" + it->name + ".png";
    due_.erase(it);
    return path;
}

void StatePictures::Taken(World& world, const std::string& picture) {
    taken_.insert(std::filesystem::path(picture).stem().string());
    using nlohmann::json;
    json texts = json::array();
    // Every text a player could read: shown, full size, and not faded out.
    float scale = 1.f;  // screen pixels per canvas unit of the canvas walked
    std::function<void(GameObject&, const std::string&, float)> walk = [&](GameObject& o, const std::string& path,
                                                                            float alpha) {
        if (!o.activeSelf()) return;
        if (const CanvasGroup* g = o.GetComponent<CanvasGroup>()) alpha *= std::clamp(g->alpha, 0.f, 1.f);
        if (alpha <= 0.002f) return;
        const std::string here = path.empty() ? o.name() : path + "/" + o.name();
        const Text* text = o.GetComponent<Text>();
        const RectTransform* rt = o.GetComponent<RectTransform>();
        if (text != nullptr && text->enabled() && !text->text.empty() && rt != nullptr && rt->drawScale() > 0.9f &&
            alpha * text->color.a > 0.5f) {
            const UIRect& r = rt->screenRect();
            texts.push_back({{"path", here},
                             {"text", text->text},
                             {"rect", {r.min.x * scale, r.min.y * scale, r.max.x * scale, r.max.y * scale}},
                             {"color", {text->color.r, text->color.g, text->color.b, alpha * text->color.a}}});
        }
        for (Transform* child : o.transform().children()) walk(child->gameObject(), here, alpha);
    };
    for (Canvas* canvas : UISystem::Of(world).canvases()) {
        scale = canvas->scaleFactor();
        walk(canvas->gameObject(), "", 1.f);
    }
    json doc = {{"picture", std::filesystem::path(picture).filename().string()}, {"texts", texts}};
    if (Level* level = Level::Find(world); level != nullptr && level->_state) {
        doc["state"] = GameStateName(int(*level->_state));
        doc["round"] = level->_round;
    }
    std::filesystem::path out(picture);
    out.replace_extension(".json");
    std::ofstream(out) << doc.dump(1) << "\n";
}

}  // namespace mimicry
