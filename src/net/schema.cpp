/*
 * Turns the JSON schema document into rules and judges property writes and calls against them.
 * ParseSchema walks the document; its helpers build one RpcSpec or PropertyRule at a time and
 * throw a Fault that names the entry, which becomes the error text. The finished Schema is read
 * through const methods: the caller passes the current properties, gets a verdict and applies the
 * changes itself. A write is judged by the writer's rights first, then by type and limit, then by
 * the change rule, which reads the value as an int and so depends on the type check before it.
 */
#include "net/schema.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "net/protocol.h"

namespace mimicry::net {
namespace {

using nlohmann::json;

// Thrown by the reading helpers so that they can return plain values. It does not derive from
// std::exception, so whoever calls a helper must catch it by its own name, as ParseSchema does.
struct Fault {
    std::string what;
};

ValueType TypeNamed(const std::string& name, const std::string& where) {
    // Starts at 1, so the type numbered 0 cannot be named in a document. Comparing with
    // ValueTypeName keeps the accepted spelling the same as the one in messages.
    for (std::uint8_t i = 1; i < kValueTypeCount; ++i) {
        if (name == ValueTypeName(static_cast<ValueType>(i))) return static_cast<ValueType>(i);
    }
    throw Fault{where + ": unknown type \"" + name + "\""};
}

// Reads the limit fields beside a type, for an RPC argument and for a property alike. A field that
// does not suit the type is a fault instead of being ignored: a maxLength on an int would
// otherwise look like a limit and check nothing.
ValueLimit LimitOf(const json& j, ValueType type, const std::string& where) {
    ValueLimit l;
    const bool numeric = type == ValueType::Int || type == ValueType::Float;
    const bool sized = type == ValueType::String || type == ValueType::IntArray;
    if (j.contains("min") || j.contains("max")) {
        if (!numeric) throw Fault{where + ": min and max apply to ints and floats only"};
        if (j.contains("min")) l.min = j.at("min").get<double>();
        if (j.contains("max")) l.max = j.at("max").get<double>();
        // Equal bounds pass and leave one legal value: 5 and 5 is fine, 6 and 5 is a fault.
        if (l.min && l.max && *l.min > *l.max) throw Fault{where + ": min is above max"};
    }
    if (j.contains("maxLength")) {
        if (!sized) throw Fault{where + ": maxLength applies to strings and int arrays only"};
        // Read as a signed number so that -1 is still negative in the check below; as a
        // std::size_t it would have become a huge length.
        const auto n = j.at("maxLength").get<long long>();
        const std::size_t wire = type == ValueType::String ? kMaxStringValue : kMaxIntArray;
        if (n < 0 || static_cast<std::size_t>(n) > wire) {
            throw Fault{where + ": maxLength must be 0.." + std::to_string(wire)};
        }
        l.maxLength = static_cast<std::size_t>(n);
    }
    return l;
}

// Reads a field whose text must be one of a fixed set of enum names. The accepted spellings come
// from the same name function that prints them, so "self|master" is one whole name here and is not
// split at the bar.
template <class E, std::size_t N>
E Named(const json& j, const char* field, const E (&choices)[N], const char* (*name)(E), const std::string& where) {
    const std::string text = j.at(field).get<std::string>();
    for (E c : choices) {
        if (text == name(c)) return c;
    }
    throw Fault{where + ": unknown " + field + " \"" + text + "\""};
}

// Reads one entry of "rpcs". The id stays 0 because the registry assigns it, and `limits` gets an
// element for each argument, limited or not, so that the two lists share their indexes.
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
    // value() returns a new array; binding it to a const reference keeps it alive to the end of
    // the function. A missing "args" reads as an empty list.
    const json& args = j.value("args", json::array());
    if (args.size() > kMaxRpcArgs) throw Fault{where + ": more than " + std::to_string(kMaxRpcArgs) + " arguments"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string argWhere = where + ", argument " + std::to_string(i);
        // An argument is either a bare type name or an object with limits. For ["float", {"type":
        // "int", "min": 0, "max": 6}] the first gets an open limit and the second 0 to 6; without
        // the open one, the int's limit would land on the float.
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

// A listed value must have the rule's own type. Null is taken for every type and means removal. A
// float rule accepts a whole number such as 1, while an int rule refuses 1.5.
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

// A value of whichever type the JSON holds (a condition on another key, whose type is its own).
Value AnyValueOf(const json& j, const std::string& where) {
    // The integer test has to come first, because is_number() is true for integers as well: 6
    // becomes an int, 6.0 a float.
    if (j.is_number_integer()) return Value(j.get<std::int32_t>());
    if (j.is_number()) return Value(j.get<float>());
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_string()) return Value(j.get<std::string>());
    throw Fault{where + ": listed value " + j.dump() + " is not an int, float, bool or string"};
}

// Reads one property entry. `room` tells which of the two lists it came from, which matters for
// the messages and for the fields that make sense for players alone: the "self" writers and
// afterLeaving.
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
    // Removal is allowed unless the document says otherwise, so a key that must stay present needs
    // "removable": false.
    r.removable = j.value("removable", true);
    static constexpr PropertyWriter kWriters[] = {PropertyWriter::Master, PropertyWriter::Self,
                                                  PropertyWriter::SelfOrMaster, PropertyWriter::Member};
    r.writer = Named(j, "writer", kWriters, PropertyWriterName, where);
    if (room && (r.writer == PropertyWriter::Self || r.writer == PropertyWriter::SelfOrMaster)) {
        throw Fault{where + ": a room property has no \"self\""};
    }
    for (const auto& v : j.value("othersMayWrite", json::array())) r.othersMayWrite.push_back(ValueOf(v, r.type, where));
    // Kept in a named variable because items() merely refers to its object; called on the
    // temporary from value(), it would leave the loop reading a destroyed one.
    const json conditions = j.value("othersMayWriteWhile", json::object());
    for (const auto& [key, values] : conditions.items()) {
        // The conditions narrow othersMayWrite and grant nothing alone, so conditions without such
        // values are reported as a mistake in the document.
        if (r.othersMayWrite.empty()) throw Fault{where + ": othersMayWriteWhile without othersMayWrite"};
        if (!values.is_array() || values.empty()) throw Fault{where + ": othersMayWriteWhile " + key + " lists no values"};
        auto& allowed = r.othersMayWriteWhile[key];
        for (const auto& v : values) allowed.push_back(AnyValueOf(v, where));
    }
    for (const auto& v : j.value("afterLeaving", json::array())) r.afterLeaving.push_back(ValueOf(v, r.type, where));
    if (room && !r.afterLeaving.empty()) throw Fault{where + ": afterLeaving is for player properties"};
    if (j.contains("change")) {
        // CheckChange compares values as ints, so a change rule on another type is stopped here
        // and needs no type test there.
        if (r.type != ValueType::Int) throw Fault{where + ": a change rule applies to ints only"};
        const json& change = j.at("change");
        if (change.contains("maxRise")) {
            r.maxRise = change.at("maxRise").get<std::int64_t>();
            if (*r.maxRise < 0) throw Fault{where + ": maxRise is negative"};
        }
        for (const auto& v : change.value("fallsTo", json::array())) r.fallsTo.push_back(ValueOf(v, r.type, where));
    }
    return r;
}

// Both ends belong to a range, so [5, 5] is legal and means view 5 alone. Ranges may overlap or
// stand in any order, since the look-up asks whether one of them fits.
std::vector<ViewRange> RangesOf(const json& j) {
    std::vector<ViewRange> out;
    for (const auto& range : j) {
        if (!range.is_array() || range.size() != 2) throw Fault{"ownership: a range is [first, last]"};
        ViewRange r{range[0].get<std::int32_t>(), range[1].get<std::int32_t>()};
        if (r.first > r.last) throw Fault{"ownership: range " + range.dump() + " ends before it starts"};
        out.push_back(r);
    }
    return out;
}

bool Listed(const std::vector<Value>& values, const Value& v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// The type and limit of one write; empty when it keeps to them.
std::string CheckValue(const PropertyRule& rule, const Value& v) {
    // Null is settled before the type comparison, since its own type would never equal the rule's
    // type and every removal would be refused.
    if (v.IsNull()) return rule.removable ? std::string() : rule.key + " may not be removed";
    if (v.type() != rule.type) {
        return rule.key + ": expected " + ValueTypeName(rule.type) + ", got " + ValueTypeName(v.type());
    }
    if (std::string why = CheckLimit(rule.limit, v); !why.empty()) return rule.key + ": " + why;
    return {};
}

// Whether the room is in a state that allows the rule's exceptions.
bool ConditionHolds(const PropertyRule& rule, const Properties& room) {
    // Each condition key must be present in the room and hold one of its listed values: the keys
    // are joined by "and", the values of one key by "or". A rule without conditions passes, as the
    // loop has nothing to refuse.
    for (const auto& [key, values] : rule.othersMayWriteWhile) {
        auto it = room.find(key);
        if (it == room.end() || !Listed(values, it->second)) return false;
    }
    return true;
}

// The change rule of one write; empty when it keeps to it.
std::string CheckChange(const PropertyRule& rule, const Properties& current, const Value& v) {
    // A removal is left to CheckValue, and a rule with neither part has nothing to check. Both
    // callers run CheckValue first, so `v` is an int from here on.
    if (v.IsNull() || (!rule.maxRise && rule.fallsTo.empty())) return {};
    auto it = current.find(rule.key);
    const std::int64_t before = it != current.end() ? it->second.AsInt() : 0;
    const std::int64_t after = v.AsInt();
    // With a present value of 4 and maxRise 3, a write of 7 passes and 8 is refused; 4 again
    // passes as a rise of 0. A write of 2 falls through to the fallsTo list, and with an empty
    // list no fall is allowed. Without maxRise the size of a rise is not checked.
    if (after >= before) {
        if (rule.maxRise && after - before > *rule.maxRise) {
            return rule.key + " may rise by at most " + std::to_string(*rule.maxRise) + " at once";
        }
        return {};
    }
    if (Listed(rule.fallsTo, v)) return {};
    std::string to;
    for (const auto& f : rule.fallsTo) to += (to.empty() ? "" : " or ") + f.ToString();
    return rule.key + (to.empty() ? " may not fall" : " may fall only to " + to);
}

// Borrows the registry's own formatting of a limited argument by declaring a single throwaway
// procedure, so that properties and procedures print limits the same way. The target must stay
// Any: another one would add a column after the arguments.
std::string LimitText(const PropertyRule& r) {
    RpcRegistry one;
    RpcSpec decl{"x", {r.type}, RpcDelivery::All, RpcSender::Member, 0, {r.limit}, RpcTarget::Any};
    one.Declare(std::move(decl));
    // "x all|member|int[0..6]\n": the argument column is the type with its limit.
    const std::string line = one.FormatTable();
    // The count drops the last bar with all before it and the newline. In the example the line has
    // 23 characters and its last bar is at 12, so 23 - 12 - 2 = 9 characters from 13 give
    // "int[0..6]".
    return line.substr(line.rfind('|') + 1, line.size() - line.rfind('|') - 2);
}

}  // namespace

// These texts are also what the parser accepts for "writer", so changing one changes the document
// format along with the printed table.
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
    // Filled on the side and moved to `out` at the very end, so a document that fails halfway
    // leaves the caller's schema as it was.
    Schema schema;
    try {
        const json doc = json::parse(text);
        for (const auto& j : doc.value("rpcs", json::array())) {
            RpcSpec decl = RpcOf(j);
            // Copied because the declaration is moved into the registry two lines on, while the
            // messages and the template map still need the name.
            const std::string name = decl.name;
            // Asked before Declare, which accepts a repeated name when the signature is the same;
            // a document that lists a procedure twice is to be refused in both cases.
            if (schema.rpcs.Find(name) != nullptr) return fail("remote procedure " + name + " is declared twice");
            if (!schema.rpcs.Declare(std::move(decl))) return fail("remote procedure " + name + " cannot be declared");
            if (j.contains("templates")) {
                auto names = j.at("templates").get<std::vector<std::string>>();
                if (names.empty()) return fail("remote procedure " + name + ": templates lists none");
                if (schema.rpcs.Find(name)->target == RpcTarget::Scene) {
                    return fail("remote procedure " + name + ": a scene call has no templates");
                }
                schema.rpcTemplates[name] = std::move(names);
            }
        }
        // A missing section leaves the optional unset, which opens every scene object to requests.
        // A section without the list sets an empty one, which opens none.
        if (doc.contains("ownership")) {
            schema.requestableSceneViews = RangesOf(doc.at("ownership").value("requestableSceneViews", json::array()));
        }
        for (const auto& [field, room] : {std::pair{"roomProperties", true}, std::pair{"playerProperties", false}}) {
            auto& rules = room ? schema.roomProperties : schema.playerProperties;
            for (const auto& j : doc.value(field, json::array())) {
                PropertyRule rule = RuleOf(j, room);
                const std::string key = rule.key;
                // emplace leaves an existing key alone and reports false, which is how a repeated
                // property shows. The key was copied first because the rule is moved in this same
                // call.
                if (!rules.emplace(key, std::move(rule)).second) {
                    return fail(std::string(room ? "room" : "player") + " property " + key + " is declared twice");
                }
            }
        }
    } catch (const Fault& f) {
        // A Fault already names its entry. The JSON library's own exceptions, for a missing field
        // or one of the wrong kind, get the general prefix instead.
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
        // Keys the schema does not list pass here with any value.
        if (it == rules.end()) continue;
        if (std::string why = CheckValue(it->second, value); !why.empty()) return why;
    }
    return {};
}

