/*
 * Keeps a table of remote calls by name and numbers them with 16-bit ids, checks argument lists
 * against the declared types and limits, and turns the table into text, back from text, and into a
 * hash. Both Declare overloads and ParseTable end in one insertion path, which renumbers the table
 * through Reindex after each new entry. An id read before a later Declare can therefore change.
 * Lookups by id, and FormatTable, use the pointer list Reindex builds over the entries of the name
 * map. The text form is shared: what FormatLimit and the name functions write is what ParseLimit
 * and ParseTable compare against.
 */
#include "net/rpc_registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "net/protocol.h"

namespace mimicry::net {
namespace {

// %g prints up to six significant digits and drops trailing zeros, so a bound of 6.0 appears as 6
// and -0.5 as -0.5.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// "[0..6]", "[..64]" (a length), "[-1..]"; empty for an open limit.
std::string FormatLimit(const ValueLimit& l) {
    if (l.IsOpen()) return {};
    if (l.maxLength) return "[.." + std::to_string(*l.maxLength) + "]";
    return "[" + (l.min ? Number(*l.min) : "") + ".." + (l.max ? Number(*l.max) : "") + "]";
}

// The copy gives strtod the terminating zero a string_view lacks. The whole text must be consumed,
// so "6x" fails, and the finite check refuses "inf", "nan" and overflow such as "1e999". Empty
// text needs its own test because there the end pointer equals the end of the string and would
// pass as 0.
bool ParseNumber(std::string_view text, double& out) {
    const std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(out);
}

// Reads the text between the brackets, where either side of the dots may be missing: "0..6" sets
// min 0 and max 6, "-1.." sets only min. Strings and int arrays take only the "..64" form, which
// becomes a length. On failure out may already hold min, so the caller must discard it.
bool ParseLimit(std::string_view text, ValueType type, ValueLimit& out) {
    const auto dots = text.find("..");
    if (dots == std::string_view::npos) return false;
    const std::string_view lo = text.substr(0, dots), hi = text.substr(dots + 2);
    double v = 0;
    if (type == ValueType::String || type == ValueType::IntArray) {
        if (!lo.empty() || !ParseNumber(hi, v) || v < 0) return false;
        out.maxLength = static_cast<std::size_t>(v);
        return true;
    }
    if (!lo.empty()) {
        if (!ParseNumber(lo, v)) return false;
        out.min = v;
    }
    if (!hi.empty()) {
        if (!ParseNumber(hi, v)) return false;
        out.max = v;
    }
    // Equal bounds are accepted and allow exactly one value; "6..0" is refused.
    return !(out.min && out.max && *out.min > *out.max);
}

}  // namespace

// Returns an empty string when the value fits, otherwise the reason, which CheckArgs prefixes with
// the argument's position. Both bounds are inclusive, and types other than the four handled here
// pass unchecked.
std::string CheckLimit(const ValueLimit& limit, const Value& v) {
    double x = 0;
    switch (v.type()) {
        case ValueType::Int: x = v.AsInt(); break;
        case ValueType::Float: x = v.AsFloat(); break;
        case ValueType::String:
            if (limit.maxLength && v.AsString().size() > *limit.maxLength) {
                return "longer than " + std::to_string(*limit.maxLength) + " bytes";
            }
            return {};
        case ValueType::IntArray:
            if (limit.maxLength && v.AsIntArray().size() > *limit.maxLength) {
                return "more than " + std::to_string(*limit.maxLength) + " entries";
            }
            return {};
        default: return {};
    }
    // Must come before the bounds: NaN compares false with both of them and would otherwise pass.
    if (!std::isfinite(x)) return "not a finite number";
    if (limit.min && x < *limit.min) return v.ToString() + " is below " + Number(*limit.min);
    if (limit.max && x > *limit.max) return v.ToString() + " is above " + Number(*limit.max);
    return {};
}

// For a known name this only compares types, delivery and sender, leaving the stored limits,
// target and id as they are. A new name goes on to the full overload without limits.
bool RpcRegistry::Declare(std::string name, std::vector<ValueType> args, RpcDelivery delivery, RpcSender sender) {
    RpcSpec decl;
    decl.name = std::move(name);
    decl.args = std::move(args);
    decl.delivery = delivery;
    decl.sender = sender;
    if (auto it = byName_.find(decl.name); it != byName_.end()) {
        // A component's own declaration of a call the table already holds: only the signature counts.
        const RpcSpec& old = it->second;
        return old.args == decl.args && old.delivery == decl.delivery && old.sender == decl.sender;
    }
    return Declare(std::move(decl));
}

// Returns true for a new entry or an exact repeat, and false for a conflict or a broken size rule.
// Unlike the shorter overload, a repeat must match in limits and target too.
bool RpcRegistry::Declare(RpcSpec decl) {
    // A list of nothing but open limits is reduced to no list, so both spellings compare equal in
    // the repeat check below. After this, limits is either empty or holds one entry per argument.
    if (std::all_of(decl.limits.begin(), decl.limits.end(), [](const ValueLimit& l) { return l.IsOpen(); })) {
        decl.limits.clear();
    }
    if (!decl.limits.empty() && decl.limits.size() != decl.args.size()) return false;
    if (auto it = byName_.find(decl.name); it != byName_.end()) {
        const RpcSpec& old = it->second;
        return old.args == decl.args && old.delivery == decl.delivery && old.sender == decl.sender &&
               old.limits == decl.limits && old.target == decl.target;
    }
    // With at most 65535 entries the ids run from 0 to 65534, so the 16-bit counter in Reindex
    // cannot wrap.
    if (decl.args.size() > kMaxRpcArgs || byName_.size() >= 0xFFFF) return false;
    // The key needs its own copy, because decl is moved into the map together with the name inside
    // it.
    std::string name = decl.name;
    byName_.emplace(std::move(name), std::move(decl));
    Reindex();
    return true;
}

// Renumbers everything from 0 in the map's iteration order, keeping byId_[id]->id equal to id. The
// list points into the map's entries, so any change to the map's contents has to be followed by
// this.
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

// Ids are dense, so the size test is enough to give null for an unknown one.
const RpcSpec* RpcRegistry::Find(std::uint16_t id) const { return id < byId_.size() ? byId_[id] : nullptr; }

// 32-bit FNV-1a over the entries in map order. Delivery, sender and target go in as enum values,
// not names, so renumbering those enums or ValueType changes the hash.
std::uint32_t RpcRegistry::Hash() const {
    std::uint32_t h = 2166136261u;
    auto mix = [&h](std::uint8_t b) {
        h ^= b;
        h *= 16777619u;
    };
    for (const auto& [name, decl] : byName_) {
        for (char c : name) mix(static_cast<std::uint8_t>(c));
        // The zero ends the name, and types are mixed as value plus one. The high bits 0x80, 0x40
        // and 0x20 below mark which field a byte came from, so equal enum values in different
        // fields mix differently.
        mix(0);
        for (auto t : decl.args) mix(static_cast<std::uint8_t>(t) + 1);
        mix(0x80 | static_cast<std::uint8_t>(decl.delivery));
        mix(0x40 | static_cast<std::uint8_t>(decl.sender));
        // Limits and targets count only where set, so a table without them hashes as it always did.
        for (const auto& limit : decl.limits) {
            for (char c : FormatLimit(limit)) mix(static_cast<std::uint8_t>(c));
        }
        if (decl.target != RpcTarget::Any) mix(0x20 | static_cast<std::uint8_t>(decl.target));
    }
    return h;
}

// Returns the first mismatch as text, or empty when all arguments fit. The count is compared first
// because the loop indexes decl.args by the position in args.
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
        // A call without limits has an empty list and skips this. With a limit of "..64", a
        // 65-byte first string gives "argument 0: longer than 64 bytes".
        if (i < decl.limits.size()) {
            if (std::string why = CheckLimit(decl.limits[i], args[i]); !why.empty()) {
                return "argument " + std::to_string(i) + ": " + why;
            }
        }
    }
    return {};
}

