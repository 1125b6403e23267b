/*
 * Runs the room screen before a match and the list of rooms to join. The room properties are the
 * shared state: the host's widgets write them, and the other clients copy them into their own
 * widgets without raising change events. InitRoom and CleanupRoom belong together, one on entering
 * and one on leaving, as they pair up the callbacks, the subscriptions and the player rows. A
 * start travels from the button through an RPC into a countdown on the clients; at its end whoever
 * is host picks the hunters and hands rounds and map to MainMenuNetworkHandler.
 */
#include "lobby/room_panel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "lobby/main_menu.h"
#include "lobby/main_menu_network_handler.h"
#include "lobby/menu_host.h"
#include "match/fade_panel.h"
#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/scene_loader.h"
#include "platform/ui.h"
#include "services/steam.h"
#include "settings/localization.h"
#include "settings/sfx_music_manager.h"

namespace mimicry {
namespace {

using GP = GameProperties;

// Without a local player the answer is false for any actor number.
bool IsLocal(const Multiplayer& net, int actor) {
    const NetPlayer* me = net.localPlayer();
    return me != nullptr && me->actorNumber == actor;
}

// A property that is missing or no bool counts as not ready, so a player who has not reported yet
// holds up the start.
bool ReadyOf(const NetPlayer& player) {
    auto it = player.customProperties.find(GP::PLAYER_READY);
    return it != player.customProperties.end() && it->second.IsBool() && it->second.AsBool();
}

// A decimal as the fields show it, with a dot whatever the system's locale: 0.5, 1, 1.25.
std::string FormatSetting(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(value));
    std::string out = text;
    // snprintf takes its decimal mark from the C locale, which may be a comma.
    for (char& c : out) c = c == ',' ? '.' : c;
    while (!out.empty() && out.back() == '0') out.pop_back();
    // The loop above stops at the mark, so zeros in front of it survive: 10 goes from "10.00" to
    // "10." and ends as "10".
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

std::string WithoutPrivatePrefix(const std::string& name) {
    return name.rfind("p_", 0) == 0 ? name.substr(2) : name;
}

void SetInteractable(Selectable* widget, bool on) {
    if (widget != nullptr) widget->interactable = on;
}

}  // namespace

// A key without a range gives the same empty answer as unreadable text, and the callers then write
// nothing.
std::optional<Value> ParseRoomSetting(std::string_view key, std::string_view text) {
    const RoomSettingRange* range = GP::SettingRange(key);
    if (range == nullptr) return std::nullopt;
    return ParseSettingNumber(*range, text);
}

// Trims, parses the whole text, then clamps. Unreadable text gives nothing, while a readable
// number outside the range is moved to its nearest end.
std::optional<Value> ParseSettingNumber(const RoomSettingRange& range, std::string_view text) {
    std::string number(text);
    // Trim, and read a comma as the decimal mark: the number means the same on every system.
    const auto first = number.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    // For " 12 " the first and last kept positions are 1 and 2, so two characters are taken.
    number = number.substr(first, number.find_last_not_of(" \t") - first + 1);
    std::replace(number.begin(), number.end(), ',', '.');
    double value = 0;
    const char* begin = number.data();
    const char* end = begin + number.size();
    // from_chars accepts a leading minus but no plus.
    if (*begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text has to be a number: "12abc" stops early and is refused. from_chars also reads
    // "inf" and "nan", which the finite test keeps away from the clamp. A number too large for a
    // double is refused here and not clamped.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    value = std::clamp(value, double(range.min), double(range.max));
    // Fractions are cut towards zero, after the clamp: 2.9 becomes 2.
    if (range.integer) return Value(std::int32_t(std::lround(std::trunc(value))));
    return Value(float(value));
}

// ---- LobbyMap ---------------------------------------------------------------------------

void LobbyMap::OnStart() {
    if (_mapsPanel == nullptr) return;
    // Subscribed before Init, because Init announces the starting item.
    _token = _mapsPanel->OnIndexChange.Subscribe([this](int) { ShowPicture(); }, this);
    _mapsPanel->Init();
    // Init does nothing when the room panel has run it before, and then no event comes; this call
    // shows the picture in that case.
    ShowPicture();
}

void LobbyMap::OnDestroyed() {
    if (_mapsPanel != nullptr && _token != 0) _mapsPanel->OnIndexChange.Unsubscribe(_token);
    // Zero means not subscribed, so a second call would find nothing to undo.
    _token = 0;
}

// Copies the sprite of the selected map's own Image. If either image or the selected item is
// missing, the last picture stays.
void LobbyMap::ShowPicture() {
    Image* picture = GetComponent<Image>();
    GameObject* item = _mapsPanel != nullptr ? _mapsPanel->GetSelectedItem() : nullptr;
    const Image* source = item != nullptr ? item->GetComponent<Image>() : nullptr;
    if (picture == nullptr || source == nullptr) return;
    picture->sprite = source->sprite;
}

// ---- RoomSettingsPanel --------------------------------------------------------------------

bool RoomSettingsPanel::Master() const { return Multiplayer::Of(world()).IsMasterClient(); }

void RoomSettingsPanel::InitSettings() {
    // Fields start with what a field left empty would mean (the shown placeholder).
    for (InputField* f : {_timeBeforeLevelStartText, _timeBeforeGoalText, _timeToEscapeText, _timeBetweenGoalCycleText,
                          _hunterRatioText, _cooldownMultiplier, _propCopies, _autoTauntTimer}) {
        // Filled in silently, so that placeholders are not written to the room as if someone had
        // typed them.
        if (f != nullptr && f->text().empty()) f->SetTextWithoutNotify(f->placeholder);
    }
    // As a host's own clicks would: the map's timings and no proximity meter to begin with.
    if (_useMapDefaultsToggle != nullptr) {
        _useMapDefaultsToggle->SetIsOnWithoutNotify(!_useMapDefaultsToggle->isOn);
        _useMapDefaultsToggle->SetIsOn(true);
        _useMapDefaultsToggle->interactable = Master();
    }
    if (_proxyMeter != nullptr) {
        _proxyMeter->SetIsOnWithoutNotify(!_proxyMeter->isOn);
        _proxyMeter->SetIsOn(false);
    }
}

void RoomSettingsPanel::RegisterCallbacks() {
    // InitRoom calls this and so does a change of host; a second subscription would write a
    // setting twice for one edit.
    if (_registered) return;
    _registered = true;
    const std::pair<InputField*, const char*> fields[] = {
        {_timeBeforeLevelStartText, GP::TIME_BEFORE_LEVEL_STARTS}, {_timeBeforeGoalText, GP::TIME_BEFORE_GOAL_ACTIVATES},
        {_timeToEscapeText, GP::TIME_TO_ESCAPE},    {_timeBetweenGoalCycleText, GP::GOAL_CYCLE_TIME},
        {_hunterRatioText, GP::HUNTER_RATIO},       {_cooldownMultiplier, GP::SKILL_COOLDOWN_MULTIPLIER},
        {_propCopies, GP::PROP_COPIES},             {_autoTauntTimer, GP::AUTO_TAUNT_TIMER},
    };
    for (const auto& [field, key] : fields) {
        if (field == nullptr) continue;
        // The handlers are subscribed on guests as well and check for the host themselves, so a
        // guest who becomes host needs no new wiring. Field and key are captured by value because
        // the array is gone when the function returns.
        field->onEndEdit.Subscribe([this, field, key](const std::string&) { OnFieldEndEdit(field, key); }, this);
    }
    if (_useMapDefaultsToggle != nullptr) {
        _useMapDefaultsToggle->onValueChanged.Subscribe([this](bool on) { OnUseMapDefaultsChanged(on); }, this);
    }
    if (_autoTaunt != nullptr) _autoTaunt->onValueChanged.Subscribe([this](bool on) { OnAutoTauntChanged(on); }, this);
    if (_proxyMeter != nullptr) _proxyMeter->onValueChanged.Subscribe([this](bool on) { OnProxyMeterChanged(on); }, this);
}

void RoomSettingsPanel::UnRegisterCallback() {
    if (!_registered) return;
    // Cleared so that the next InitRoom subscribes anew.
    _registered = false;
    for (InputField* field : {_timeBeforeLevelStartText, _timeBeforeGoalText, _timeToEscapeText, _timeBetweenGoalCycleText,
                              _hunterRatioText, _cooldownMultiplier, _propCopies, _autoTauntTimer}) {
        if (field != nullptr && world().Alive(field->gameObject().id())) field->onEndEdit.Unsubscribe(this);
    }
    for (Toggle* toggle : {_useMapDefaultsToggle, _autoTaunt, _proxyMeter}) {
        if (toggle != nullptr && world().Alive(toggle->gameObject().id())) toggle->onValueChanged.Unsubscribe(this);
    }
}

// The path from a field to the room: parse, clamp, show the result, write it. Guests stop at the
// first test, so their fields cannot change the room.
void RoomSettingsPanel::OnFieldEndEdit(InputField* field, const char* key) {
    if (!Master() || field == nullptr) return;
    auto value = ParseRoomSetting(key, field->text());
    // Unreadable text stays in the field and the room keeps its last value.
    if (!value) return;
    // The auto-taunt timer keeps what was typed; every other field shows what is written.
    if (std::string_view(key) != GP::AUTO_TAUNT_TIMER) {
        // Shows what the room really gets: a number beyond the range is replaced by the limit it
        // was clamped to. Set silently, since this already runs inside the edit event.
        field->SetTextWithoutNotify(value->IsInt() ? std::to_string(value->AsInt()) : FormatSetting(value->AsFloat()));
    }
    Multiplayer::Of(world()).SetRoomProperties({{key, *value}});
}

// Switching the defaults off also writes the fields below as they stand. The room then holds the
// numbers the host sees, even if none of them was edited since.
void RoomSettingsPanel::OnUseMapDefaultsChanged(bool on) {
    if (!Master()) return;
    Multiplayer::Of(world()).SetRoomProperties({{GP::USE_MAP_DEFAULTS, Value(on)}});
    // Locks or frees the timing fields to match the toggle's new state.
    UpdateSettingsStatus();
    if (on) return;
    OnFieldEndEdit(_timeBeforeLevelStartText, GP::TIME_BEFORE_LEVEL_STARTS);
    OnFieldEndEdit(_timeBeforeGoalText, GP::TIME_BEFORE_GOAL_ACTIVATES);
    OnFieldEndEdit(_timeToEscapeText, GP::TIME_TO_ESCAPE);
    OnFieldEndEdit(_propCopies, GP::PROP_COPIES);
    OnFieldEndEdit(_timeBetweenGoalCycleText, GP::GOAL_CYCLE_TIME);
}

void RoomSettingsPanel::OnAutoTauntChanged(bool on) {
    if (!Master()) return;
    // The property says the opposite of the toggle: auto taunt on is stored as "disable" false.
    Multiplayer::Of(world()).SetRoomProperties({{GP::DISABLE_AUTO_TAUNT, Value(!on)}});
    UpdateSettingsStatus();
    // The timer is written along with the switch, so the room has the number shown and not one
    // from an earlier edit.
    if (on) OnFieldEndEdit(_autoTauntTimer, GP::AUTO_TAUNT_TIMER);
}

void RoomSettingsPanel::OnProxyMeterChanged(bool on) {
    if (!Master()) return;
    Multiplayer::Of(world()).SetRoomProperties({{GP::ENABLE_PROXY_METER, Value(on)}});
}

// Sets who may touch which widget. For a guest everything here is locked. For a host the four
// timings open when the map defaults are off, and the auto-taunt timer opens when auto taunt is
// on.
void RoomSettingsPanel::UpdateSettingsStatus() {
    const bool master = Master();
    const bool timings = master && _useMapDefaultsToggle != nullptr && !_useMapDefaultsToggle->isOn;
    for (InputField* f : {_timeBeforeLevelStartText, _timeBeforeGoalText, _timeToEscapeText, _timeBetweenGoalCycleText}) {
        if (f != nullptr) f->interactable = timings;
    }
    // The element type is spelled out because toggles and input fields are different pointer
    // types, from which a plain braced list could not deduce a common one.
    for (Selectable* s : std::initializer_list<Selectable*>{_useMapDefaultsToggle, _cooldownMultiplier, _propCopies,
                                                           _proxyMeter, _autoTaunt, _hunterRatioText}) {
        if (s != nullptr) s->interactable = master;
    }
    if (_autoTauntTimer != nullptr) _autoTauntTimer->interactable = master && _autoTaunt != nullptr && _autoTaunt->isOn;
}

// The way back, from the room to the widgets. Values are set without notifying, or showing a
// setting would write it to the room again. A property that is missing or of another type leaves
// its widget as it is.
void RoomSettingsPanel::UpdateRoomProperties() {
    const Properties& props = Multiplayer::Of(world()).roomProperties();
    // Empty means "not set, or not a bool", which is different from false: false does switch the
    // toggle off.
    auto flag = [&](const char* key) -> std::optional<bool> {
        auto it = props.find(key);
        if (it == props.end() || !it->second.IsBool()) return std::nullopt;
        return it->second.AsBool();
    };
    if (auto on = flag(GP::USE_MAP_DEFAULTS); on && _useMapDefaultsToggle != nullptr) _useMapDefaultsToggle->SetIsOnWithoutNotify(*on);
    if (auto on = flag(GP::ENABLE_PROXY_METER); on && _proxyMeter != nullptr) _proxyMeter->SetIsOnWithoutNotify(*on);
    // Turned round again, as in OnAutoTauntChanged.
    if (auto off = flag(GP::DISABLE_AUTO_TAUNT); off && _autoTaunt != nullptr) _autoTaunt->SetIsOnWithoutNotify(!*off);
    const std::pair<InputField*, const char*> ints[] = {
        {_timeBeforeLevelStartText, GP::TIME_BEFORE_LEVEL_STARTS}, {_timeBeforeGoalText, GP::TIME_BEFORE_GOAL_ACTIVATES},
        {_timeToEscapeText, GP::TIME_TO_ESCAPE},    {_timeBetweenGoalCycleText, GP::GOAL_CYCLE_TIME},
        {_hunterRatioText, GP::HUNTER_RATIO},       {_propCopies, GP::PROP_COPIES},
        {_autoTauntTimer, GP::AUTO_TAUNT_TIMER},
    };
    for (const auto& [field, key] : ints) {
        auto it = props.find(key);
        if (field == nullptr || it == props.end() || !it->second.IsInt()) continue;
        // The number came over the network, so it is brought into the setting's range before it is
        // shown.
        field->SetTextWithoutNotify(std::to_string(GP::ClampSetting(key, it->second.AsInt())));
    }
    // Kept apart from the table above because this setting is a float and is shown with decimals.
    if (auto it = props.find(GP::SKILL_COOLDOWN_MULTIPLIER); it != props.end() && it->second.IsFloat() && _cooldownMultiplier) {
        _cooldownMultiplier->SetTextWithoutNotify(
            FormatSetting(GP::ClampSetting(GP::SKILL_COOLDOWN_MULTIPLIER, it->second.AsFloat())));
    }
    // Comes last, since the locks depend on the toggles that were just set.
    UpdateSettingsStatus();
}

// ---- SelectionPanel -----------------------------------------------------------------------

int SelectionPanel::Count() const { return _listParent != nullptr ? int(_listParent->transform().childCount()) : 0; }

// Null when the list is missing or empty or the index lies outside it; callers have to allow for
// that.
GameObject* SelectionPanel::GetSelectedItem() const {
    if (_currentIndex < 0 || _currentIndex >= Count()) return nullptr;
    return &_listParent->transform().GetChild(std::size_t(_currentIndex)).gameObject();
}

// Runs once, though both LobbyMap and InsideRoomPanel call it, in whichever order they start.
// Anyone who wants to hear of the starting item must subscribe before the first call.
void SelectionPanel::Init() {
    if (_initialized) return;
    _initialized = true;
    if (_nextButton != nullptr) _nextButton->onClick.Subscribe([this] { NextClicked(); }, this);
    if (_previousButton != nullptr) _previousButton->onClick.Subscribe([this] { PreviousClicked(); }, this);
    _currentIndex = 0;
    // The starting item is the one remembered under the preference key, or else the default child.
    // If no child has that name, the first one is taken; if several do, the last of them.
    std::string wanted = _defaultChild;
    if (!_preferenceKey.empty()) wanted = world().prefs().GetString(_preferenceKey, _defaultChild);
    for (int i = 0; i < Count(); ++i) {
        if (_listParent->transform().GetChild(std::size_t(i)).gameObject().name() == wanted) _currentIndex = i;
    }
    UpdateState();
}

void SelectionPanel::NextClicked() {
    if (Count() == 0) return;
    // Wraps at the end: with 4 items, index 3 goes to 0.
    _currentIndex = (_currentIndex + 1) % Count();
    UpdateState();
}

void SelectionPanel::PreviousClicked() {
    if (Count() == 0) return;
    // The count is added because the remainder of a negative number would be negative: with 4
    // items, index 0 gives (0 - 1 + 4) % 4 = 3.
    _currentIndex = (_currentIndex - 1 + Count()) % Count();
    UpdateState();
}

void SelectionPanel::SetIndex(int idx) {
    // A number from the network may be anything: out of range keeps the carousel where it is.
    if (idx < 0 || idx >= Count()) return;
    _currentIndex = idx;
    UpdateState();
}

// Applies the index: the chosen child is active, its siblings are not, and the choice is
// remembered. Setting the same index again still raises the event.
void SelectionPanel::UpdateState() {
    if (_currentIndex < 0 || _listParent == nullptr) return;
    for (int i = 0; i < Count(); ++i) {
        _listParent->transform().GetChild(std::size_t(i)).gameObject().SetActive(i == _currentIndex);
    }
    if (GameObject* item = GetSelectedItem(); item != nullptr && !_preferenceKey.empty()) {
        // Stored by name and not by number, so the choice survives a change in the order of the
        // list.
        world().prefs().SetString(_preferenceKey, item->name());
    }
    // Raised last, when GetSelectedItem already gives the new item.
    OnIndexChange.Invoke(_currentIndex);
}

void SelectionPanel::OnDestroyed() {
    if (_nextButton != nullptr && world().Alive(_nextButton->gameObject().id())) _nextButton->onClick.Unsubscribe(this);
    if (_previousButton != nullptr && world().Alive(_previousButton->gameObject().id())) {
        _previousButton->onClick.Unsubscribe(this);
    }
}

// ---- PlayerListEntry ----------------------------------------------------------------------

void PlayerListEntry::Initialize(int playerId, const std::string& playerName, InsideRoomPanel* roomPanel) {
    // Has to be set before OnStart, which compares it with the local player to decide whose row
    // this is.
    ownerId = playerId;
    _insideRoomPanel = roomPanel;
    if (PlayerNameText != nullptr) PlayerNameText->SetText(ShownName(playerName));
}

void PlayerListEntry::OnStart() {
    Multiplayer& net = Multiplayer::Of(world());
    if (IsLocal(net, ownerId)) {
        // The player's own row starts as not ready and tells the room so, which clears a ready
        // mark left over from before.
        isPlayerReady = false;
        net.SetLocalPlayerProperties({{GP::PLAYER_READY, Value(false)}});
        SetPlayerReady(false);
        if (PlayerReadyButton != nullptr && !_bound) {
            _bound = true;
            PlayerReadyButton->onClick.Subscribe([this] { OnReadyClicked(); }, this);
        }
    } else if (PlayerReadyButton != nullptr) {
        // A player can change nobody's ready state but their own.
        PlayerReadyButton->interactable = false;
    }
}

void PlayerListEntry::OnDestroyed() {
    if (_bound && PlayerReadyButton != nullptr) PlayerReadyButton->onClick.Unsubscribe(this);
}

// Shows the new state at once and then sends it; the other clients learn of it through
// OnPlayerPropertiesUpdate.
void PlayerListEntry::OnReadyClicked() {
    isPlayerReady = !isPlayerReady;
    SetPlayerReady(isPlayerReady);
    Multiplayer& net = Multiplayer::Of(world());
    net.SetLocalPlayerProperties({{GP::PLAYER_READY, Value(isPlayerReady)}});
    // The host's start button depends on this state, so it is brought up to date without waiting
    // for the property to come back.
    if (net.IsMasterClient() && _insideRoomPanel != nullptr) _insideRoomPanel->UpdateLobbyStatus();
}

// Changes the row alone and sends nothing, so it can also be used for states that arrive from the
// network.
void PlayerListEntry::SetPlayerReady(bool playerReady) {
    isPlayerReady = playerReady;
    if (PlayerReadyText != nullptr) {
        PlayerReadyText->SetText(Localization::GetLocalized(playerReady ? "menus.ready" : "menus.notready"));
    }
    if (PlayerReadyImage != nullptr) PlayerReadyImage->SetActive(playerReady);
}

void PlayerListEntry::ShowHost(bool host) {
    if (PlayerHostImage != nullptr) PlayerHostImage->SetActive(host);
}

// ---- InsideRoomPanel ----------------------------------------------------------------------

void InsideRoomPanel::InitRoom() {
    // This guard and the token tests below let InitRoom run again without a CleanupRoom in
    // between: nothing is subscribed twice.
    if (!_registered) {
        _registered = true;
        Net().AddCallbackTarget(this);
    }
    if (_mapList != nullptr && _mapToken == 0) {
        // Must come before the carousel's Init further down, which announces the starting map.
        _mapToken = _mapList->OnIndexChange.Subscribe([this](int i) { OnMapSelected(i); }, this);
    }
    if (_roundsInputField != nullptr && _roundsToken == 0) {
        _roundsToken = _roundsInputField->onEndEdit.Subscribe([this](const std::string&) { OnRoundsEndEdit(); }, this);
    }
    if (_maxPlayersInputField != nullptr && _maxPlayersToken == 0) {
        _maxPlayersToken =
            _maxPlayersInputField->onEndEdit.Subscribe([this](const std::string&) { OnMaxPlayersEndEdit(); }, this);
    }
    // No room has this size, so OnUpdate sees a difference and fills the field with the room's
    // number.
    _shownMaxPlayers = -1;
    if (_settingsPanel != nullptr) {
        // Registered first, so that a toggle change announced by InitSettings reaches the
        // handlers, which write it to the room if this player is host.
        _settingsPanel->RegisterCallbacks();
        _settingsPanel->InitSettings();
    }
    StopRoutine(_countdown);
    // A countdown stopped halfway does not reach its own reset, and the flag would keep the start
    // button and the map locked in the new room.
    _countingDown = false;
    const std::string name = Net().InRoom() ? Net().roomName() : std::string();
    if (_gameNameLabel != nullptr) _gameNameLabel->SetText(ShownName(WithoutPrivatePrefix(name)));
    // The rows are rebuilt from the current player list; rows of an earlier room would otherwise
    // remain.
    ClearRows();
    for (const NetPlayer* player : Net().PlayerList()) AddRow(*player);
    if (_mapList != nullptr) {
        _mapList->Init();
        // The host's carousel writes the map once: the room knows it from the start.
        if (Net().IsMasterClient()) OnMapSelected(_mapList->GetIndex());
    }
    UpdateLobbyStatus();
    // What the room already holds replaces the starting values set above; for a guest these are
    // the host's choices.
    UpdateRoomProperties();
    if (_settingsPanel != nullptr) _settingsPanel->UpdateSettingsStatus();
    if (MainMenu* menu = MainMenu::InstanceIn(world())) menu->ToggleMainPanelVisibility(false);
    Logger::Log("Room Name: " + LogSafe(name));
}

// The actor number is the key: a player who is already listed, for example by InitRoom, gets no
// second row when the entered callback comes too.
void InsideRoomPanel::AddRow(const NetPlayer& player) {
    if (_playerListPanel == nullptr || _playerListEntries.count(player.actorNumber) != 0) return;
    GameObject* row = world().Instantiate(_playerRowTemplate, {0, 0, 0}, {1, 0, 0, 0}, &_playerListPanel->transform());
    if (row == nullptr) return;
    row->SetActive(true);
    row->transform().SetLocalScale(glm::vec3(1.f));
    if (auto* entry = row->GetComponent<PlayerListEntry>()) {
        entry->Initialize(player.actorNumber, player.nickName, this);
        // Read from the player's properties, so someone who joins late sees at once who is ready.
        entry->SetPlayerReady(ReadyOf(player));
        entry->ShowHost(player.isMasterClient);
    }
    _playerListEntries[player.actorNumber] = row;
}

void InsideRoomPanel::ClearRows() {
    for (auto& [actor, row] : _playerListEntries) {
        if (row != nullptr && world().Alive(row->id())) world().Destroy(*row);
    }
    _playerListEntries.clear();
}

// Undoes InitRoom: stops the countdown, drops the callbacks and subscriptions, brings back the
// main screen and removes the rows. The leave button calls it before it leaves the room.
void InsideRoomPanel::CleanupRoom() {
    StopRoutine(_countdown);
    _countingDown = false;
    if (_registered) {
        _registered = false;
        Net().RemoveCallbackTarget(this);
    }
    if (_mapList != nullptr && _mapToken != 0) _mapList->OnIndexChange.Unsubscribe(_mapToken);
    if (_roundsInputField != nullptr && _roundsToken != 0) _roundsInputField->onEndEdit.Unsubscribe(_roundsToken);
    if (_maxPlayersInputField != nullptr && _maxPlayersToken != 0) {
        _maxPlayersInputField->onEndEdit.Unsubscribe(_maxPlayersToken);
    }
    // Zeroed because InitRoom takes any other value for a live subscription and would not
    // subscribe again.
    _mapToken = _roundsToken = _maxPlayersToken = 0;
    if (_settingsPanel != nullptr) _settingsPanel->UnRegisterCallback();
    if (MainMenu* menu = MainMenu::InstanceIn(world())) {
        // The main screen is made visible before its tab is chosen, so the player returns to a tab
        // and not to an empty screen.
        menu->ToggleMainPanelVisibility(true);
        menu->SwitchMainPanel(_lastMainPanel);
    }
    ClearRows();
}

void InsideRoomPanel::OnDestroyed() {
    if (_registered) Net().RemoveCallbackTarget(this);
    // Keeps the flag true to the real registration, as CleanupRoom does.
    _registered = false;
}

// False on a guest whatever the players' states, so the start stays with the host. One player who
// is not ready is enough to fail: three of four gives false.
bool InsideRoomPanel::CheckPlayersReady() const {
    if (!Net().IsMasterClient()) return false;
    for (const NetPlayer* player : Net().PlayerList()) {
        if (!ReadyOf(*player)) return false;
    }
    return true;
}

void InsideRoomPanel::UpdateStartButtonStatus() {
    // During the countdown the caption shows the seconds, so the button is locked and its text
    // left alone.
    if (_countingDown) {
        SetInteractable(_startGameButton, false);
        return;
    }
    // Three cases: a guest waits for the host, a host waits for players who are not ready, and a
    // host with everyone ready may press.
    const char* caption = "menus.waitinghost";
    bool usable = false;
    if (Net().IsMasterClient()) {
        if (CheckPlayersReady()) {
            caption = "menus.startgame";
            usable = true;
        } else {
            caption = "menus.waitingplayers";
        }
    }
    SetInteractable(_startGameButton, usable);
    if (_startGameButtonText != nullptr) _startGameButtonText->SetText(Localization::GetLocalized(caption));
}

// Works everything out again from the network's current state instead of from the event that led
// here. That is why a join, a leave, a ready change, a new host and both ends of the countdown can
// share it.
void InsideRoomPanel::UpdateLobbyStatus() {
    UpdateStartButtonStatus();
    // The host's own widgets are locked during the countdown too, so map and rounds cannot be
    // changed by hand while it runs.
    const bool master = Net().IsMasterClient() && !_countingDown;
    if (_mapList != nullptr) {
        SetInteractable(_mapList->_nextButton, master);
        SetInteractable(_mapList->_previousButton, master);
    }
    SetInteractable(_roundsInputField, master);
    SetInteractable(_maxPlayersInputField, master);
    if (_settingsPanel != nullptr) _settingsPanel->UpdateSettingsStatus();
    if (_hostControls != nullptr) _hostControls->SetActive(Net().IsMasterClient() && MenuHost::Of(world()).botsOffered());
    for (auto& [actor, row] : _playerListEntries) {
        // A row whose player cannot be found loses its host mark.
        const NetPlayer* player = Net().FindPlayer(actor);
        if (auto* entry = row != nullptr ? row->GetComponent<PlayerListEntry>() : nullptr) {
            entry->ShowHost(player != nullptr && player->isMasterClient);
        }
    }
    if (_botStatus != nullptr) {
        const auto& count = MenuHost::Of(world()).botCount;
        // The function may be empty where the program offers no bots, so it is tested before the
        // call. Two bots read as "2 x " and the translated word; with none the label is blank.
        const int bots = count && Net().InRoom() ? count(Net().roomName()) : 0;
        _botStatus->SetText(bots > 0 ? std::to_string(bots) + " x " + Localization::GetLocalized("menus.bot") : "");
    }
}

// Brings the panel in line with the room. Properties that are missing or of another type change
// nothing.
void InsideRoomPanel::UpdateRoomProperties() {
    const Properties& props = Net().roomProperties();
    if (auto it = props.find(GP::GAME_ROUNDS); it != props.end() && it->second.IsInt() && _roundsInputField != nullptr) {
        const int rounds = GP::ClampSetting(GP::GAME_ROUNDS, it->second.AsInt());
        _roundsInputField->SetTextWithoutNotify(std::to_string(rounds));
    }
    if (auto it = props.find(GP::GAME_MAP); it != props.end() && it->second.IsInt() && _mapList != nullptr) {
        // Raises OnMapSelected as well, which on a guest changes the shown name and writes
        // nothing.
        _mapList->SetIndex(it->second.AsInt());  // out of range leaves it be
    }
    if (_settingsPanel != nullptr) _settingsPanel->UpdateRoomProperties();
    UpdateStartButtonStatus();
}

// Runs for arrow clicks, for the starting item and for indices from the network. The name is
// updated on every client; the host alone goes on to write the map to the room.
void InsideRoomPanel::OnMapSelected(int index) {
    if (_mapName != nullptr) {
        GameObject* item = _mapList != nullptr ? _mapList->GetSelectedItem() : nullptr;
        _mapName->SetText(item != nullptr ? item->name() : std::string());
    }
    // Nothing is written during the countdown, so the map announced to the room stays the one the
    // players saw at the press.
    if (!Net().IsMasterClient() || _countingDown) return;
    Net().SetRoomProperties({{GP::GAME_MAP, Value(std::int32_t(index))}});
    UpdateStartButtonStatus();
}

void InsideRoomPanel::OnRoundsEndEdit() {
    if (!Net().IsMasterClient() || _roundsInputField == nullptr) return;
    // The parsed number has been clamped, so the field below shows what the room gets. Unreadable
    // text changes neither the field nor the room.
    auto value = ParseRoomSetting(GP::GAME_ROUNDS, _roundsInputField->text());
    if (!value) return;
    _roundsInputField->SetTextWithoutNotify(std::to_string(value->AsInt()));
    Net().SetRoomProperties({{GP::GAME_ROUNDS, *value}});
}

void InsideRoomPanel::OnMaxPlayersEndEdit() {
    if (!Net().IsMasterClient() || _maxPlayersInputField == nullptr || !Net().InRoom()) return;
    // The room's size is set through its own call and not as a property, so the range is made here
    // and fed to the same parser as the other fields.
    const RoomSettingRange range{"MaxPlayers", true, float(MIN_MAX_PLAYERS), float(GP::MAX_PLAYERS)};
    auto value = ParseSettingNumber(range, _maxPlayersInputField->text());
    if (!value) {
        _shownMaxPlayers = -1;  // shows the room's own number again
        return;
    }
    const int maxPlayers = value->AsInt();
    _maxPlayersInputField->SetTextWithoutNotify(std::to_string(maxPlayers));
    // Once the room reports the same number, OnUpdate finds nothing to change.
    _shownMaxPlayers = maxPlayers;
    Net().SetRoomMaxPlayers(maxPlayers);
    // The Steam lobby has a size of its own that has to follow the room's.
    if (Steam* steam = Steam::InstanceIn(world())) steam->ChangeMaxPlayer(maxPlayers);
}

// Polls the room's size, so a change made by the host shows up on the guests too. A focused field
// is left alone, or the text would change under the typing player; otherwise it is written when
// the number differs from the one last shown.
void InsideRoomPanel::OnUpdate() {
    if (_maxPlayersInputField == nullptr || !Net().InRoom() || _maxPlayersInputField->isFocused()) return;
    const int maxPlayers = Net().roomMaxPlayers();
    if (maxPlayers == _shownMaxPlayers) return;
    _shownMaxPlayers = maxPlayers;
    _maxPlayersInputField->SetTextWithoutNotify(std::to_string(maxPlayers));
}

void InsideRoomPanel::OnStartGameButtonClicked() {
    // Locked from the first press until the map loads: one countdown per start.
    if (_countingDown || !Net().IsMasterClient() || !CheckPlayersReady()) return;
    // The call goes to the host as well, so the countdown starts by the same path everywhere.
    if (NetworkView* view = GetComponent<NetworkView>()) view->RPC("RPCStartGame");
}

void InsideRoomPanel::RPCStartGame() {
    // Only the host starts a game: the server refuses the call from anyone else, and a sender's
    // own copy of a refused call must not count down here either.
    const NetPlayer* master = Net().masterClient();
    if (master == nullptr || Net().currentRpc().senderActor != master->actorNumber) return;
    // A second call during the countdown must not start it over.
    if (_countingDown) return;
    StopRoutine(_countdown);
    _countdown = StartRoutine(Countdown());
}

// Runs on each client that accepted the call. Locks the controls, counts, fades out, and lets the
// current host start the game. If no map load ends the panel within the grace time, it fades back
// in and unlocks.
Routine InsideRoomPanel::Countdown() {
    // Set before the update below, which reads it to lock the controls.
    _countingDown = true;
    UpdateLobbyStatus();
    SFXMusicManager* sfx = SFXMusicManager::InstanceIn(world());
    // Shows one number a second down to 1 and then 0: with a COUNTDOWN of 3 that is 3, 2, 1, 0,
    // and the fade begins after three seconds.
    for (int n = COUNTDOWN; n >= 1; --n) {
        if (_startGameButtonText != nullptr) _startGameButtonText->SetText(std::to_string(n));
        if (sfx != nullptr) sfx->PlayUIClick();
        co_await Wait(1.0);
    }
    if (_startGameButtonText != nullptr) _startGameButtonText->SetText("0");
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneOut();
    // Whoever is host now starts: a host that left during the countdown hands the start on.
    const auto started = Net().roomProperties().find(GP::GAME_STARTED);
    // Seconds have passed since the press, so room, host and start flag are read again. The flag
    // keeps a new host from starting a game that the old one started just before leaving.
    const bool alreadyStarted = started != Net().roomProperties().end() && started->second.IsBool() &&
                                started->second.AsBool();
    if (Net().InRoom() && Net().IsMasterClient() && !alreadyStarted) StartGame();
    // The map load ends this panel with its scene; still here means nothing loads.
    co_await Wait(START_GRACE);
    _countingDown = false;
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneIn(0.f);
    // Gives the button its caption back in place of the 0 and unlocks it if the conditions still
    // hold.
    UpdateLobbyStatus();
}

void InsideRoomPanel::StartGame() {
    const Properties& props = Net().roomProperties();
    int ratio = GP::DEFAULT_HUNTER_RATIO;
    if (auto it = props.find(GP::HUNTER_RATIO); it != props.end() && it->second.IsInt()) {
        ratio = GP::ClampSetting(GP::HUNTER_RATIO, it->second.AsInt());
    }
    // The hunters are chosen before the handler writes the start, because that write sets off the
    // map load on the clients.
    MoppleUtilities::ChooseHunters(world(), ratio);
    // Three sources, the later ones winning: the default, the room's property, and what stands in
    // the host's field now. With 5 in the room and a valid 7 typed but not yet confirmed, 7 is
    // played.
    int rounds = GP::DEFAULT_ROUNDS;
    if (auto it = props.find(GP::GAME_ROUNDS); it != props.end() && it->second.IsInt()) {
        rounds = GP::ClampSetting(GP::GAME_ROUNDS, it->second.AsInt());
    }
    if (_roundsInputField != nullptr) {
        if (auto typed = ParseRoomSetting(GP::GAME_ROUNDS, _roundsInputField->text())) rounds = typed->AsInt();
    }
    GameObject* map = _mapList != nullptr ? _mapList->GetSelectedItem() : nullptr;
    if (MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world())) {
        // The map travels by name; the handler looks up the scene index for it.
        handler->StartGame(rounds, map != nullptr ? map->name() : std::string());
    }
}

void InsideRoomPanel::AddBot() {
    MenuHost& host = MenuHost::Of(world());
    if (!host.addBot || !Net().IsMasterClient() || _countingDown) return;
    // A full room takes no bot: at 8 of 8 the request ends here.
    if (Net().roomPlayerCount() >= Net().roomMaxPlayers()) return;
    // The -1 is no map, which tells the bot that the game is not running yet and it can join
    // directly.
    host.addBot(Net().roomName(), -1);
    UpdateLobbyStatus();
}

void InsideRoomPanel::RemoveBot() {
    MenuHost& host = MenuHost::Of(world());
    // Refused during the countdown, like adding one, so the bots stay as they were at the press.
    if (!host.removeBot || _countingDown) return;
    host.removeBot(Net().roomName());
    UpdateLobbyStatus();
}

void InsideRoomPanel::OnPlayerEnteredRoom(const NetPlayer& player) {
    AddRow(player);
    // A newcomer who is not ready closes the start button again.
    UpdateLobbyStatus();
}

// The row goes first, then the status is worked out again: if the one who left was the last not
// ready, the host may start now.
void InsideRoomPanel::OnPlayerLeftRoom(const NetPlayer& player) {
    auto it = _playerListEntries.find(player.actorNumber);
    if (it != _playerListEntries.end()) {
        if (it->second != nullptr && world().Alive(it->second->id())) world().Destroy(*it->second);
        _playerListEntries.erase(it);
    }
    UpdateLobbyStatus();
}

void InsideRoomPanel::OnPlayerPropertiesUpdate(const NetPlayer& player, const Properties& changed) {
    auto row = _playerListEntries.find(player.actorNumber);
    auto ready = changed.find(GP::PLAYER_READY);
    if (row != _playerListEntries.end() && ready != changed.end() && row->second != nullptr) {
        if (auto* entry = row->second->GetComponent<PlayerListEntry>()) {
            // A value that is no bool shows as not ready, the same reading as in ReadyOf.
            entry->SetPlayerReady(ready->second.IsBool() && ready->second.AsBool());
        }
    }
    UpdateLobbyStatus();
}

void InsideRoomPanel::OnRoomPropertiesUpdate(const Properties& /*changed*/) {
    // The host's widgets are where these values come from. Copying the echo of its own writes back
    // could overwrite a field the host is just editing, so guests alone take them over.
    if (!Net().IsMasterClient()) UpdateRoomProperties();
}

void InsideRoomPanel::OnMasterClientSwitched(const NetPlayer& /*newMaster*/) {
    // Has no effect where InitRoom has subscribed already. The update below then opens the
    // controls to the new host, whose widgets have followed the room up to now.
    if (_settingsPanel != nullptr) _settingsPanel->RegisterCallbacks();
    UpdateLobbyStatus();
}

void InsideRoomPanel::OnLeftRoom() {}

void InsideRoomLeaveGameButton::OnClick() {
    InsideRoomPanel* panel = _roomPanel != nullptr ? _roomPanel : GetComponentInParent<InsideRoomPanel>();
    // Leaving is refused while the countdown runs, so no player walks out halfway into the start.
    if (panel != nullptr && panel->countingDown()) return;
    // Before LeaveRoom, so that the panel no longer listens when the leave callbacks arrive.
    if (panel != nullptr) panel->CleanupRoom();
    Multiplayer& net = Multiplayer::Of(world());
    // The bots this program put into the room go with the player.
    MenuHost& host = MenuHost::Of(world());
    if (net.InRoom() && host.removeBot) {
        const std::string room = net.roomName();
        // Ends when removeBot reports false, meaning that none is left. An implementation that
        // kept returning true would hold the program here.
        while (host.removeBot(room)) {
        }
    }
    net.LeaveRoom();
    if (MainMenu* menu = MainMenu::InstanceIn(world())) menu->ReturnToLobbyAfterLeaving();
}

void StartRoomGameButton::OnClick() {
    // A panel set on the button wins over the one found among its parents. Whether the game may
    // start is left to the panel.
    InsideRoomPanel* panel = _roomPanel != nullptr ? _roomPanel : GetComponentInParent<InsideRoomPanel>();
    if (panel != nullptr) panel->OnStartGameButtonClicked();
}

void AddBotButton::OnClick() {
    InsideRoomPanel* panel = _roomPanel != nullptr ? _roomPanel : GetComponentInParent<InsideRoomPanel>();
    if (panel == nullptr) return;
    // One class serves both buttons; the registered `_remove` field tells them apart.
    if (_remove) {
        panel->RemoveBot();
    } else {
        panel->AddBot();
    }
}

// ---- game list ----------------------------------------------------------------------------

void RoomListEntry::Initialize(const RoomInfo& room) {
    // Kept as a copy, because the cached room may be gone by the time the button is clicked.
    _roomInfo = room;
    const bool isPrivate = room.name.rfind("p_", 0) == 0;
    if (RoomNameText != nullptr) {
        RoomNameText->SetText(isPrivate ? Localization::GetLocalized("menus.privategame") : ShownName(room.name));
    }
    // A private room is listed without its name and without a join button, so the player has to
    // know and type the name.
    if (JoinRoomButton != nullptr) JoinRoomButton->gameObject().SetActive(!isPrivate);
    if (RoomPlayersText != nullptr) {
        RoomPlayersText->SetText(std::to_string(room.playerCount) + " / " + std::to_string(room.maxPlayers));
    }
    if (RoomMapText != nullptr) {
        std::string map;
        auto it = room.customProperties.find(GP::CURRENT_MAP_INDEX);
        const auto& scenes = world().content().buildScenes();
        // The index comes from the room's properties, so both ends are checked before it is used
        // on the scene list. A missing index, or the -1 of a room without a map, leaves the map
        // text blank.
        if (it != room.customProperties.end() && it->second.IsInt() && it->second.AsInt() >= SceneLoader::FIRST_MAP &&
            it->second.AsInt() < int(scenes.size())) {
            map = scenes[std::size_t(it->second.AsInt())];
        }
        RoomMapText->SetText(map);
    }
}

void RoomListEntry::OnStart() {
    if (JoinRoomButton != nullptr && !_bound) {
        _bound = true;
        JoinRoomButton->onClick.Subscribe([this] { OnJoinClicked(); }, this);
    }
}

void RoomListEntry::OnDestroyed() {
    if (_bound && JoinRoomButton != nullptr) JoinRoomButton->onClick.Unsubscribe(this);
}

void RoomListEntry::OnJoinClicked() {
    Multiplayer& net = Multiplayer::Of(world());
    // Leaving clears the handler's room cache, which does no harm here since the join uses the
    // row's own copy.
    if (net.InLobby()) net.LeaveLobby();
    if (MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world())) handler->JoinNamedRoom(_roomInfo);
}

