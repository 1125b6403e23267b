#include "net/rpc_registry.h"

#include "net/protocol.h"

namespace mimicry::net {

bool RpcRegistry::Declare(std::string name, std::vector<ValueType> args, RpcDelivery delivery, RpcSender sender) {
    if (auto it = byName_.find(name); it != byName_.end()) {
        const RpcSpec& old = it->second;
        return old.args == args && old.delivery == delivery && old.sender == sender;
    }
    if (args.size() > kMaxRpcArgs || byName_.size() >= 0xFFFF) return false;
    RpcSpec spec{name, std::move(args), delivery, sender, 0};
    byName_.emplace(std::move(name), std::move(spec));
    Reindex();
    return true;
}

void RpcRegistry::Reindex() {
    byId_.clear();
    std::uint16_t id = 0;
    for (auto& [name, spec] : byName_) {
        spec.id = id++;
        byId_.push_back(&spec);
    }
}

const RpcSpec* RpcRegistry::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &it->second;
}

const RpcSpec* RpcRegistry::Find(std::uint16_t id) const { return id < byId_.size() ? byId_[id] : nullptr; }

std::uint32_t RpcRegistry::Hash() const {
    std::uint32_t h = 2166136261u;
    auto mix = [&h](std::uint8_t b) {
        h ^= b;
        h *= 16777619u;
    };
    for (const auto& [name, spec] : byName_) {
        for (char c : name) mix(static_cast<std::uint8_t>(c));
        mix(0);
        for (auto t : spec.args) mix(static_cast<std::uint8_t>(t) + 1);
        mix(0x80 | static_cast<std::uint8_t>(spec.delivery));
        mix(0x40 | static_cast<std::uint8_t>(spec.sender));
    }
    return h;
}

std::string RpcRegistry::CheckArgs(const RpcSpec& spec, const ValueList& args) {
    if (args.size() != spec.args.size()) {
        return "expected " + std::to_string(spec.args.size()) + " arguments, got " + std::to_string(args.size());
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].type() != spec.args[i]) {
            return "argument " + std::to_string(i) + ": expected " + ValueTypeName(spec.args[i]) + ", got " +
                   ValueTypeName(args[i].type());
        }
        // Sizes are bounded by the decoder already; keep the check here for offline calls.
        if (args[i].IsString() && args[i].AsString().size() > kMaxStringValue) {
            return "argument " + std::to_string(i) + ": string longer than " + std::to_string(kMaxStringValue);
        }
        if (args[i].type() == ValueType::IntArray && args[i].AsIntArray().size() > kMaxIntArray) {
            return "argument " + std::to_string(i) + ": array longer than " + std::to_string(kMaxIntArray);
        }
    }
    return {};
}

const char* RpcDeliveryName(RpcDelivery d) {
    switch (d) {
        case RpcDelivery::All: return "all";
        case RpcDelivery::AllViaServer: return "all via server";
        case RpcDelivery::Owner: return "owner";
    }
    return "?";
}

const char* RpcSenderName(RpcSender s) {
    switch (s) {
        case RpcSender::Owner: return "owner";
        case RpcSender::Master: return "master";
        case RpcSender::Member: return "member";
    }
    return "?";
}

}  // namespace mimicry::net
