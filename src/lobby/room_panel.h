// The room panel of a custom game: the players with their ready flags, the host's choices (map,
// rounds, bots), the three-second countdown and the start; with it the map carousel and the
// public game list of the main screen.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "interface/button_on_click.h"
#include "match/game_properties.h"
#include "net/value.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry {

class Button;
class Image;
class InputField;
class Text;
class Toggle;
class InsideRoomPanel;

// Parses typed text (a dot or a comma as the decimal mark, whatever the system's locale) and
// clamps it to the key's range; nothing for text that is not a number or an unknown key.
std::optional<Value> ParseRoomSetting(std::string_view key, std::string_view text);
// The same for a number of a range of its own (the room's maximum players).
std::optional<Value> ParseSettingNumber(const RoomSettingRange& range, std::string_view text);

// A carousel over the children of `_listParent`: one shown at a time, next and previous wrap.
class SelectionPanel : public Component {
    MIMICRY_COMPONENT(SelectionPanel)
public:
    Event<int> OnIndexChange;
    std::string _preferenceKey;
    std::string _defaultChild;
    Button* _nextButton = nullptr;
    Button* _previousButton = nullptr;
    GameObject* _listParent = nullptr;
    int _currentIndex = 0;
    bool _initialized = false;

    void Init();
    void NextClicked();
    void PreviousClicked();
    void SetIndex(int idx);
    int GetIndex() const { return _currentIndex; }
    GameObject* GetSelectedItem() const;
    int Count() const;
    virtual void UpdateState();

    void OnStart() override { Init(); }
    void OnDestroyed() override;
};

// The picture of the map the carousel shows: the image on this object takes the sprite of the
// image on the carousel's selected item.
class LobbyMap : public Component {
    MIMICRY_COMPONENT(LobbyMap)
public:
    SelectionPanel* _mapsPanel = nullptr;

    void OnStart() override;
    void OnDestroyed() override;
    void ShowPicture();

private:
    EventToken _token = 0;
};

// The match settings of a custom game: the host types them, every client shows them.
class RoomSettingsPanel : public Component {
    MIMICRY_COMPONENT(RoomSettingsPanel)
public:
    Toggle* _useMapDefaultsToggle = nullptr;
    InputField* _timeBeforeLevelStartText = nullptr;
    InputField* _timeBeforeGoalText = nullptr;
    InputField* _timeToEscapeText = nullptr;
    InputField* _timeBetweenGoalCycleText = nullptr;
    InputField* _hunterRatioText = nullptr;
    InputField* _cooldownMultiplier = nullptr;
    InputField* _propCopies = nullptr;
    Toggle* _proxyMeter = nullptr;
    Toggle* _autoTaunt = nullptr;
    InputField* _autoTauntTimer = nullptr;

    void InitSettings();
    void RegisterCallbacks();
    void UnRegisterCallback();
    void UpdateSettingsStatus();
    void UpdateRoomProperties();

    // The end-of-edit handler of one number field: parse, clamp, show and write (host only).
    void OnFieldEndEdit(InputField* field, const char* key);
    void OnUseMapDefaultsChanged(bool on);
    void OnAutoTauntChanged(bool on);
    void OnProxyMeterChanged(bool on);

    void OnDestroyed() override { UnRegisterCallback(); }

private:
    bool Master() const;
    bool _registered = false;
};

// One player of the room panel.
class PlayerListEntry : public Component {
    MIMICRY_COMPONENT(PlayerListEntry)
public:
    Text* PlayerNameText = nullptr;
    Button* PlayerReadyButton = nullptr;
    Text* PlayerReadyText = nullptr;  // the ready button's caption
    GameObject* PlayerReadyImage = nullptr;
    GameObject* PlayerHostImage = nullptr;
    int ownerId = 0;
    bool isPlayerReady = false;
    InsideRoomPanel* _insideRoomPanel = nullptr;

    void Initialize(int playerId, const std::string& playerName, InsideRoomPanel* roomPanel);
    void SetPlayerReady(bool playerReady);
    void ShowHost(bool host);
    void OnStart() override;
    void OnDestroyed() override;

private:
    void OnReadyClicked();
    bool _bound = false;
};

