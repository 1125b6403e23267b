/*
 * Turns requests for a scene into a load delayed by the fade. The world's loaded event then comes
 * back to OnSceneLoaded, which joins the room named by JoinRoomOnLoad, if one is waiting, and
 * fades the new scene in. The immediate paths skip the routine but raise the same event.
 */
#include "match/scene_loader.h"

#include "match/fade_panel.h"
#include "match/game_properties.h"
#include "match/game_utilities.h"
#include "platform/multiplayer.h"

namespace mimicry {

void SceneLoader::OnCreate() {
    // A second instance leaves before subscribing, so its token stays 0 and OnDestroyed has
    // nothing to unsubscribe.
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
    // The latest request wins: asking for scene 4 during the fade to scene 3 drops 3 and starts
    // the wait again.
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
    // and every map may come.
    const int current = world().sceneIndex() - FIRST_MAP;
    // The draw counts maps from 0: in scene 4 the value 2 is excluded, and adding FIRST_MAP makes
    // the result a build index again.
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
        // Cleared first, so one request joins once and later scene loads leave the room alone.
        _joinOnLoad = false;
        Multiplayer::Of(world()).JoinRoom(_roomToJoin);
    }
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneIn(1.5f);
}

MIMICRY_REGISTER(SceneLoader);

}  // namespace mimicry