void GameListPanel::OnStart() {
    // Set before the Redraw below, which does nothing while it is false.
    _started = true;
    if (MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world()); handler != nullptr && !_subscribed) {
        _subscribed = true;
        handler->OnRoomListUpdated.Subscribe([this] { Redraw(); }, this);
    }
    Redraw();
}

void GameListPanel::OnEnabled() {
    // When the panel is shown again it catches up with the cache; an enable that comes before
    // OnStart is ignored and OnStart draws instead.
    if (_started) Redraw();
}

void GameListPanel::OnDestroyed() {
    if (!_subscribed) return;
    if (MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world())) {
        handler->OnRoomListUpdated.Unsubscribe(this);
    }
}

// Throws the rows away and builds new ones from the handler's cache instead of comparing the two.
// The cache is a map keyed by name, so the rows come out sorted by room name.
void GameListPanel::Redraw() {
    if (!_started || _listContent == nullptr) return;
    for (auto& [name, row] : _roomListEntries) {
        if (row != nullptr && world().Alive(row->id())) world().Destroy(*row);
    }
    _roomListEntries.clear();
    MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world());
    if (handler != nullptr) {
        for (const auto& [name, room] : handler->_cachedRoomList) {
            GameObject* row = world().Instantiate(_rowTemplate, {0, 0, 0}, {1, 0, 0, 0}, &_listContent->transform());
            // The template is the same for each room, so if one copy cannot be made there is no
            // use in trying the rest.
            if (row == nullptr) break;
            row->transform().SetLocalScale(glm::vec3(1.f));
            if (auto* entry = row->GetComponent<RoomListEntry>()) entry->Initialize(room);
            // This label is no member of the row's component; it is found by its object name, and
            // a template without it simply shows no state.
            if (Transform* info = row->transform().FindDeep("RoomInfoLabel")) {
                auto started = room.customProperties.find(GP::GAME_STARTED);
                const bool running = started != room.customProperties.end() && started->second.IsBool() &&
                                     started->second.AsBool();
                if (auto* text = info->gameObject().GetComponent<Text>()) {
                    text->SetText(Localization::GetLocalized(running ? "menus.inprogress" : "menus.waitingforplayers"));
                }
            }
            _roomListEntries[name] = row;
        }
    }
    // Also shown when there is no handler, since no rows were made then.
    if (_emptyLabel != nullptr) _emptyLabel->SetActive(_roomListEntries.empty());
}

