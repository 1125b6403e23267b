// Every scene change of the game: fade out, wait a second, load; fade in 1.5 s after the load.
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry {

class SceneLoader : public Component, public SingleInstance<SceneLoader> {
    MIMICRY_COMPONENT(SceneLoader)
public:
    static constexpr int MAIN_MENU = 0;
    static constexpr int TUTORIAL_SCENE = 1;
    static constexpr int FIRST_MAP = 2;

    void LoadScene(int index);
    void LoadSceneImmediate(int index);
    void LocalReloadScene();
    void LoadMainMenu();
    void LoadTutorial(bool instant);
    // A map index other than the current scene's (any of the seven from the menu or tutorial).
    int GetNewRandomLevel() const;
    // Empty name: a random map; otherwise the build index of "Scenes/" + name, -1 if none.
    int GetIndexFromName(const std::string& name) const;
    // After the next scene has loaded, join this room (a game already running: map first).
    void JoinRoomOnLoad(const std::string& roomName);

    bool loading() const { return _loading; }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Routine FadeAndLoad(int index);
    void OnSceneLoaded(int index);

    bool _joinOnLoad = false;
    std::string _roomToJoin;
    bool _loading = false;
    RoutineHandle _loadRoutine;
    EventToken _loadedToken = 0;
};

}  // namespace mimicry
