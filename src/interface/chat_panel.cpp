/*
 * Sends typed lines to the room by RPC and lists the lines that arrive, in one of two modes chosen
 * by _inMenu. In a map, the bound player's OnChatPressed opens the field, and closing it sends the
 * text; in the lobby the field stays open and Enter sends. A sender's own line also comes back
 * through RPCDoSendChat, which checks the mute list and adds the row. In a map, new lines and
 * closing the field restart the background's fade.
 */
#include "interface/chat_panel.h"

#include <algorithm>

#include "match/game_controller.h"
#include "platform/input.h"
#include "platform/multiplayer.h"
#include "platform/ui.h"
#include "player/player_controller.h"

namespace mimicry {
namespace {

// Cuts to at most `n` code points without splitting one.
std::string CutUtf8(const std::string& s, std::size_t n) {
    // Counts the bytes that start a code point; continuation bytes have the bit pattern 10xxxxxx
    // and are skipped. For "aéb" (4 bytes) and n = 2, the third start is found at index 3, so the
    // result is the first 3 bytes, "aé".
    std::size_t points = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (points == n) return s.substr(0, i);
            ++points;
        }
    }
    return s;
}

}  // namespace

void ChatPanel::OnCreate() {
    // In a map the background stays hidden until OnChatPressed first activates it.
    if (!_inMenu && _chatBackground != nullptr) _chatBackground->gameObject().SetActive(false);
    GameController* gc = GameController::InstanceIn(world());
    if (gc == nullptr) return;
    gc->OnLocalPlayerSpawn.Subscribe([this](PlayerController& p) { Bind(p); }, this);
    _subscribed = true;
    if (PlayerController* local = gc->localPlayer()) Bind(*local);
}

void ChatPanel::Bind(PlayerController& player) {
    // Without this a replaced player would go on opening and closing the field next to the new
    // one.
    if (PlayerController* old = _localPlayer.get()) old->OnChatPressed.Unsubscribe(this);
    _localPlayer = &player;
    player.OnChatPressed.Subscribe([this](bool chatting) { OnChatPressed(chatting); }, this);
}

void ChatPanel::OnStart() {
    if (_chatInput == nullptr) return;
    // In a map the field is locked until the chat key opens it; in the lobby it takes text from
    // the start.
    _chatInput->interactable = _inMenu;
    if (_inMenu) _chatInput->ActivateInputField();
}

void ChatPanel::OnUpdate() {
    // In the lobby Enter sends at once; in a map the chat key opens and closes the field.
    if (!_inMenu || _chatInput == nullptr) return;
    InputDevice* keyboard = InputSystem::Of(world()).keyboard();
    if (keyboard == nullptr || !keyboard->WasPressedThisFrame("enter")) return;
    SendChat();
    // Focus is given back after sending, so the next line can be typed at once.
    _chatInput->ActivateInputField();
}

void ChatPanel::OnDestroyed() {
    if (PlayerController* p = _localPlayer.get()) p->OnChatPressed.Unsubscribe(this);
    if (_subscribed) {
        if (GameController* gc = GameController::InstanceIn(world())) gc->OnLocalPlayerSpawn.Unsubscribe(this);
    }
}

void ChatPanel::OnChatPressed(bool chatting) {
    if (_chatInput != nullptr) _chatInput->interactable = chatting;
    if (!_inMenu && _chatBackground != nullptr) _chatBackground->gameObject().SetActive(true);
    if (chatting) {
        if (_chatInput != nullptr) _chatInput->ActivateInputField();
        if (!_inMenu) {
            // Fully shown while typing.
            StopRoutine(_fade);
            if (_chatBackground != nullptr) _chatBackground->color.a = _startTransparency;
        }
        return;
    }
    // Closing the field is what sends in a map. An empty field sends nothing, so the same key also
    // serves to close it without a message.
    SendChat();
    if (_chatInput != nullptr) _chatInput->DeactivateInputField();
    if (!_inMenu) RestartFade();
}

void ChatPanel::SendChat() {
    if (_chatInput == nullptr) return;
    const std::string text = _chatInput->text();
    if (!text.empty()) {
        Multiplayer& net = Multiplayer::Of(world());
        const NetPlayer* me = net.InRoom() ? net.localPlayer() : nullptr;
        // Sending needs a room, the local player's record and a NetworkView on this same object.
        // When one is missing the text is not sent, but the field is still emptied below.
        if (NetworkView* view = GetComponent<NetworkView>(); view != nullptr && me != nullptr) {
            // The method name is looked up as a string, so it has to match the name registered
            // with MIMICRY_RPC below.
            view->RPC("RPCDoSendChat", me->userId, me->nickName, CutUtf8(text, kMaxMessageChars));
        }
    }
    _chatInput->SetText("");
}

