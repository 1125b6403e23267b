/*
 * Turns typed messages into bytes and back, and checks what comes in. The macro list
 * MIMICRY_NET_MESSAGES is expanded several times to produce the Encode functions, the Decode
 * switch, the protocol hash and the name lookup. Fields go to the Put or Get overload for their
 * type, so both sets must handle the same bytes in the same order. Put checks no limits; Get does,
 * and the first failure ends the decode with a text saying where it happened. SplitSnapshot cuts a
 * large room state into several messages, relying on size functions that repeat the Put layouts.
 * Nothing is kept between calls except constants built on first use.
 */
#include "net/protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "net/text.h"

namespace mimicry::net {

// GetValue puts these names into its error when a type is refused in a property map. A number that
// matches no case drops out of the switch and gives "?".
const char* ValueTypeName(ValueType type) {
    switch (type) {
        case ValueType::Null: return "null";
        case ValueType::Int: return "int";
        case ValueType::Bool: return "bool";
        case ValueType::Float: return "float";
        case ValueType::String: return "string";
        case ValueType::Vec3: return "vec3";
        case ValueType::Quat: return "quat";
        case ValueType::IntArray: return "int[]";
    }
    return "?";
}

// Asking a value of another type is allowed and yields a shared empty string, which is static so
// that the returned reference stays valid. A reference to the real string points into this Value
// and lasts only as long as its content does.
const std::string& Value::AsString() const {
    static const std::string kEmpty;
    return IsString() ? std::get<std::string>(data_) : kEmpty;
}

// Same fallback as AsString: any other type reads as an empty array, so callers can loop over the
// result without testing the type first.
const std::vector<std::int32_t>& Value::AsIntArray() const {
    static const std::vector<std::int32_t> kEmpty;
    return type() == ValueType::IntArray ? std::get<std::vector<std::int32_t>>(data_) : kEmpty;
}

std::string Value::ToString() const {
    // A number in %g form takes at most 13 characters, so the longest text written here, a
    // quaternion with its brackets and commas, needs about 60 of these bytes. Strings and arrays
    // have no such bound and are built as std::string instead.
    char buf[96];
    switch (type()) {
        case ValueType::Null: return "null";
        case ValueType::Int: return std::to_string(AsInt());
        case ValueType::Bool: return AsBool() ? "true" : "false";
        case ValueType::Float: std::snprintf(buf, sizeof buf, "%g", AsFloat()); return buf;
        case ValueType::String: return "\"" + AsString() + "\"";
        case ValueType::Vec3: {
            const auto v = AsVec3();
            std::snprintf(buf, sizeof buf, "(%g, %g, %g)", v.x, v.y, v.z);
            return buf;
        }
        case ValueType::Quat: {
            const auto q = AsQuat();
            std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", q.w, q.x, q.y, q.z);
            return buf;
        }
        case ValueType::IntArray: {
            std::string s = "[";
            // The text starts as "[", so a size of 1 means that no element has been written yet
            // and no comma is due. {1, 2} gives "[1, 2]" and an empty array gives "[]".
            for (auto v : AsIntArray()) s += (s.size() > 1 ? ", " : "") + std::to_string(v);
            return s + "]";
        }
    }
    return "?";
}

// Null in `changes` means "remove this key"; removing a key that is absent does nothing. Keys not
// mentioned keep their value. For example {a:1, b:2} with changes {a:null, c:3} becomes {b:2,
// c:3}, so a null is not stored in `target` by this function.
void ApplyChanges(Properties& target, const Properties& changes) {
    for (const auto& [key, value] : changes) {
        if (value.IsNull()) {
            target.erase(key);
        } else {
            target.insert_or_assign(key, value);
        }
    }
}

// Accepts the same types as GetValue does with `propertyOnly`, with the same demands for finite
// floats and the same string limit. Keep the two in step, or one end will send properties that the
// other refuses.
bool ValidPropertyValue(const Value& v) {
    switch (v.type()) {
        case ValueType::Null:
        case ValueType::Int:
        case ValueType::Bool: return true;
        case ValueType::Float: return std::isfinite(v.AsFloat());
        case ValueType::String: return v.AsString().size() <= kMaxStringValue;
        default: return false;
    }
}

// Packs a rotation into 32 bits by dropping the component with the largest magnitude, since a unit
// length lets UnpackQuat work it out again. The top two bits hold its index in x, y, z, w order,
// and the other three follow in that order with ten bits apiece, at shifts 20, 10 and 0.
std::uint32_t PackQuat(const glm::quat& in) {
    glm::quat q = glm::normalize(in);
    float c[4] = {q.x, q.y, q.z, q.w};
    int largest = 0;
    for (int i = 1; i < 4; ++i) {
        if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
    }
    // q and -q are the same rotation, so the signs are flipped when the dropped component is
    // negative. UnpackQuat can then take the positive root without a sign bit being sent.
    const float sign = c[largest] < 0.f ? -1.f : 1.f;
    std::uint32_t packed = static_cast<std::uint32_t>(largest) << 30;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        // The three smaller components lie in [-1/sqrt2, 1/sqrt2].
        const float v = std::clamp(c[i] * sign * 0.70710678f * 2.f, -1.f, 1.f);  // scale to [-1, 1]
        // Maps -1 to 0 and 1 to 1023. Zero lands on 511.5 and rounds to 512, so it has no exact
        // code: the identity packs as index 3 with three times 512, and its x, y and z come back
        // as about 0.0007.
        const auto quant = static_cast<std::uint32_t>(std::lround((v * 0.5f + 0.5f) * 1023.f));
        packed |= (quant & 1023u) << shift;
        shift -= 10;
    }
    return packed;
}