WriteVerdict Schema::CheckRoomWrite(bool writerIsMaster, const Properties& current, const Properties& changes) const {
    // The first change that fails refuses the whole set, and nothing is written here, so the
    // caller can apply all changes or none. Conditions and change rules look at `current`, not at
    // the other changes in the same message.
    for (const auto& [key, value] : changes) {
        auto it = roomProperties.find(key);
        const PropertyRule* rule = it != roomProperties.end() ? &it->second : nullptr;
        // The master passes this step for every key, but still has to satisfy the value and change
        // rules below. For another member an unlisted key has no rule that could let it through.
        const bool mayWrite = writerIsMaster ||
                              (rule != nullptr && (rule->writer == PropertyWriter::Member ||
                                                   (Listed(rule->othersMayWrite, value) && ConditionHolds(*rule, current))));
        if (!mayWrite) return {WriteVerdict::NotAllowed, "only the master client may write " + key + " now"};
        if (rule != nullptr) {
            if (std::string why = CheckValue(*rule, value); !why.empty()) return {WriteVerdict::BadValue, why};
            if (std::string why = CheckChange(*rule, current, value); !why.empty()) return {WriteVerdict::BadValue, why};
        }
    }
    return {};
}

bool Schema::MayRequestSceneView(std::int32_t viewId) const {
    // Unset and empty differ: without a list every id may be asked for, with an empty list none.
    if (!requestableSceneViews) return true;
    return std::any_of(requestableSceneViews->begin(), requestableSceneViews->end(),
                       [&](const ViewRange& r) { return viewId >= r.first && viewId <= r.last; });
}

