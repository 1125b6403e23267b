#include "net/rpc_registry.h"

#include "net/protocol.h"

namespace mimicry::net {

bool RpcRegistry::Declare(std::string name, std::vector<ValueType> args, RpcDelivery delivery, RpcSender sender) {
    if (auto it = byName_.find(name); it != byName_.end()) {
        const RpcSpec& old = it->second;
        return old.args == args && old.delivery == delivery && old.sender == sender;
    }
    if (args.size() > kMaxRpcArgs || byName_.size() >= 0xFFFF) return false;
    RpcSpec decl{name, std::move(args), delivery, sender, 0};
    byName_.emplace(std::move(name), std::move(decl));
    Reindex();
    return true;
}

void RpcRegistry::Reindex() {
    byId_.clear();
    std::uint16_t id = 0;
    for (auto& [name, decl] : byName_) {
        decl.id = id++;
        byId_.push_back(&decl);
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
    for (const auto& [name, decl] : byName_) {
        for (char c : name) mix(static_cast<std::uint8_t>(c));
        mix(0);
        for (auto t : decl.args) mix(static_cast<std::uint8_t>(t) + 1);
        mix(0x80 | static_cast<std::uint8_t>(decl.delivery));
        mix(0x40 | static_cast<std::uint8_t>(decl.sender));
    }
    return h;
}

std::string RpcRegistry::CheckArgs(const RpcSpec& decl, const ValueList& args) {
    if (args.size() != decl.args.size()) {
        return "expected " + std::to_string(decl.args.size()) + " arguments, got " + std::to_string(args.size());
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].type() != decl.args[i]) {
            return "argument " + std::to_string(i) + ": expected " + ValueTypeName(decl.args[i]) + ", got " +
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

std::string RpcRegistry::FormatTable() const {
    std::string out;
    for (const auto* decl : byId_) {
        out += decl->name + " " + RpcDeliveryName(decl->delivery) + "|" + RpcSenderName(decl->sender) + "|";
        for (std::size_t i = 0; i < decl->args.size(); ++i) out += (i ? "," : "") + std::string(ValueTypeName(decl->args[i]));
        out += "\n";
    }
    return out;
}

bool RpcRegistry::ParseTable(std::string_view text, RpcRegistry& out, std::string* error) {
    auto fail = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty()) continue;
        const auto space = line.find(' ');
        const auto bar1 = line.find('|');
        const auto bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
        if (space == std::string_view::npos || bar1 == std::string_view::npos || bar2 == std::string_view::npos || bar1 < space) {
            return fail("bad line: " + std::string(line));
        }
        const std::string name(line.substr(0, space));
        const std::string_view delivery = line.substr(space + 1, bar1 - space - 1);
        const std::string_view sender = line.substr(bar1 + 1, bar2 - bar1 - 1);
        std::string_view types = line.substr(bar2 + 1);
        RpcDelivery d{};
        RpcSender s{};
        bool okD = false, okS = false;
        for (auto c : {RpcDelivery::All, RpcDelivery::AllViaServer, RpcDelivery::Owner}) {
            if (delivery == RpcDeliveryName(c)) d = c, okD = true;
        }
        for (auto c : {RpcSender::Owner, RpcSender::Master, RpcSender::Member}) {
            if (sender == RpcSenderName(c)) s = c, okS = true;
        }
        if (!okD || !okS) return fail("bad delivery or sender in: " + std::string(line));
        std::vector<ValueType> args;
        while (!types.empty()) {
            const auto comma = types.find(',');
            const std::string_view t = types.substr(0, comma);
            types = comma == std::string_view::npos ? std::string_view{} : types.substr(comma + 1);
            bool found = false;
            for (std::uint8_t i = 1; i < kValueTypeCount; ++i) {
                if (t == ValueTypeName(static_cast<ValueType>(i))) args.push_back(static_cast<ValueType>(i)), found = true;
            }
            if (!found) return fail("bad type " + std::string(t));
        }
        if (!out.Declare(name, std::move(args), d, s)) return fail("conflicting declaration of " + name);
    }
    return true;
}

void DeclareProbeRpcs(RpcRegistry& registry) {
    registry.Declare("ProbeAll", {ValueType::Int, ValueType::Float}, RpcDelivery::All, RpcSender::Member);
    registry.Declare("ProbeViaServer", {ValueType::Int}, RpcDelivery::AllViaServer, RpcSender::Member);
    registry.Declare("ProbeOwner", {ValueType::Float}, RpcDelivery::Owner, RpcSender::Member);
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