// Reverses PackQuat, and the loop has to skip the same index and step the shift in the same way.
// Any 32-bit input gives a unit rotation, which is why the transform decoder checks only that the
// four bytes are there.
glm::quat UnpackQuat(std::uint32_t packed) {
    const int largest = static_cast<int>(packed >> 30);
    float c[4];
    float sum = 0.f;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        const float v = (static_cast<float>((packed >> shift) & 1023u) / 1023.f - 0.5f) * 2.f;
        c[i] = v / (0.70710678f * 2.f);
        sum += c[i] * c[i];
        shift -= 10;
    }
    // Input that PackQuat would not produce can make the sum exceed 1: three components at full
    // scale give 0.5 + 0.5 + 0.5 = 1.5. Without the max the root would be NaN and spread through
    // the normalize below.
    c[largest] = std::sqrt(std::max(0.f, 1.f - sum));
    // The glm constructor takes w first, while `c` is in x, y, z, w order.
    return glm::normalize(glm::quat(c[3], c[0], c[1], c[2]));
}

namespace {

// ---- encoding -------------------------------------------------------------------------------

void Put(Writer& w, std::uint8_t v) { w.U8(v); }
// The generated Encode functions call Put with a field of any type and let overload resolution
// choose the layout. Changing the declared type of a message field therefore changes its bytes as
// well.
void Put(Writer& w, std::uint16_t v) { w.U16(v); }
void Put(Writer& w, std::uint32_t v) { w.U32(v); }
void Put(Writer& w, std::int32_t v) { w.I32(v); }
void Put(Writer& w, bool v) { w.U8(v ? 1 : 0); }
void Put(Writer& w, const std::string& v) { w.Str(v); }
void Put(Writer& w, const glm::vec3& v) {
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
}
// Sends 16 bytes at full precision, w first, as GetFullQuat reads them. It has its own name so
// that the choice between this and the 4-byte PackQuat form is visible at the call.
void PutFullQuat(Writer& w, const glm::quat& q) {
    w.F32(q.w);
    w.F32(q.x);
    w.F32(q.y);
    w.F32(q.z);
}

// One tag byte, then a payload whose layout depends on the tag; null is the tag alone. The tag is
// the numeric value of the enumerator, so renumbering ValueType changes the wire format.
void Put(Writer& w, const Value& v) {
    w.U8(static_cast<std::uint8_t>(v.type()));
    switch (v.type()) {
        case ValueType::Null: break;
        case ValueType::Int: w.I32(v.AsInt()); break;
        case ValueType::Bool: w.U8(v.AsBool() ? 1 : 0); break;
        case ValueType::Float: w.F32(v.AsFloat()); break;
        case ValueType::String: w.Str(v.AsString()); break;
        case ValueType::Vec3: Put(w, v.AsVec3()); break;
        case ValueType::Quat: PutFullQuat(w, v.AsQuat()); break;
        case ValueType::IntArray:
            w.U16(static_cast<std::uint16_t>(v.AsIntArray().size()));
            for (auto i : v.AsIntArray()) w.I32(i);
            break;
    }
}
// A 16-bit count, then key and value pairs. The other lists below use the same count, and Put does
// not test it against the limits that GetCount applies on the other side, so callers have to stay
// within them.
void Put(Writer& w, const Properties& p) {
    w.U16(static_cast<std::uint16_t>(p.size()));
    for (const auto& [k, v] : p) {
        w.Str(k);
        Put(w, v);
    }
}
void Put(Writer& w, const ValueList& list) {
    w.U16(static_cast<std::uint16_t>(list.size()));
    for (const auto& v : list) Put(w, v);
}
void Put(Writer& w, const StringList& list) {
    w.U16(static_cast<std::uint16_t>(list.size()));
    for (const auto& s : list) w.Str(s);
}
void Put(Writer& w, const RoomOptions& o) {
    w.U8(o.maxPlayers);
    // Bit order must match the decoder, which refuses anything above 31. A room that is open,
    // visible and echoes properties gives 1 + 2 + 8 = 11.
    w.U8(static_cast<std::uint8_t>((o.isOpen ? 1 : 0) | (o.isVisible ? 2 : 0) | (o.publishUserId ? 4 : 0) |
                                   (o.echoProperties ? 8 : 0) | (o.keepObjectsOfLeaver ? 16 : 0)));
    w.I32(o.playerTtlMs);
    w.I32(o.emptyRoomTtlMs);
    Put(w, o.initialProperties);
    Put(w, o.lobbyProperties);
}
void Put(Writer& w, const RoomInfo& r) {
    w.Str(r.name);
    w.U8(static_cast<std::uint8_t>((r.isOpen ? 1 : 0) | (r.isVisible ? 2 : 0) | (r.removed ? 4 : 0)));
    w.U8(r.playerCount);
    w.U8(r.maxPlayers);
    Put(w, r.properties);
}
void Put(Writer& w, const RoomInfos& rooms) {
    w.U16(static_cast<std::uint16_t>(rooms.size()));
    for (const auto& r : rooms) Put(w, r);
}
void Put(Writer& w, const PlayerInfo& p) {
    w.I32(p.actor);
    w.Str(p.nickname);
    w.Str(p.userId);
    w.U8(p.active ? 1 : 0);
    Put(w, p.properties);
}
void Put(Writer& w, const PlayerInfos& players) {
    w.U16(static_cast<std::uint16_t>(players.size()));
    for (const auto& p : players) Put(w, p);
}
// WireSize(ObjectInfo) adds up this layout by hand, so a field added here has to be added there
// and in the matching Get too.
void Put(Writer& w, const ObjectInfo& o) {
    w.I32(o.viewId);
    w.I32(o.owner);
    w.I32(o.creator);
    w.Str(o.templateName);
    Put(w, o.position);
    PutFullQuat(w, o.rotation);
    Put(w, o.data);
    w.U8(o.destroyed ? 1 : 0);
}
void Put(Writer& w, const ObjectInfos& objects) {
    w.U16(static_cast<std::uint16_t>(objects.size()));
    for (const auto& o : objects) Put(w, o);
}
// An entry takes 4 + 1 + 12 + 4 = 21 bytes, and 16 more when the child flag is set. The flag byte
// goes ahead of the optional part because the decoder needs it to know whether the child follows.
void Put(Writer& w, const TransformEntries& entries) {
    w.U16(static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) {
        w.I32(e.viewId);
        w.U8(e.flags);
        Put(w, e.position);
        w.U32(PackQuat(e.rotation));
        if (e.flags & kTransformHasChild) {
            Put(w, e.childPosition);
            w.U32(PackQuat(e.childRotation));
        }
    }
}

// ---- decoding -------------------------------------------------------------------------------

// Each Get checks one field; `why` receives the reason when it fails.
using Why = std::string;

// Reads a raw integer through the given Reader method and compares it as long long, which holds
// both signed and unsigned 32-bit values, so one pair of bounds serves all widths. `v` is written
// only on success. An actor of 0 gives "value 0 outside [1, 2147483647]".
template <class Int, class Raw>
bool GetInt(Reader& r, Int& v, long long lo, long long hi, Why& why, bool (Reader::*read)(Raw&)) {
    Raw raw{};
    if (!(r.*read)(raw)) {
        why = "truncated";
        return false;
    }
    if (static_cast<long long>(raw) < lo || static_cast<long long>(raw) > hi) {
        why = "value " + std::to_string(static_cast<long long>(raw)) + " outside [" + std::to_string(lo) + ", " +
              std::to_string(hi) + "]";
        return false;
    }
    v = static_cast<Int>(raw);
    return true;
}
bool Get(Reader& r, std::uint8_t& v, long long lo, long long hi, Why& why) { return GetInt(r, v, lo, hi, why, &Reader::U8); }
bool Get(Reader& r, std::uint16_t& v, long long lo, long long hi, Why& why) { return GetInt(r, v, lo, hi, why, &Reader::U16); }
bool Get(Reader& r, std::uint32_t& v, long long lo, long long hi, Why& why) { return GetInt(r, v, lo, hi, why, &Reader::U32); }
bool Get(Reader& r, std::int32_t& v, long long lo, long long hi, Why& why) { return GetInt(r, v, lo, hi, why, &Reader::I32); }
// The two bounds are ignored and exist so that the decode macro can call all field types alike.
// The composite types below take unused bounds for the same reason.
bool Get(Reader& r, bool& v, long long, long long, Why& why) {
    std::uint8_t b = 0;
    // The comma form used from here on stores the reason in `why` and then returns false.
    if (!r.U8(b)) return why = "truncated", false;
    if (b > 1) return why = "bool " + std::to_string(b) + " is neither 0 nor 1", false;
    v = b == 1;
    return true;
}
// `lo` counts bytes, not characters. The upper limit is handed to the reader, so an overlong
// string fails while it is being read rather than afterwards.
bool Get(Reader& r, std::string& v, long long lo, long long hi, Why& why) {
    if (!r.Str(v, static_cast<std::size_t>(hi))) return why = "string truncated or longer than " + std::to_string(hi), false;
    if (static_cast<long long>(v.size()) < lo) return why = "string shorter than " + std::to_string(lo), false;
    // Text goes on to every client's screen, log and JSON event log: only well-formed UTF-8.
    if (!IsValidUtf8(v)) return why = "string is not valid UTF-8", false;
    return true;
}
bool GetFloat(Reader& r, float& v, Why& why) {
    if (!r.F32(v)) return why = "truncated", false;
    // Later range tests depend on this: a NaN compares false with everything and would slip past a
    // check such as fabs(x) > limit.
    if (!std::isfinite(v)) return why = "float not finite", false;
    return true;
}
// The limit applies per axis. The default lies just under the largest float, so plain Vec3 values
// are in practice checked for being finite, while positions of objects and transforms pass
// kMaxCoordinate.
bool GetVec3(Reader& r, glm::vec3& v, Why& why, float limit = 3.0e38f) {
    if (!GetFloat(r, v.x, why) || !GetFloat(r, v.y, why) || !GetFloat(r, v.z, why)) return false;
    if (std::fabs(v.x) > limit || std::fabs(v.y) > limit || std::fabs(v.z) > limit) {
        return why = "coordinate outside the world", false;
    }
    return true;
}
bool GetFullQuat(Reader& r, glm::quat& q, Why& why) {
    if (!GetFloat(r, q.w, why) || !GetFloat(r, q.x, why) || !GetFloat(r, q.y, why) || !GetFloat(r, q.z, why)) return false;
    const float len = glm::length(q);
    // The tolerance lets rounding and slight drift through, and the normalize below removes them.
    // A zero quaternion has no direction to normalize and is refused here, as is one of length 2.
    if (len < 0.5f || len > 1.5f) return why = "rotation is not a unit quaternion", false;
    q = glm::normalize(q);
    return true;
}
// Runs before the list is sized, so a count from the wire cannot cause an allocation larger than
// `hi` allows.
bool GetCount(Reader& r, std::uint16_t& n, long long lo, long long hi, Why& why) {
    if (!r.U16(n)) return why = "truncated", false;
    if (n > hi) return why = "count " + std::to_string(n) + " above " + std::to_string(hi), false;
    if (n < lo) return why = "count " + std::to_string(n) + " below " + std::to_string(lo), false;
    return true;
}

// Reads one tagged value as Put wrote it. `propertyOnly` limits it to the simple types up to
// String; argument lists and object data pass false and may carry vectors, quaternions and arrays
// too.
bool GetValue(Reader& r, Value& v, bool propertyOnly, Why& why) {
    std::uint8_t tag = 0;
    if (!r.U8(tag)) return why = "truncated", false;
    if (tag >= kValueTypeCount) return why = "unknown value type " + std::to_string(tag), false;
    const auto type = static_cast<ValueType>(tag);
    // Depends on enumerator order: the types barred from properties have to be numbered after
    // String. The tag was tested against kValueTypeCount above, so the cast gives a number in
    // range.
    if (propertyOnly && type > ValueType::String) {
        return why = std::string("value type ") + ValueTypeName(type) + " not allowed in properties", false;
    }
    switch (type) {
        case ValueType::Null: v = Value(); return true;
        case ValueType::Int: {
            std::int32_t i = 0;
            if (!r.I32(i)) return why = "truncated", false;
            v = Value(i);
            return true;
        }
        case ValueType::Bool: {
            bool b = false;
            if (!Get(r, b, 0, 1, why)) return false;
            v = Value(b);
            return true;
        }
        case ValueType::Float: {
            float f = 0;
            if (!GetFloat(r, f, why)) return false;
            v = Value(f);
            return true;
        }
        case ValueType::String: {
            std::string s;
            if (!Get(r, s, 0, kMaxStringValue, why)) return false;
            v = Value(std::move(s));
            return true;
        }
        case ValueType::Vec3: {
            glm::vec3 p;
            if (!GetVec3(r, p, why)) return false;
            v = Value(p);
            return true;
        }
        case ValueType::Quat: {
            glm::quat q;
            if (!GetFullQuat(r, q, why)) return false;
            v = Value(q);
            return true;
        }
        case ValueType::IntArray: {
            std::uint16_t n = 0;
            if (!GetCount(r, n, 0, kMaxIntArray, why)) return false;
            std::vector<std::int32_t> a(n);
            for (auto& i : a) {
                if (!r.I32(i)) return why = "truncated", false;
            }
            v = Value(std::move(a));
            return true;
        }
    }
    // A value type added to the enum needs a case above; otherwise it ends up here and fails
    // without a reason in `why`.
    return false;
}
// Replaces the content of `p`. After a failure the map may hold the entries read so far, so it
// must not be used then.
bool Get(Reader& r, Properties& p, long long lo, long long hi, Why& why) {
    std::uint16_t n = 0;
    if (!GetCount(r, n, lo, hi, why)) return false;
    p.clear();
    for (std::uint16_t i = 0; i < n; ++i) {
        std::string key;
        if (!Get(r, key, 1, kMaxKeyLength, why)) return why = "key: " + why, false;
        Value v;
        if (!GetValue(r, v, true, why)) return why = "\"" + key + "\": " + why, false;
        // emplace keeps the first entry and reports a repeat, so a key may appear once only. The
        // text leaves the key out because it may already have been moved from.
        if (!p.emplace(std::move(key), std::move(v)).second) return why = "duplicate key", false;
    }
    return true;
}
bool Get(Reader& r, ValueList& list, long long lo, long long hi, Why& why) {
    std::uint16_t n = 0;
    if (!GetCount(r, n, lo, hi, why)) return false;
    list.resize(n);
    for (std::uint16_t i = 0; i < n; ++i) {
        // The index is put in front of the inner reason, giving for example "[2]: truncated".
        if (!GetValue(r, list[i], false, why)) return why = "[" + std::to_string(i) + "]: " + why, false;
    }
    return true;
}
// The bounds count the entries; the entries themselves must be 1 to kMaxKeyLength bytes long, the
// same rule as for property keys.
bool Get(Reader& r, StringList& list, long long lo, long long hi, Why& why) {
    std::uint16_t n = 0;
    if (!GetCount(r, n, lo, hi, why)) return false;
    list.resize(n);
    for (auto& s : list) {
        if (!Get(r, s, 1, kMaxKeyLength, why)) return false;
    }
    return true;
}
bool Get(Reader& r, RoomOptions& o, long long, long long, Why& why) {
    std::uint8_t flags = 0;
    if (!Get(r, o.maxPlayers, 0, kMaxPlayersPerRoom, why)) return why = "maxPlayers: " + why, false;
    // 31 is the sum of the five bits that Put writes, so a byte with a higher bit set is refused
    // instead of being ignored. A new option needs a new bit in Put and a larger bound here.
    if (!Get(r, flags, 0, 31, why)) return why = "flags: " + why, false;
    o.isOpen = flags & 1;
    o.isVisible = flags & 2;
    o.publishUserId = flags & 4;
    o.echoProperties = flags & 8;
    o.keepObjectsOfLeaver = flags & 16;
    // The bounds are in milliseconds: up to 24 hours here, with -1 allowed as the one negative
    // value, and up to one hour for the empty room below.
    if (!Get(r, o.playerTtlMs, -1, 86400000, why)) return why = "playerTtlMs: " + why, false;
    if (!Get(r, o.emptyRoomTtlMs, 0, 3600000, why)) return why = "emptyRoomTtlMs: " + why, false;
    if (!Get(r, o.initialProperties, 0, 64, why)) return why = "initialProperties: " + why, false;
    if (!Get(r, o.lobbyProperties, 0, 16, why)) return why = "lobbyProperties: " + why, false;
    return true;
}
bool Get(Reader& r, RoomInfo& info, Why& why) {
    std::uint8_t flags = 0;
    if (!Get(r, info.name, 1, kMaxRoomName, why)) return why = "name: " + why, false;
    if (!Get(r, flags, 0, 7, why)) return why = "flags: " + why, false;
    info.isOpen = flags & 1;
    info.isVisible = flags & 2;
    info.removed = flags & 4;
    if (!Get(r, info.playerCount, 0, kMaxPlayersPerRoom, why)) return why = "playerCount: " + why, false;
    if (!Get(r, info.maxPlayers, 0, kMaxPlayersPerRoom, why)) return why = "maxPlayers: " + why, false;
    if (!Get(r, info.properties, 0, 16, why)) return why = "properties: " + why, false;
    return true;
}
bool Get(Reader& r, RoomInfos& rooms, long long lo, long long hi, Why& why) {
    std::uint16_t n = 0;
    if (!GetCount(r, n, lo, hi, why)) return false;
    rooms.resize(n);
    for (std::uint16_t i = 0; i < n; ++i) {
        // Inner reasons already begin with the field name, so the pieces join into a path such as
        // "[2].name: string shorter than 1". Decode puts the message and field name in front of
        // that.
        if (!Get(r, rooms[i], why)) return why = "[" + std::to_string(i) + "]." + why, false;
    }
    return true;
}
bool Get(Reader& r, PlayerInfo& p, long long, long long, Why& why) {
    if (!Get(r, p.actor, 1, 0x7FFFFFFF, why)) return why = "actor: " + why, false;
    if (!Get(r, p.nickname, 0, 32, why)) return why = "nickname: " + why, false;
    if (!Get(r, p.userId, 0, 64, why)) return why = "userId: " + why, false;
    if (!Get(r, p.active, 0, 1, why)) return why = "active: " + why, false;
    if (!Get(r, p.properties, 0, 64, why)) return why = "properties: " + why, false;
    return true;
}
bool Get(Reader& r, PlayerInfos& players, long long lo, long long hi, Why& why) {
    std::uint16_t n = 0;
    if (!GetCount(r, n, lo, hi, why)) return false;
    players.resize(n);
    for (std::uint16_t i = 0; i < n; ++i) {
        if (!Get(r, players[i], 0, 0, why)) return why = "[" + std::to_string(i) + "]." + why, false;
    }
    return true;
}
bool Get(Reader& r, ObjectInfo& o, long long, long long, Why& why) {
    // A view id starts at 1, whereas owner and creator may be 0.
    if (!Get(r, o.viewId, 1, 0x7FFFFFFF, why)) return why = "viewId: " + why, false;
    if (!Get(r, o.owner, 0, 0x7FFFFFFF, why)) return why = "owner: " + why, false;
    if (!Get(r, o.creator, 0, 0x7FFFFFFF, why)) return why = "creator: " + why, false;
    if (!Get(r, o.templateName, 0, 128, why)) return why = "templateName: " + why, false;
    if (!GetVec3(r, o.position, why, kMaxCoordinate)) return why = "position: " + why, false;
    if (!GetFullQuat(r, o.rotation, why)) return why = "rotation: " + why, false;
    if (!Get(r, o.data, 0, 8, why)) return why = "data: " + why, false;
    if (!Get(r, o.destroyed, 0, 1, why)) return why = "destroyed: " + why, false;
    return true;
}
bool Get(Reader& r, ObjectInfos& objects, long long lo, long long hi, Why& why) {
    std::uint16_t n = 0;
    if (!GetCount(r, n, lo, hi, why)) return false;
    objects.resize(n);
    for (std::uint16_t i = 0; i < n; ++i) {
        if (!Get(r, objects[i], 0, 0, why)) return why = "[" + std::to_string(i) + "]." + why, false;
    }
    return true;
}
// Follows the Put layout entry by entry. Both positions are held to kMaxCoordinate, and the child
// fields are read only if the flag byte announces them.
bool Get(Reader& r, TransformEntries& entries, long long lo, long long hi, Why& why) {
    std::uint16_t n = 0;
    if (!GetCount(r, n, lo, hi, why)) return false;
    entries.resize(n);
    for (std::uint16_t i = 0; i < n; ++i) {
        auto& e = entries[i];
        std::uint32_t rot = 0;
        const std::string at = "[" + std::to_string(i) + "].";
        if (!Get(r, e.viewId, 1, 0x7FFFFFFF, why)) return why = at + "viewId: " + why, false;
        if (!Get(r, e.flags, 0, kTransformHasChild, why)) return why = at + "flags: " + why, false;
        if (!GetVec3(r, e.position, why, kMaxCoordinate)) return why = at + "position: " + why, false;
        if (!r.U32(rot)) return why = at + "rotation: truncated", false;
        e.rotation = UnpackQuat(rot);
        if (e.flags & kTransformHasChild) {
            if (!GetVec3(r, e.childPosition, why, kMaxCoordinate)) return why = at + "childPosition: " + why, false;
            if (!r.U32(rot)) return why = at + "childRotation: truncated", false;
            e.childRotation = UnpackQuat(rot);
        }
    }
    return true;
}

// ---- sizes -----------------------------------------------------------------------------------

std::size_t SizeOf(const Value& v) {
    // Must agree byte for byte with Put for Value, because SplitSnapshot plans with these numbers
    // instead of encoding. The leading 1 is the tag; the string "abc" takes 1 + 2 + 3 = 6 bytes.
    switch (v.type()) {
        case ValueType::Null: return 1;
        case ValueType::Int:
        case ValueType::Float: return 1 + 4;
        case ValueType::Bool: return 1 + 1;
        case ValueType::String: return 1 + 2 + v.AsString().size();
        case ValueType::Vec3: return 1 + 12;
        case ValueType::Quat: return 1 + 16;
        case ValueType::IntArray: return 1 + 2 + 4 * v.AsIntArray().size();
    }
    return 1;
}
std::size_t SizeOf(const ValueList& list) {
    std::size_t n = 2;
    for (const auto& v : list) n += SizeOf(v);
    return n;
}

// ---- the generated parts --------------------------------------------------------------------

std::uint32_t Fnv(std::uint32_t h, std::string_view s) {
    // One FNV-1a run, xor before multiply, with unsigned overflow wrapping as intended. Reading
    // the bytes as unsigned char gives the same hash whether plain char is signed or not. `h` is
    // the result of the previous call, so calls can be chained.
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h ^ 0xFFu;  // separator, so "ab"+"c" differs from "a"+"bc"
}

}  // namespace