void ChatPanel::RPCDoSendChat(std::string /*userID*/, std::string senderName, std::string message) {
    Multiplayer& net = Multiplayer::Of(world());
    const int actor = net.currentRpc().senderActor;
    // The actor number of the running call, not the userID argument, picks the nickname here and
    // is what the mute list below is searched for.
    if (const NetPlayer* sender = net.InRoom() ? net.FindPlayer(actor) : nullptr) {
        senderName = sender->nickName;
    }
    if (GameController* gc = GameController::InstanceIn(world())) {
        const auto& muted = gc->_mutedPlayers;
        if (std::find(muted.begin(), muted.end(), actor) != muted.end()) return;
    }
    // Cut again on arrival, because the cut in SendChat ran on the sender's machine.
    AddLine(senderName + ": " + CutUtf8(message, kMaxMessageChars));
    if (!_inMenu) RestartFade();
}

void ChatPanel::AddLine(const std::string& line) {
    // Without a scroll content object the rows go directly under the panel.
    Transform* parent = _scrollListContent != nullptr ? &_scrollListContent->transform() : &transform();
    GameObject* go = world().Instantiate(_messageTemplate, {0, 0, 0}, {1, 0, 0, 0}, parent);
    if (go == nullptr) return;
    go->transform().SetLocalScale(glm::vec3(1.f));
    if (Text* text = go->GetComponentInChildren<Text>(true)) {
        text->SetText(line);
        text->color = _chatColor;
    }
    go->SetActive(true);
    // Each row removes itself after kLineLifetime (180 seconds), which keeps the list from growing
    // through a long session.
    world().Destroy(*go, static_cast<float>(kLineLifetime));
    // Newest at the bottom, in view.
    if (_scrollList != nullptr) _scrollList->SetVerticalNormalizedPosition(0.f);
}

void ChatPanel::RestartFade() {
    // Two fades at once would both write the background's alpha, so the running one is stopped
    // first.
    StopRoutine(_fade);
    _fade = StartRoutine(Fade());
}

// Holds the starting alpha for _fadeOutTimer seconds, then moves it to the end value over
// _fadeDuration. With the defaults the background stays at 0.7 for 5 seconds; 0.25 seconds into
// the fade k is 0.25 and the alpha is 0.7 - 0.7 * 0.25 = 0.525.
Routine ChatPanel::Fade() {
    if (_chatBackground == nullptr) co_return;
    _chatBackground->color.a = _startTransparency;
    co_await Wait(_fadeOutTimer);
    float t = 0.f;
    while (t < _fadeDuration) {
        co_await NextFrame();
        t += world().time().deltaTime;
        if (_chatBackground == nullptr) co_return;
        // The last frame can carry t past the duration; the clamp makes it land exactly on the end
        // value.
        const float k = std::clamp(_fadeDuration > 0.f ? t / _fadeDuration : 1.f, 0.f, 1.f);
        _chatBackground->color.a = _startTransparency + (_endTransparency - _startTransparency) * k;
    }
    _fade = {};
}

MIMICRY_RPC(ChatPanel, RPCDoSendChat, RpcDelivery::All, RpcSender::Member);
MIMICRY_REGISTER(ChatPanel, Field("_inMenu", &ChatPanel::_inMenu), Field("_chatColor", &ChatPanel::_chatColor),
                 Field("_scrollList", &ChatPanel::_scrollList),
                 Field("_scrollListContent", &ChatPanel::_scrollListContent),
                 Field("_chatInput", &ChatPanel::_chatInput), Field("_messageTemplate", &ChatPanel::_messageTemplate),
                 Field("_chatBackground", &ChatPanel::_chatBackground),
                 Field("_startTransparency", &ChatPanel::_startTransparency),
                 Field("_endTransparency", &ChatPanel::_endTransparency),
                 Field("_fadeDuration", &ChatPanel::_fadeDuration), Field("_fadeOutTimer", &ChatPanel::_fadeOutTimer));

}  // namespace mimicry
