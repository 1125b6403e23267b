// Finding the character an object belongs to, and declaring remote procedures answered by a
// component below the character's root (its network view sits on the root).
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry {

class PlayerController;

struct PlayerUtilities {
    // The object's own PlayerController; else one on a parent; else the controller of a
    // PlayerTransformer on the object or a parent; else null.
    static PlayerController* GetPlayerController(GameObject* go);
};

// Like DeclareRpc, but the call is answered by every `C` in the target object's hierarchy.
template <class C, class... A>
bool DeclareChildRpc(std::string name, void (C::*method)(A...), RpcDelivery delivery, RpcSender sender) {
    std::vector<net::ValueType> types{rpc_detail::ArgType<std::decay_t<A>>::value...};
    AddRpcHandler(name, [method](GameObject& target, const ValueList& args) {
        if (args.size() != sizeof...(A)) return false;
        bool handled = false;
        for (C* component : target.GetComponentsInChildren<C>(true)) {
            std::size_t i = 0;
            std::tuple<std::decay_t<A>...> values{rpc_detail::ArgType<std::decay_t<A>>::From(args[i++])...};
            std::apply([&](auto&&... v) { (component->*method)(v...); }, values);
            handled = true;
        }
        return handled;
    });
    return GameRpcs().Declare(std::move(name), std::move(types), delivery, sender);
}

#define MIMICRY_CHILD_RPC(Type, Method, Delivery, Sender) \
    static const bool kRpc_##Type##_##Method = ::mimicry::DeclareChildRpc(#Method, &Type::Method, Delivery, Sender)

}  // namespace mimicry