// The 2 in front is the entry count, and the 2 inside the loop is the length of the key. {"hp": 5}
// takes 2 + (2 + 2) + 5 = 11 bytes.
std::size_t WireSize(const Properties& p) {
    std::size_t n = 2;
    for (const auto& [k, v] : p) n += 2 + k.size() + SizeOf(v);
    return n;
}
std::size_t WireSize(const PlayerInfo& p) {
    return 4 + 2 + p.nickname.size() + 2 + p.userId.size() + 1 + WireSize(p.properties);
}
// Adds the fields in the order Put writes them. An object with an empty template name and no data
// takes 45 bytes.
std::size_t WireSize(const ObjectInfo& o) { return 4 + 4 + 4 + 2 + o.templateName.size() + 12 + 16 + SizeOf(o.data) + 1; }

// Fills messages greedily, properties first, then players, then objects, so one part may hold the
// end of one list and the start of the next. Full parts go to `out.parts`, and the last one
// travels inside `joined` if it fits there. A single item larger than `limit` is not cut; it gets
// a part of its own that exceeds the limit.
SnapshotMessages SplitSnapshot(MsgRoomJoined whole, std::size_t limit) {
    SnapshotMessages out;
    out.joined = std::move(whole);
    MsgRoomJoined& joined = out.joined;
    Properties properties = std::move(joined.properties);
    PlayerInfos players = std::move(joined.players);
    ObjectInfos objects = std::move(joined.objects);
    joined.properties.clear();
    joined.players.clear();
    joined.objects.clear();
    // Both messages carry three counts; the header is what RoomJoined has besides its lists.
    constexpr std::size_t kEmptyPart = 1 + 2 + 2 + 2;
    // Measured by encoding the message with its lists emptied; the 6 taken off are the three
    // 16-bit counts. This has to happen after the lists were moved out and cleared, or their bytes
    // would count as header.
    const std::size_t header = Encode(joined).size() - 6;
    MsgRoomSnapshot part;
    std::size_t bytes = kEmptyPart;
    const auto empty = [&] { return part.properties.empty() && part.players.empty() && part.objects.empty(); };
    // Closes the current part if the next item would not fit; adding the item is left to the
    // caller. With a limit of 1000, 990 bytes used and an item of 20, the part is pushed and
    // counting restarts at 7. An empty part is not closed, so no empty messages arise and an
    // oversized item still finds a place.
    const auto fits = [&](std::size_t size, std::size_t count, std::size_t most) {
        if (empty() || (bytes + size <= limit && count < most)) return;
        out.parts.push_back(std::move(part));
        // A moved-from part has unspecified content, so it is reset before it is filled again.
        part = {};
        bytes = kEmptyPart;
    };
    for (auto& [key, value] : properties) {
        // The size is taken before the value is moved into the part. The key is copied because map
        // keys are const and cannot be moved out.
        const std::size_t size = 2 + key.size() + SizeOf(value);
        fits(size, part.properties.size(), 128);
        part.properties.emplace(key, std::move(value));
        bytes += size;
    }
    for (auto& p : players) {
        const std::size_t size = WireSize(p);
        fits(size, part.players.size(), kMaxPlayersPerRoom);
        part.players.push_back(std::move(p));
        bytes += size;
    }
    for (auto& o : objects) {
        const std::size_t size = WireSize(o);
        fits(size, part.objects.size(), kMaxObjectsPerRoom);
        part.objects.push_back(std::move(o));
        bytes += size;
    }
    // The rest rides with the header when there is room for it, else it is a part of its own.
    if (header + bytes - 1 > limit && !empty()) {
        // The 1 subtracted in the test above is the id byte, which is counted in both `header` and
        // `bytes`. With a header of 40 and a limit of 1000, 960 bytes give 999 and stay with the
        // header, while 962 give 1001 and become a part.
        out.parts.push_back(std::move(part));
        part = {};
    }
    joined.properties = std::move(part.properties);
    joined.players = std::move(part.players);
    joined.objects = std::move(part.objects);
    // Tells the receiver how many separate parts belong to this message; 0 means that everything
    // is in the message itself.
    joined.parts = static_cast<std::uint16_t>(out.parts.size());
    return out;
}

