#include "match/scene_loader.h"

#include "match/fade_panel.h"
#include "match/game_properties.h"
#include "match/game_utilities.h"
#include "match/map_check.h"
#include "platform/multiplayer.h"

namespace mimicry {

void SceneLoader::OnCreate() {
    if (!ClaimInstance(*this)) return;
    _loadedToken = world().OnSceneLoaded.Subscribe([this](int index) { OnSceneLoaded(index); });
}

void SceneLoader::OnDestroyed() {
    if (_loadedToken != 0) world().OnSceneLoaded.Unsubscribe(_loadedToken);
    ReleaseInstance(*this);
}

Routine SceneLoader::FadeAndLoad(int index) {
    _loading = true;
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneOut();
    co_await Wait(1.0);
    _loading = false;
    world().LoadScene(index);
}

void SceneLoader::LoadScene(int index) {
    StopRoutine(_loadRoutine);
    _loadRoutine = StartRoutine(FadeAndLoad(index));
}

void SceneLoader::LoadSceneImmediate(int index) { world().LoadScene(index); }

void SceneLoader::LocalReloadScene() { LoadScene(world().sceneIndex()); }

void SceneLoader::LoadMainMenu() { LoadScene(MAIN_MENU); }

void SceneLoader::LoadTutorial(bool instant) {
    if (instant) {
        world().LoadScene(TUTORIAL_SCENE);
    } else {
        LoadScene(TUTORIAL_SCENE);
    }
}

int SceneLoader::GetNewRandomLevel() const {
    // Any map but the current one; from the menu or the tutorial the excluded value is negative
    // and every map may come. Maps not built yet stay out while another built one is there to
    // choose: a game on an empty scene is no game.
    const int current = world().sceneIndex() - FIRST_MAP;
    std::vector<int> unplayable;
    for (int map = 0; map < GameProperties::NUMBER_OF_MAPS; ++map) {
        if (map == current || IsPlaceholderMap(world(), map + FIRST_MAP)) unplayable.push_back(map);
    }
    if (int(unplayable.size()) < GameProperties::NUMBER_OF_MAPS && unplayable.size() > (current >= 0 ? 1u : 0u)) {
        return GameUtilities::RandomExceptList(world().random(), GameProperties::NUMBER_OF_MAPS, unplayable) + FIRST_MAP;
    }
    // The only built map is the current one: the next game plays it again.
    if (int(unplayable.size()) == GameProperties::NUMBER_OF_MAPS && current >= 0 &&
        !IsPlaceholderMap(world(), current + FIRST_MAP)) {
        return current + FIRST_MAP;
    }
    return GameUtilities::RandomExceptList(world().random(), GameProperties::NUMBER_OF_MAPS, {current}) + FIRST_MAP;
}

int SceneLoader::GetIndexFromName(const std::string& name) const {
    if (name.empty()) return GetNewRandomLevel();
    return world().SceneIndexByPath("Scenes/" + name);
}

void SceneLoader::JoinRoomOnLoad(const std::string& roomName) {
    _roomToJoin = roomName;
    _joinOnLoad = true;
}

void SceneLoader::OnSceneLoaded(int /*index*/) {
    if (_joinOnLoad) {
        _joinOnLoad = false;
        Multiplayer::Of(world()).JoinRoom(_roomToJoin);
    }
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneIn(1.5f);
}

MIMICRY_REGISTER(SceneLoader);

}  // namespace mimicry