std::string Schema::CheckRpcTemplate(const RpcSpec& decl, std::string_view templateName) const {
    auto it = rpcTemplates.find(decl.name);
    // A procedure without a template list may be called on an object of any template.
    if (it == rpcTemplates.end()) return {};
    if (std::find(it->second.begin(), it->second.end(), templateName) != it->second.end()) return {};
    std::string names;
    for (const auto& n : it->second) names += (names.empty() ? "" : ", ") + n;
    return decl.name + ": only on objects made from " + names;
}

WriteVerdict Schema::CheckPlayerWrite(bool writerIsTarget, bool writerIsMaster, const Properties& room,
                                      const Properties& current, const Properties& changes) const {
    for (const auto& [key, value] : changes) {
        auto it = playerProperties.find(key);
        // A key without a rule falls back to the player itself or the master, and then skips the
        // checks of type, limit and change.
        const PropertyWriter writer = it != playerProperties.end() ? it->second.writer : PropertyWriter::SelfOrMaster;
        bool mayWrite = false;
        switch (writer) {
            case PropertyWriter::Master: mayWrite = writerIsMaster; break;
            case PropertyWriter::Self: mayWrite = writerIsTarget; break;
            case PropertyWriter::SelfOrMaster: mayWrite = writerIsTarget || writerIsMaster; break;
            case PropertyWriter::Member: mayWrite = true; break;
        }
        if (!mayWrite && it != playerProperties.end()) {
            // The exceptions depend on the room's properties, not on the player's, which is why
            // this method takes both sets.
            mayWrite = Listed(it->second.othersMayWrite, value) && ConditionHolds(it->second, room);
        }
        if (!mayWrite) {
            return {WriteVerdict::NotAllowed, writer == PropertyWriter::Master
                                                  ? "only the master client may write " + key
                                                  : "only the player itself or the master client may write its " + key};
        }
        if (it != playerProperties.end()) {
            if (std::string why = CheckValue(it->second, value); !why.empty()) return {WriteVerdict::BadValue, why};
            if (std::string why = CheckChange(it->second, current, value); !why.empty()) {
                return {WriteVerdict::BadValue, why};
            }
        }
    }
    return {};
}

bool Schema::IsDepartureCleanUp(const Properties& changes) const {
    for (const auto& [key, value] : changes) {
        auto it = playerProperties.find(key);
        // One unlisted key or one value outside afterLeaving spoils the whole set. An empty set is
        // no clean-up either, so the caller answers it as it does any write to an unknown player.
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
            for (const auto& [key, values] : r.othersMayWriteWhile) {
                out += " while " + key + " is";
                // Gives text such as " while GameState is 6 or 7". Several conditions follow one
                // another, and all of them must hold.
                for (std::size_t i = 0; i < values.size(); ++i) out += (i == 0 ? " " : " or ") + values[i].ToString();
            }
            if (r.maxRise) out += ", rises by at most " + std::to_string(*r.maxRise);
            for (const auto& v : r.fallsTo) out += ", may fall to " + v.ToString();
            for (const auto& v : r.afterLeaving) out += ", anyone may write " + v.ToString() + " after the player left";
            out += "\n";
        }
    }
    return out;
}

}  // namespace mimicry::net