// The bounds are dropped here, since encoding does not check them. Fields are written in the order
// of the message list, so reordering them there changes the wire format.
#define MIMICRY_NET_FIELD_ENCODE(type, name, lo, hi) Put(w, m.name);
// The id is the first byte, which Decode reads to choose its case. The (void)m keeps messages
// without fields from raising an unused-parameter warning.
#define MIMICRY_NET_ENCODE_DEF(mname, id, dir, stage, channel, fields) \
    void Encode(const Msg##mname& m, Bytes& out) {                     \
        (void)m;                                                        \
        Writer w(out);                                                  \
        w.U8(id);                                                       \
        fields                                                          \
    }
MIMICRY_NET_MESSAGES(MIMICRY_NET_ENCODE_DEF, MIMICRY_NET_FIELD_ENCODE)
#undef MIMICRY_NET_ENCODE_DEF
#undef MIMICRY_NET_FIELD_ENCODE

DecodeResult Decode(std::span<const std::uint8_t> data) {
    // On failure `error` is filled and `message` stays as it was constructed; on success it is the
    // other way round. Stage, direction and channel are not examined here: callers can get them
    // from the functions at the end and compare.
    DecodeResult result;
    Reader r(data);
    std::uint8_t id = 0;
    if (data.size() > kMaxMessageBytes) {
        result.error = "message of " + std::to_string(data.size()) + " bytes above the limit";
        return result;
    }
    if (!r.U8(id)) {
        result.error = "empty message";
        return result;
    }
    Why why;
// Expands inside a case and uses its local `m` along with `r` and `why`. The first bad field ends
// the decode, with an error made of message name, field name and inner reason.
#define MIMICRY_NET_FIELD_DECODE(type, name, lo, hi)                       \
    if (!Get(r, m.name, (long long)(lo), (long long)(hi), why)) {          \
        result.error = std::string(m.kName) + "." #name ": " + why;        \
        return result;                                                     \
    }
// A message has to use up its bytes exactly, so a sender with extra trailing fields is refused.
// `m` is moved into the result only after all checks, which keeps half-read messages from getting
// out.
#define MIMICRY_NET_DECODE_CASE(mname, mid, dir, stage, channel, fields)                    \
    case mid: {                                                                             \
        Msg##mname m;                                                                       \
        fields if (r.Remaining() != 0) {                                                    \
            result.error = std::string(#mname) + ": " + std::to_string(r.Remaining()) +     \
                           " bytes left over";                                              \
            return result;                                                                  \
        }                                                                                   \
        result.message = std::move(m);                                                      \
        return result;                                                                      \
    }
    switch (id) {
        MIMICRY_NET_MESSAGES(MIMICRY_NET_DECODE_CASE, MIMICRY_NET_FIELD_DECODE)
        default: result.error = "unknown message id " + std::to_string(id); return result;
    }
#undef MIMICRY_NET_DECODE_CASE
#undef MIMICRY_NET_FIELD_DECODE
}

// Gives a number that two builds can compare to see whether their message lists agree. It is
// computed once, on the first call. Names, types, ids and bounds of the list enter it, but what
// Put and Get do inside a composite type does not.
std::uint32_t ProtocolHash() {
    static const std::uint32_t hash = [] {
        // Bump the codec version whenever a composite type's layout above changes.
        std::uint32_t h = Fnv(2166136261u, "codec 1");
// Type and field name enter as text but the bounds as computed numbers, so changing the value of a
// constant used as a bound changes the hash even though the list reads the same.
#define MIMICRY_NET_FIELD_HASH(type, name, lo, hi) \
    h = Fnv(h, #type " " #name);                     \
    h = Fnv(h, std::to_string((long long)(lo)) + ".." + std::to_string((long long)(hi)));
#define MIMICRY_NET_MSG_HASH(mname, id, dir, stage, channel, fields) \
    h = Fnv(h, #mname " " #id " " #dir " " #stage " " #channel);     \
    fields
        MIMICRY_NET_MESSAGES(MIMICRY_NET_MSG_HASH, MIMICRY_NET_FIELD_HASH)
#undef MIMICRY_NET_MSG_HASH
#undef MIMICRY_NET_FIELD_HASH
        return h;
    }();
    return hash;
}

// Returns nullptr for an id that is not in the list, so test the result before printing it. Other
// results are string literals and need no freeing.
const char* MessageName(std::uint8_t id) {
    switch (id) {
#define MIMICRY_NET_NAME_CASE(mname, mid, dir, stage, channel, fields) \
    case mid: return #mname;
        // The name cases ignore the fields, so the field macro is left empty.
        MIMICRY_NET_MESSAGES(MIMICRY_NET_NAME_CASE, )
#undef MIMICRY_NET_NAME_CASE
        default: return nullptr;
    }
}

// std::monostate is the variant without a message, for instance after a failed Decode. It has no
// kChannel member, so if constexpr is needed to keep that branch from being compiled for it, and
// Reliable is returned instead.
Channel MessageChannel(const AnyMessage& m) {
    return std::visit([](const auto& msg) {
        if constexpr (std::is_same_v<std::decay_t<decltype(msg)>, std::monostate>) {
            return Channel::Reliable;
        } else {
            return std::decay_t<decltype(msg)>::kChannel;
        }
    }, m);
}

// Works like MessageChannel; a variant without a message reports Stage::Any, so a stage check by
// the caller does not tell it apart from a real message with that stage.
Stage MessageStage(const AnyMessage& m) {
    return std::visit([](const auto& msg) {
        if constexpr (std::is_same_v<std::decay_t<decltype(msg)>, std::monostate>) {
            return Stage::Any;
        } else {
            return std::decay_t<decltype(msg)>::kStage;
        }
    }, m);
}

// Here the variant without a message counts as ToClient, so test for std::monostate first where
// the difference matters.
Direction MessageDirection(const AnyMessage& m) {
    return std::visit([](const auto& msg) {
        if constexpr (std::is_same_v<std::decay_t<decltype(msg)>, std::monostate>) {
            return Direction::ToClient;
        } else {
            return std::decay_t<decltype(msg)>::kDirection;
        }
    }, m);
}

}  // namespace mimicry::net
