#include "net/schema.h"

#include <nlohmann/json.hpp>

#include "net/protocol.h"

namespace mimicry::net {
namespace {

using nlohmann::json;

struct Fault {
    std::string what;
};

ValueType TypeNamed(const std::string& name, const std::string& where) {
    for (std::uint8_t i = 1; i < kValueTypeCount; ++i) {
        if (name == ValueTypeName(static_cast<ValueType>(i))) return static_cast<ValueType>(i);
    }
    throw Fault{where + ": unknown type \"" + name + "\""};
}

ValueLimit LimitOf(const json& j, ValueType type, const std::string& where) {
    ValueLimit l;
    const bool numeric = type == ValueType::Int || type == ValueType::Float;
    const bool sized = type == ValueType::String || type == ValueType::IntArray;
    if (j.contains("min") || j.contains("max")) {
        if (!numeric) throw Fault{where + ": min and max apply to ints and floats only"};
        if (j.contains("min")) l.min = j.at("min").get<double>();
        if (j.contains("max")) l.max = j.at("max").get<double>();
        if (l.min && l.max && *l.min > *l.max) throw Fault{where + ": min is above max"};
    }
    if (j.contains("maxLength")) {
        if (!sized) throw Fault{where + ": maxLength applies to strings and int arrays only"};
        const auto n = j.at("maxLength").get<long long>();
        const std::size_t wire = type == ValueType::String ? kMaxStringValue : kMaxIntArray;
        if (n < 0 || static_cast<std::size_t>(n) > wire) {
            throw Fault{where + ": maxLength must be 0.." + std::to_string(wire)};
        }
        l.maxLength = static_cast<std::size_t>(n);
    }
    return l;
}

template <class E, std::size_t N>
E Named(const json& j, const char* field, const E (&choices)[N], const char* (*name)(E), const std::string& where) {
    const std::string text = j.at(field).get<std::string>();
    for (E c : choices) {
        if (text == name(c)) return c;
    }
    throw Fault{where + ": unknown " + field + " \"" + text + "\""};
}

RpcSpec RpcOf(const json& j) {
    RpcSpec decl;
    decl.name = j.at("name").get<std::string>();
    const std::string where = "remote procedure " + decl.name;
    if (decl.name.empty() || decl.name.size() > kMaxKeyLength) throw Fault{where + ": bad name"};
    static constexpr RpcDelivery kDeliveries[] = {RpcDelivery::All, RpcDelivery::AllViaServer, RpcDelivery::Owner};
    static constexpr RpcSender kSenders[] = {RpcSender::Owner, RpcSender::Master, RpcSender::Member};
    static constexpr RpcTarget kTargets[] = {RpcTarget::Any, RpcTarget::Scene, RpcTarget::Spawned};
    decl.delivery = Named(j, "delivery", kDeliveries, RpcDeliveryName, where);
    decl.sender = Named(j, "sender", kSenders, RpcSenderName, where);
    if (j.contains("target")) decl.target = Named(j, "target", kTargets, RpcTargetName, where);
    const json& args = j.value("args", json::array());
    if (args.size() > kMaxRpcArgs) throw Fault{where + ": more than " + std::to_string(kMaxRpcArgs) + " arguments"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string argWhere = where + ", argument " + std::to_string(i);
        if (args[i].is_string()) {
            decl.args.push_back(TypeNamed(args[i].get<std::string>(), argWhere));
            decl.limits.emplace_back();
        } else {
            decl.args.push_back(TypeNamed(args[i].at("type").get<std::string>(), argWhere));
            decl.limits.push_back(LimitOf(args[i], decl.args.back(), argWhere));
        }
    }
    return decl;
}

Value ValueOf(const json& j, ValueType type, const std::string& where) {
    if (j.is_null()) return Value();
    switch (type) {
        case ValueType::Int:
            if (j.is_number_integer()) return Value(j.get<std::int32_t>());
            break;
        case ValueType::Float:
            if (j.is_number()) return Value(j.get<float>());
            break;
        case ValueType::Bool:
            if (j.is_boolean()) return Value(j.get<bool>());
            break;
        case ValueType::String:
            if (j.is_string()) return Value(j.get<std::string>());
            break;
        default: break;
    }
    throw Fault{where + ": listed value " + j.dump() + " is not a " + ValueTypeName(type)};
}

PropertyRule RuleOf(const json& j, bool room) {
    PropertyRule r;
    r.key = j.at("key").get<std::string>();
    const std::string where = std::string(room ? "room" : "player") + " property " + r.key;
    if (r.key.empty() || r.key.size() > kMaxKeyLength) throw Fault{where + ": bad key"};
    r.type = TypeNamed(j.at("type").get<std::string>(), where);
    if (r.type != ValueType::Int && r.type != ValueType::Bool && r.type != ValueType::Float && r.type != ValueType::String) {
        throw Fault{where + ": properties hold int, bool, float or string"};
    }
    r.limit = LimitOf(j, r.type, where);
    r.removable = j.value("removable", true);
    static constexpr PropertyWriter kWriters[] = {PropertyWriter::Master, PropertyWriter::Self,
                                                  PropertyWriter::SelfOrMaster, PropertyWriter::Member};
    r.writer = Named(j, "writer", kWriters, PropertyWriterName, where);
    if (room && (r.writer == PropertyWriter::Self || r.writer == PropertyWriter::SelfOrMaster)) {
        throw Fault{where + ": a room property has no \"self\""};
    }
    for (const auto& v : j.value("othersMayWrite", json::array())) r.othersMayWrite.push_back(ValueOf(v, r.type, where));
    for (const auto& v : j.value("afterLeaving", json::array())) r.afterLeaving.push_back(ValueOf(v, r.type, where));
    if (room && !r.afterLeaving.empty()) throw Fault{where + ": afterLeaving is for player properties"};
    return r;
}

bool Listed(const std::vector<Value>& values, const Value& v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// The type and limit of one write; empty when it keeps to them.
std::string CheckValue(const PropertyRule& rule, const Value& v) {
    if (v.IsNull()) return rule.removable ? std::string() : rule.key + " may not be removed";
    if (v.type() != rule.type) {
        return rule.key + ": expected " + ValueTypeName(rule.type) + ", got " + ValueTypeName(v.type());
    }
    if (std::string why = CheckLimit(rule.limit, v); !why.empty()) return rule.key + ": " + why;
    return {};
}

std::string LimitText(const PropertyRule& r) {
    RpcRegistry one;
    RpcSpec decl{"x", {r.type}, RpcDelivery::All, RpcSender::Member, 0, {r.limit}, RpcTarget::Any};
    one.Declare(std::move(decl));
    // "x all|member|int[0..6]\n": the argument column is the type with its limit.
    const std::string line = one.FormatTable();
    return line.substr(line.rfind('|') + 1, line.size() - line.rfind('|') - 2);
}

}  // namespace

const char* PropertyWriterName(PropertyWriter w) {
    switch (w) {
        case PropertyWriter::Master: return "master";
        case PropertyWriter::Self: return "self";
        case PropertyWriter::SelfOrMaster: return "self|master";
        case PropertyWriter::Member: return "member";
    }
    return "?";
}

bool ParseSchema(std::string_view text, Schema& out, std::string* error) {
    auto fail = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    Schema schema;
    try {
        const json doc = json::parse(text);
        for (const auto& j : doc.value("rpcs", json::array())) {
            RpcSpec decl = RpcOf(j);
            const std::string name = decl.name;
            if (schema.rpcs.Find(name) != nullptr) return fail("remote procedure " + name + " is declared twice");
            if (!schema.rpcs.Declare(std::move(decl))) return fail("remote procedure " + name + " cannot be declared");
        }
        for (const auto& [field, room] : {std::pair{"roomProperties", true}, std::pair{"playerProperties", false}}) {
            auto& rules = room ? schema.roomProperties : schema.playerProperties;
            for (const auto& j : doc.value(field, json::array())) {
                PropertyRule rule = RuleOf(j, room);
                const std::string key = rule.key;
                if (!rules.emplace(key, std::move(rule)).second) {
                    return fail(std::string(room ? "room" : "player") + " property " + key + " is declared twice");
                }
            }
        }
    } catch (const Fault& f) {
        return fail(f.what);
    } catch (const json::exception& e) {
        return fail(std::string("schema: ") + e.what());
    }
    out = std::move(schema);
    return true;
}

std::string Schema::CheckValues(const Properties& changes, bool room) const {
    const auto& rules = room ? roomProperties : playerProperties;
    for (const auto& [key, value] : changes) {
        auto it = rules.find(key);
        if (it == rules.end()) continue;
        if (std::string why = CheckValue(it->second, value); !why.empty()) return why;
    }
    return {};
}

WriteVerdict Schema::CheckRoomWrite(bool writerIsMaster, const Properties& changes) const {
    for (const auto& [key, value] : changes) {
        auto it = roomProperties.find(key);
        const bool mayWrite = writerIsMaster || (it != roomProperties.end() && (it->second.writer == PropertyWriter::Member ||
                                                                                Listed(it->second.othersMayWrite, value)));
        if (!mayWrite) return {WriteVerdict::NotAllowed, "only the master client may write " + key};
        if (it != roomProperties.end()) {
            if (std::string why = CheckValue(it->second, value); !why.empty()) return {WriteVerdict::BadValue, why};
        }
    }
    return {};
}

WriteVerdict Schema::CheckPlayerWrite(bool writerIsTarget, bool writerIsMaster, const Properties& changes) const {
    for (const auto& [key, value] : changes) {
        auto it = playerProperties.find(key);
        const PropertyWriter writer = it != playerProperties.end() ? it->second.writer : PropertyWriter::SelfOrMaster;
        bool mayWrite = false;
        switch (writer) {
            case PropertyWriter::Master: mayWrite = writerIsMaster; break;
            case PropertyWriter::Self: mayWrite = writerIsTarget; break;
            case PropertyWriter::SelfOrMaster: mayWrite = writerIsTarget || writerIsMaster; break;
            case PropertyWriter::Member: mayWrite = true; break;
        }
        if (!mayWrite && it != playerProperties.end()) mayWrite = Listed(it->second.othersMayWrite, value);
        if (!mayWrite) {
            return {WriteVerdict::NotAllowed, writer == PropertyWriter::Master
                                                  ? "only the master client may write " + key
                                                  : "only the player itself or the master client may write its " + key};
        }
        if (it != playerProperties.end()) {
            if (std::string why = CheckValue(it->second, value); !why.empty()) return {WriteVerdict::BadValue, why};
        }
    }
    return {};
}

bool Schema::IsDepartureCleanUp(const Properties& changes) const {
    for (const auto& [key, value] : changes) {
        auto it = playerProperties.find(key);
        if (it == playerProperties.end() || !Listed(it->second.afterLeaving, value)) return false;
    }
    return !changes.empty();
}

std::string Schema::FormatProperties() const {
    std::string out;
    for (const auto& [scope, rules] : {std::pair{"room", &roomProperties}, std::pair{"player", &playerProperties}}) {
        for (const auto& [key, r] : *rules) {
            out += std::string(scope) + " " + key + " " + LimitText(r) + " " + PropertyWriterName(r.writer);
            if (r.removable) out += ", may be removed";
            for (const auto& v : r.othersMayWrite) out += ", any member may write " + v.ToString();
            for (const auto& v : r.afterLeaving) out += ", anyone may write " + v.ToString() + " after the player left";
            out += "\n";
        }
    }
    return out;
}

}  // namespace mimicry::net
