/*
 * Counts how long a quick-play host has been alone, shows the countdown on the waiting screen, and
 * at its end asks the `MenuHost` for bots. `OnUpdate` drives this each frame and notes the room's
 * name, which `OnLeftRoom` needs to take the bots out. The room callbacks arrive because the
 * component registers itself in `OnCreate`; `OnDestroyed` must undo that.
 */
#include "lobby/bot_filler.h"

#include <algorithm>
#include <cmath>

#include "interface/in_game_ui.h"
#include "lobby/menu_host.h"
#include "match/game_properties.h"
#include "platform/ui.h"
#include "settings/localized_text.h"

namespace mimicry {
namespace {

bool IsQuickPlayRoom(const Multiplayer& net) {
    const Properties& props = net.roomProperties();
    auto it = props.find(GameProperties::QUICKPLAY);
    return it != props.end() && it->second.IsBool() && it->second.AsBool();
}

// Gives -1 when the property is missing or is no integer.
int CurrentMap(const Multiplayer& net) {
    const Properties& props = net.roomProperties();
    auto it = props.find(GameProperties::CURRENT_MAP_INDEX);
    return it != props.end() && it->second.IsInt() ? it->second.AsInt() : -1;
}

}  // namespace

void QuickPlayBotFiller::OnCreate() { Multiplayer::Of(world()).AddCallbackTarget(this); }

void QuickPlayBotFiller::OnDestroyed() { Multiplayer::Of(world()).RemoveCallbackTarget(this); }

void QuickPlayBotFiller::OnUpdate() {
    MenuHost& host = MenuHost::Of(world());
    Multiplayer& net = Multiplayer::Of(world());
    if (net.InRoom()) _room = net.roomName();
    // `_filledRoom` allows one filling per room: a host left alone again in the same room gets no
    // second set.
    const bool alone = host.addBot && net.InRoom() && net.IsMasterClient() && net.roomPlayerCount() == 1 &&
                       IsQuickPlayRoom(net) && _filledRoom != net.roomName();
    if (!alone) {
        _waitingFor = -1.f;
        EndWait();
        return;
    }
    // Idle is -1, so the first frame alone starts from 0 and not from -1.
    _waitingFor = std::max(0.f, _waitingFor) + world().time().deltaTime;
    if (_waitingFor < _fillWait) {
        ShowWait();
        return;
    }
    _waitingFor = -1.f;
    EndWait();
    _filledRoom = net.roomName();
    // With 8 places and one player, 8 - 1 - 1 leaves 6, so all 5 default bots come; with 4 places
    // only 2 do.
    const int places = std::max(0, net.roomMaxPlayers() - net.roomPlayerCount() - 1);  // one stays free for a person
    for (int i = 0; i < std::min(_fillBots, places); ++i) {
        if (!host.addBot(net.roomName(), CurrentMap(net))) break;
    }
}

void QuickPlayBotFiller::ShowWait() {
    InGameUI* hud = InGameUI::Find(world());
    if (hud == nullptr || hud->_waitingText == nullptr) return;
    Text* text = hud->_waitingText->GetComponentInChildren<Text>(true);
    if (text == nullptr) return;
    const int seconds = int(std::ceil(secondsToBots()));
    // Runs every frame of the wait, but the text is written only when the whole second or the text
    // object changes.
    if (_waitShownOn.get() == &text->gameObject() && _waitShownSeconds == seconds) return;
    // The text's own key stays with its LocalizedText; the seconds are that component's argument.
    LocalizedText::ShowOn(text->gameObject(), "menus.botsjoin", {std::to_string(seconds)});
    _waitShownOn = &text->gameObject();
    _waitShownSeconds = seconds;
}

// Also called on frames without a wait; clearing `_waitShownOn` makes the normal text return just
// once.
void QuickPlayBotFiller::EndWait() {
    GameObject* shown = _waitShownOn.get();
    _waitShownOn = nullptr;
    _waitShownSeconds = -1;
    if (shown != nullptr) LocalizedText::ShowOn(*shown, "ingame.waiting");
}

void QuickPlayBotFiller::OnPlayerEnteredRoom(const NetPlayer& player) {
    // A person took the last place: a bot makes room for the next one.
    MenuHost& host = MenuHost::Of(world());
    Multiplayer& net = Multiplayer::Of(world());
    if (!host.removeBot || !host.isOwnBot || !net.InRoom() || !net.IsMasterClient()) return;
    // An own bot entering must not push out another.
    if (host.isOwnBot(player.actorNumber, net.roomName())) return;
    if (net.roomPlayerCount() >= net.roomMaxPlayers()) host.removeBot(net.roomName());
}

void QuickPlayBotFiller::OnLeftRoom() {
    _waitingFor = -1.f;
    EndWait();
    _filledRoom.clear();
    MenuHost& host = MenuHost::Of(world());
    if (host.removeBot && !_room.empty()) {
        // Repeats until the host reports no further bot removed from that room.
        while (host.removeBot(_room)) {
        }
    }
    _room.clear();
}

MIMICRY_REGISTER(QuickPlayBotFiller, Field("_fillWait", &QuickPlayBotFiller::_fillWait),
                 Field("_fillBots", &QuickPlayBotFiller::_fillBots));

}  // namespace mimicry