// Writes one line per call in id order: name, space, delivery, then sender, comma-separated types
// and an optional target, divided by bars. ParseTable reads this layout.
std::string RpcRegistry::FormatTable() const {
    std::string out;
    for (const auto* decl : byId_) {
        out += decl->name + " " + RpcDeliveryName(decl->delivery) + "|" + RpcSenderName(decl->sender) + "|";
        for (std::size_t i = 0; i < decl->args.size(); ++i) {
            out += (i ? "," : "") + std::string(ValueTypeName(decl->args[i]));
            if (i < decl->limits.size()) out += FormatLimit(decl->limits[i]);
        }
        if (decl->target != RpcTarget::Any) out += std::string("|") + RpcTargetName(decl->target);
        out += "\n";
    }
    return out;
}

// Adds to whatever out already holds. It stops at the first bad line, and calls declared from
// earlier lines stay in out. error may be null and is written only on failure.
bool RpcRegistry::ParseTable(std::string_view text, RpcRegistry& out, std::string* error) {
    auto fail = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // Without the npos case, eol + 1 would wrap to 0 and the last line would be read forever.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty()) continue;
        // The first space ends the name; delivery then runs to the first bar, since "all via
        // server" contains spaces itself. A bar before that space makes the line bad.
        const auto space = line.find(' ');
        const auto bar1 = line.find('|');
        const auto bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
        if (space == std::string_view::npos || bar1 == std::string_view::npos || bar2 == std::string_view::npos || bar1 < space) {
            return fail("bad line: " + std::string(line));
        }
        // Kept apart from decl because the error message still needs it after decl has been moved.
        const std::string name(line.substr(0, space));
        const std::string_view delivery = line.substr(space + 1, bar1 - space - 1);
        const std::string_view sender = line.substr(bar1 + 1, bar2 - bar1 - 1);
        std::string_view types = line.substr(bar2 + 1);
        RpcTarget target = RpcTarget::Any;
        if (const auto bar3 = types.find('|'); bar3 != std::string_view::npos) {
            const std::string_view t = types.substr(bar3 + 1);
            types = types.substr(0, bar3);
            bool okT = false;
            for (auto c : {RpcTarget::Any, RpcTarget::Scene, RpcTarget::Spawned}) {
                if (t == RpcTargetName(c)) target = c, okT = true;
            }
            if (!okT) return fail("bad target in: " + std::string(line));
        }
        RpcDelivery d{};
        RpcSender s{};
        bool okD = false, okS = false;
        // A new delivery, sender or target value has to be added to these lists as well as to its
        // name function, or its lines are refused.
        for (auto c : {RpcDelivery::All, RpcDelivery::AllViaServer, RpcDelivery::Owner}) {
            if (delivery == RpcDeliveryName(c)) d = c, okD = true;
        }
        for (auto c : {RpcSender::Owner, RpcSender::Master, RpcSender::Member}) {
            if (sender == RpcSenderName(c)) s = c, okS = true;
        }
        if (!okD || !okS) return fail("bad delivery or sender in: " + std::string(line));
        RpcSpec decl;
        decl.name = name;
        decl.delivery = d;
        decl.sender = s;
        decl.target = target;
        bool anyLimit = false;
        while (!types.empty()) {
            const auto comma = types.find(',');
            std::string_view t = types.substr(0, comma);
            types = comma == std::string_view::npos ? std::string_view{} : types.substr(comma + 1);
            // A limit follows the type in brackets; "int[]" (an int array) is a type of its own.
            auto isType = [](std::string_view name) {
                for (std::uint8_t i = 1; i < kValueTypeCount; ++i) {
                    if (name == ValueTypeName(static_cast<ValueType>(i))) return true;
                }
                return false;
            };
            std::string_view limitText;
            // Searching from the right splits "int[][..4]" into "int[]" and "..4". The isType test
            // comes first so that a plain "int[]" is not cut down to "int".
            if (const auto open = t.rfind('['); !isType(t) && open != std::string_view::npos && t.back() == ']') {
                limitText = t.substr(open + 1, t.size() - open - 2);
                t = t.substr(0, open);
            }
            bool found = false;
            for (std::uint8_t i = 1; i < kValueTypeCount; ++i) {
                if (t == ValueTypeName(static_cast<ValueType>(i))) decl.args.push_back(static_cast<ValueType>(i)), found = true;
            }
            if (!found) return fail("bad type " + std::string(t));
            ValueLimit limit;
            if (!limitText.empty()) {
                if (!ParseLimit(limitText, decl.args.back(), limit)) return fail("bad limit in: " + std::string(line));
                anyLimit = true;
            }
            // Pushed even when open, so that limits[i] belongs to args[i]; the list is dropped
            // below if no argument had a limit.
            decl.limits.push_back(limit);
        }
        if (!anyLimit) decl.limits.clear();
        // Every refusal by Declare ends here: a differing repeat, more than kMaxRpcArgs arguments
        // or a full table. An identical repeated line is accepted.
        if (!out.Declare(std::move(decl))) return fail("conflicting declaration of " + name);
    }
    return true;
}

// Calling this again on the same registry adds nothing, since a repeat with the same signature is
// accepted without an insertion.
void DeclareProbeRpcs(RpcRegistry& registry) {
    registry.Declare("ProbeAll", {ValueType::Int, ValueType::Float}, RpcDelivery::All, RpcSender::Member);
    registry.Declare("ProbeViaServer", {ValueType::Int}, RpcDelivery::AllViaServer, RpcSender::Member);
    registry.Declare("ProbeOwner", {ValueType::Float}, RpcDelivery::Owner, RpcSender::Member);
}

// These strings are part of the table text, so changing one makes ParseTable refuse tables written
// before. They must not contain a bar, which ends the field.
const char* RpcDeliveryName(RpcDelivery d) {
    switch (d) {
        case RpcDelivery::All: return "all";
        case RpcDelivery::AllViaServer: return "all via server";
        case RpcDelivery::Owner: return "owner";
    }
    return "?";
}

// ParseTable also accepts "any" written out, though FormatTable leaves that target off the line.
const char* RpcTargetName(RpcTarget t) {
    switch (t) {
        case RpcTarget::Any: return "any";
        case RpcTarget::Scene: return "scene";
        case RpcTarget::Spawned: return "spawned";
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