class InsideRoomPanel : public Component, public MultiplayerCallbacks {
    MIMICRY_COMPONENT(InsideRoomPanel)
public:
    static constexpr int COUNTDOWN = 3;
    static constexpr int MIN_MAX_PLAYERS = 2;  // a room's maximum may be set from here to 12
    // A countdown that ends without a map loading (the host vanished with the start) gives
    // the panel back after this long.
    static constexpr float START_GRACE = 6.f;

    GameObject* _playerListPanel = nullptr;
    Text* _gameNameLabel = nullptr;
    Button* _startGameButton = nullptr;
    Text* _startGameButtonText = nullptr;
    std::string _playerRowTemplate = "UI/PlayerRow";
    SelectionPanel* _mapList = nullptr;
    Text* _mapName = nullptr;
    InputField* _roundsInputField = nullptr;
    InputField* _maxPlayersInputField = nullptr;
    GameObject* _hostControls = nullptr;  // what only the host may touch (bots)
    Text* _botStatus = nullptr;
    GameObject* _lastMainPanel = nullptr;
    RoomSettingsPanel* _settingsPanel = nullptr;

    std::map<int, GameObject*> _playerListEntries;

    void InitRoom();
    void CleanupRoom();
    void OnStartGameButtonClicked();
    void UpdateLobbyStatus();
    void UpdateRoomProperties();
    void OnMapSelected(int index);
    void OnRoundsEndEdit();
    void OnMaxPlayersEndEdit();
    // The room's maximum as every member shows it (the host may change it at any time).
    void OnUpdate() override;
    bool CheckPlayersReady() const;
    void RPCStartGame();
    bool countingDown() const { return _countingDown; }

    void AddBot();
    void RemoveBot();

    void OnPlayerEnteredRoom(const NetPlayer& player) override;
    void OnPlayerLeftRoom(const NetPlayer& player) override;
    void OnPlayerPropertiesUpdate(const NetPlayer& player, const Properties& changed) override;
    void OnRoomPropertiesUpdate(const Properties& changed) override;
    void OnMasterClientSwitched(const NetPlayer& newMaster) override;
    void OnLeftRoom() override;

    void OnDestroyed() override;

private:
    void AddRow(const NetPlayer& player);
    void ClearRows();
    void UpdateStartButtonStatus();
    void StartGame();
    Routine Countdown();
    Multiplayer& Net() const { return Multiplayer::Of(world()); }

    RoutineHandle _countdown;
    bool _countingDown = false;
    bool _registered = false;
    EventToken _mapToken = 0;
    EventToken _roundsToken = 0;
    EventToken _maxPlayersToken = 0;
    int _shownMaxPlayers = -1;
};

class InsideRoomLeaveGameButton : public ButtonOnClick {
    MIMICRY_COMPONENT(InsideRoomLeaveGameButton)
public:
    InsideRoomPanel* _roomPanel = nullptr;
    void OnClick() override;
};

class StartRoomGameButton : public ButtonOnClick {
    MIMICRY_COMPONENT(StartRoomGameButton)
public:
    InsideRoomPanel* _roomPanel = nullptr;
    void OnClick() override;
};

class AddBotButton : public ButtonOnClick {
    MIMICRY_COMPONENT(AddBotButton)
public:
    InsideRoomPanel* _roomPanel = nullptr;
    bool _remove = false;
    void OnClick() override;
};

// One room of the game list.
class RoomListEntry : public Component {
    MIMICRY_COMPONENT(RoomListEntry)
public:
    Text* RoomNameText = nullptr;
    Text* RoomPlayersText = nullptr;
    Text* RoomMapText = nullptr;
    Button* JoinRoomButton = nullptr;
    RoomInfo _roomInfo;

    void Initialize(const RoomInfo& room);
    void OnStart() override;
    void OnDestroyed() override;

private:
    void OnJoinClicked();
    bool _bound = false;
};

// The public games of the lobby, one row each, redrawn when the list changes.
class GameListPanel : public Component {
    MIMICRY_COMPONENT(GameListPanel)
public:
    std::string _rowTemplate = "UI/RoomRow";
    GameObject* _listContent = nullptr;
    GameObject* _emptyLabel = nullptr;
    std::map<std::string, GameObject*> _roomListEntries;

    void Redraw();
    void OnStart() override;
    void OnEnabled() override;
    void OnDestroyed() override;

private:
    bool _started = false;
    bool _subscribed = false;
};

}  // namespace mimicry
