// Field descriptors for members that `Field(name, &T::member)` cannot name: nested members
// (material colour) and enums written as words in scene files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/scene.h"

namespace mimicry::engine_detail {

// A field reached through `get(component) -> M&`.
template <class C, class M, class Get>
FieldDescriptor NestedField(std::string name, Get get) {
    FieldDescriptor d;
    d.name = std::move(name);
    d.isReference = IsReferenceField<M>;
    d.apply = [get](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        return FieldReader<M>::Read(j, get(static_cast<C&>(c)), ctx);
    };
    d.copy = [get](Component& to, const Component& from) {
        get(static_cast<C&>(to)) = get(const_cast<C&>(static_cast<const C&>(from)));
    };
    return d;
}

// An enum field written as a word ("sphere") or its number; `parse` maps words.
template <class C, class E, class Get, class Parse>
FieldDescriptor WordField(std::string name, Get get, Parse parse) {
    FieldDescriptor d;
    d.name = std::move(name);
    d.apply = [get, parse](Component& c, const nlohmann::json& j, LoadContext&) {
        E& out = get(static_cast<C&>(c));
        if (j.is_number_integer()) {
            out = static_cast<E>(j.get<int>());
            return true;
        }
        if (!j.is_string()) return false;
        std::optional<E> v = parse(j.get<std::string>());
        if (!v) return false;
        out = *v;
        return true;
    };
    d.copy = [get](Component& to, const Component& from) {
        get(static_cast<C&>(to)) = get(const_cast<C&>(static_cast<const C&>(from)));
    };
    return d;
}

}  // namespace mimicry::engine_detail
