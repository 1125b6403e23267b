// Byte-level writer and bounds-checked reader of the wire format (little-endian, fixed width).
//
// The reader never reads past its buffer: every Get returns false once the data runs out or a
// check fails, and the caller names the field in its error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mimicry::net {

using Bytes = std::vector<std::uint8_t>;

class Writer {
public:
    explicit Writer(Bytes& out) : out_(out) {}
    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) { Raw(&v, 2); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void I32(std::int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void Str(std::string_view s) {
        U16(static_cast<std::uint16_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    std::size_t size() const { return out_.size(); }

private:
    // Host order is little-endian on every platform we ship (x86-64, arm64).
    void Raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    Bytes& out_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
    bool U8(std::uint8_t& v) { return Raw(&v, 1); }
    bool U16(std::uint16_t& v) { return Raw(&v, 2); }
    bool U32(std::uint32_t& v) { return Raw(&v, 4); }
    bool I32(std::int32_t& v) { return Raw(&v, 4); }
    bool F32(float& v) { return Raw(&v, 4); }
    // A string of at most maxLen bytes.
    bool Str(std::string& s, std::size_t maxLen) {
        std::uint16_t n = 0;
        if (!U16(n) || n > maxLen || n > Remaining()) return false;
        s.assign(reinterpret_cast<const char*>(data_.data() + pos_), n);
        pos_ += n;
        return true;
    }
    std::size_t Remaining() const { return data_.size() - pos_; }
    std::size_t position() const { return pos_; }

private:
    bool Raw(void* p, std::size_t n) {
        if (Remaining() < n) return false;
        std::memcpy(p, data_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace mimicry::net
