// Finding the character an object belongs to, and declaring remote procedures answered by a
// component below the character's root (its network view sits on the root).
#pragma once

#include <string>
#include <utility>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry {

class PlayerController;

struct PlayerUtilities {
    // The object's own PlayerController; else one on a parent; else the controller of a
    // PlayerTransformer on the object or a parent; else null.
    static PlayerController* GetPlayerController(GameObject* go);

    // Builds the template at `path` under `parent` with the template's own local placement
    // (position, rotation, scale as written in its file). Null and an "ERROR: " line if missing.
    static GameObject* BuildTemplate(World& world, const std::string& path, Transform* parent);
    // Builds only the direct child named `childName` of the template ("Model" of a prop).
    static GameObject* BuildTemplateChild(World& world, const std::string& path, std::string_view childName,
                                          Transform* parent);
};

// The character's network view (on its root), or null.
inline NetworkView* CharacterView(const Component& c) {
    return c.gameObject().GetComponentInParent<NetworkView>();
}
// True on the client that owns the character; a character without a networked view (tests,
// tools) counts as owned here.
inline bool IsCharacterOwner(const Component& c) {
    NetworkView* view = CharacterView(c);
    return view == nullptr || view->viewId == 0 || view->isMine();
}
// Sends a call on the character's network view with its declared delivery. Without a networked
// view it runs here at once, as a call to all runs on its sender.
template <class... A>
void SendCharacterRpc(const Component& from, std::string_view name, A&&... args) {
    NetworkView* view = CharacterView(from);
    if (view != nullptr && view->viewId != 0) {
        view->RPC(name, std::forward<A>(args)...);
        return;
    }
    GameObject& target = view != nullptr ? view->gameObject() : from.transform().root().gameObject();
    DispatchRpc(target, name, ValueList{Value(std::forward<A>(args))...});
}

// Like DeclareRpc, but the call is answered by every `C` in the target object's hierarchy.
template <class C, class... A>
bool DeclareChildRpc(std::string name, void (C::*method)(A...), RpcDelivery delivery, RpcSender sender) {
    std::vector<net::ValueType> types{rpc_detail::ArgType<std::decay_t<A>>::value...};
    AddRpcHandler(name, [method](GameObject& target, const ValueList& args) {
        if (args.size() != sizeof...(A)) return false;
        bool handled = false;
        for (C* component : target.GetComponentsInChildren<C>(true)) {
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (component->*method)(rpc_detail::ArgType<std::decay_t<A>>::From(args[I])...);
            }(std::index_sequence_for<A...>{});
            handled = true;
        }
        return handled;
    });
    return DeclareGameRpc(std::move(name), std::move(types), delivery, sender);
}

#define MIMICRY_CHILD_RPC(Type, Method, Delivery, Sender) \
    static const bool kRpc_##Type##_##Method = ::mimicry::DeclareChildRpc(#Method, &Type::Method, Delivery, Sender)

}  // namespace mimicry