// Delivered to everyone, the host included, and accepted from the master alone. RPCStartGame
// checks the sender once more for the caller's own copy.
MIMICRY_RPC(InsideRoomPanel, RPCStartGame, RpcDelivery::All, RpcSender::Master);

MIMICRY_REGISTER(SelectionPanel, Field("_preferenceKey", &SelectionPanel::_preferenceKey),
                 Field("_defaultChild", &SelectionPanel::_defaultChild), Field("_nextButton", &SelectionPanel::_nextButton),
                 Field("_previousButton", &SelectionPanel::_previousButton),
                 Field("_listParent", &SelectionPanel::_listParent));
MIMICRY_REGISTER(PlayerListEntry, Field("PlayerNameText", &PlayerListEntry::PlayerNameText),
                 Field("PlayerReadyButton", &PlayerListEntry::PlayerReadyButton),
                 Field("PlayerReadyText", &PlayerListEntry::PlayerReadyText),
                 Field("PlayerReadyImage", &PlayerListEntry::PlayerReadyImage),
                 Field("PlayerHostImage", &PlayerListEntry::PlayerHostImage));
MIMICRY_REGISTER(LobbyMap, Field("_mapsPanel", &LobbyMap::_mapsPanel));
MIMICRY_REGISTER(InsideRoomPanel, Field("_playerListPanel", &InsideRoomPanel::_playerListPanel),
                 Field("_gameNameLabel", &InsideRoomPanel::_gameNameLabel),
                 Field("_startGameButton", &InsideRoomPanel::_startGameButton),
                 Field("_startGameButtonText", &InsideRoomPanel::_startGameButtonText),
                 Field("_playerRowTemplate", &InsideRoomPanel::_playerRowTemplate),
                 Field("_mapList", &InsideRoomPanel::_mapList), Field("_mapName", &InsideRoomPanel::_mapName),
                 Field("_roundsInputField", &InsideRoomPanel::_roundsInputField),
                 Field("_maxPlayersInputField", &InsideRoomPanel::_maxPlayersInputField),
                 Field("_hostControls", &InsideRoomPanel::_hostControls),
                 Field("_botStatus", &InsideRoomPanel::_botStatus),
                 Field("_lastMainPanel", &InsideRoomPanel::_lastMainPanel),
                 Field("_settingsPanel", &InsideRoomPanel::_settingsPanel));
