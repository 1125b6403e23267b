// Typed values carried by properties and remote procedure calls.
//
// Properties hold Null (a write of Null removes the key), Int, Bool, Float and String. RPC
// arguments may also carry Vec3, Quat and IntArray. Everything is 32-bit on the wire.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace mimicry::net {

enum class ValueType : std::uint8_t { Null = 0, Int = 1, Bool = 2, Float = 3, String = 4, Vec3 = 5, Quat = 6, IntArray = 7 };
inline constexpr std::uint8_t kValueTypeCount = 8;

const char* ValueTypeName(ValueType type);

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::int32_t v) : data_(v) {}
    Value(bool v) : data_(v) {}
    Value(float v) : data_(v) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(const glm::vec3& v) : data_(v) {}
    Value(const glm::quat& v) : data_(v) {}
    Value(std::vector<std::int32_t> v) : data_(std::move(v)) {}

    ValueType type() const { return static_cast<ValueType>(data_.index()); }
    bool IsNull() const { return type() == ValueType::Null; }
    bool IsInt() const { return type() == ValueType::Int; }
    bool IsBool() const { return type() == ValueType::Bool; }
    bool IsFloat() const { return type() == ValueType::Float; }
    bool IsString() const { return type() == ValueType::String; }

    // Typed reads; the fallback is returned when the value holds another type.
    std::int32_t AsInt(std::int32_t fallback = 0) const { return IsInt() ? std::get<std::int32_t>(data_) : fallback; }
    bool AsBool(bool fallback = false) const { return IsBool() ? std::get<bool>(data_) : fallback; }
    float AsFloat(float fallback = 0.f) const { return IsFloat() ? std::get<float>(data_) : fallback; }
    const std::string& AsString() const;
    glm::vec3 AsVec3() const { return type() == ValueType::Vec3 ? std::get<glm::vec3>(data_) : glm::vec3(0.f); }
    glm::quat AsQuat() const {
        return type() == ValueType::Quat ? std::get<glm::quat>(data_) : glm::quat(1.f, 0.f, 0.f, 0.f);
    }
    const std::vector<std::int32_t>& AsIntArray() const;

    bool operator==(const Value& other) const { return data_ == other.data_; }
    std::string ToString() const;  // for logs and test messages

private:
    std::variant<std::monostate, std::int32_t, bool, float, std::string, glm::vec3, glm::quat, std::vector<std::int32_t>>
        data_;
};

// A set of custom properties, or a change set of them (Null values remove keys when applied).
using Properties = std::map<std::string, Value, std::less<>>;
using ValueList = std::vector<Value>;

// Applies a change set: Null removes, anything else replaces.
void ApplyChanges(Properties& target, const Properties& changes);

}  // namespace mimicry::net
