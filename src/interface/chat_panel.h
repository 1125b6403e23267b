// Text chat of a room: in a map (opened with the chat key) and in the room lobby. Messages go
// to every member as "RPCDoSendChat" on the panel's own network view.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/graphics.h"

namespace mimicry {

class Image;
class InputField;
class PlayerController;
class RectTransform;
class ScrollList;

class ChatPanel : public Component {
    MIMICRY_COMPONENT(ChatPanel)
public:
    static constexpr double kLineLifetime = 180.0;
    // Longer messages are cut on arrival (the wire allows a little more).
    static constexpr std::size_t kMaxMessageChars = 160;

    bool _inMenu = false;
    Color _chatColor = palette::kWhite;
    ScrollList* _scrollList = nullptr;
    RectTransform* _scrollListContent = nullptr;
    InputField* _chatInput = nullptr;
    std::string _messageTemplate = "UI/ChatLine";
    Image* _chatBackground = nullptr;
    float _startTransparency = 0.7f;
    float _endTransparency = 0.f;
    float _fadeDuration = 1.f;
    float _fadeOutTimer = 5.f;
    Ref<PlayerController> _localPlayer;

    void SendChat();
    void OnChatPressed(bool chatting);
    // Sender name and id come from the room's record of the calling player, not from the
    // arguments: a client cannot speak in another player's name.
    void RPCDoSendChat(std::string userID, std::string senderName, std::string message);

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void Bind(PlayerController& player);
    void AddLine(const std::string& line);
    void RestartFade();
    Routine Fade();
    RoutineHandle _fade;
    bool _subscribed = false;
};

}  // namespace mimicry