// Makes the registered name out of the member's name, so the two cannot drift apart: `_propCopies`
// becomes Field("_propCopies", &RoomSettingsPanel::_propCopies).
#define SETTINGS_FIELD(name) Field(#name, &RoomSettingsPanel::name)
MIMICRY_REGISTER(RoomSettingsPanel, SETTINGS_FIELD(_useMapDefaultsToggle), SETTINGS_FIELD(_timeBeforeLevelStartText),
                 SETTINGS_FIELD(_timeBeforeGoalText), SETTINGS_FIELD(_timeToEscapeText),
                 SETTINGS_FIELD(_timeBetweenGoalCycleText), SETTINGS_FIELD(_hunterRatioText),
                 SETTINGS_FIELD(_cooldownMultiplier), SETTINGS_FIELD(_propCopies), SETTINGS_FIELD(_proxyMeter),
                 SETTINGS_FIELD(_autoTaunt), SETTINGS_FIELD(_autoTauntTimer));
MIMICRY_REGISTER(InsideRoomLeaveGameButton, Field("_roomPanel", &InsideRoomLeaveGameButton::_roomPanel));
MIMICRY_REGISTER(StartRoomGameButton, Field("_roomPanel", &StartRoomGameButton::_roomPanel));
MIMICRY_REGISTER(AddBotButton, Field("_roomPanel", &AddBotButton::_roomPanel), Field("_remove", &AddBotButton::_remove));
MIMICRY_REGISTER(RoomListEntry, Field("RoomNameText", &RoomListEntry::RoomNameText),
                 Field("RoomPlayersText", &RoomListEntry::RoomPlayersText),
                 Field("RoomMapText", &RoomListEntry::RoomMapText),
                 Field("JoinRoomButton", &RoomListEntry::JoinRoomButton));
MIMICRY_REGISTER(GameListPanel, Field("_rowTemplate", &GameListPanel::_rowTemplate),
                 Field("_listContent", &GameListPanel::_listContent), Field("_emptyLabel", &GameListPanel::_emptyLabel));

}  // namespace mimicry
