/*
 * Supplies the id used for device login, creating it when none is stored. With a preference file,
 * the id is read from a file beside it and replaced if malformed; without one, it lives in the
 * world's MemoryIdentity.
 */
#include "services/device_identity.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace mimicry::services {
namespace {

// 32 hex digits encode 16 random bytes, which is 128 bits.
constexpr std::size_t kHexSize = 32;

struct MemoryIdentity {
    std::string id;
};

// Accepts lowercase digits only, matching what sodium_bin2hex writes; an empty string fails on
// length, so "no file" and "damaged file" take the same path.
bool IsOurs(const std::string& id) {
    return id.size() == kHexSize && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string Fresh() {
    if (sodium_init() < 0) std::abort();  // no secure random source: nothing sound to do
    unsigned char raw[kHexSize / 2];
    randombytes_buf(raw, sizeof raw);
    char hex[kHexSize + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    sodium_memzero(raw, sizeof raw);
    return hex;
}

std::string ReadFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    // Ours, so repair rather than refuse: nobody else should read it.
    struct stat st {};
    // Any group or other permission bit triggers the repair: 0644 & 077 is 044, so the mode
    // becomes 0600.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    // Larger than a valid line, so a file with extra text reads as too long and fails IsOurs
    // instead of being cut to 32 characters.
    char buffer[kHexSize + 8];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    std::string text(buffer, n > 0 ? std::size_t(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool WriteFile(const std::filesystem::path& path, const std::string& id) {
    const std::filesystem::path temp = path.string() + ".tmp";
    ::unlink(temp.c_str());
    // O_EXCL demands a new file, hence the unlink before it; the mode applies from creation.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string line = id + "\n";
    // Synced before the rename, so the final name is not given to contents still waiting to reach
    // the disk.
    const bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string DeviceUniqueIdentifier(World& world) {
    const std::string& prefsFile = world.prefs().file();
    if (prefsFile.empty()) {
        MemoryIdentity& memory = world.Get<MemoryIdentity>();
        if (!IsOurs(memory.id)) memory.id = Fresh();
        return memory.id;
    }
    const std::filesystem::path path = std::filesystem::path(prefsFile).parent_path() / "device_secret";
    std::string id = ReadFile(path);
    if (IsOurs(id)) return id;
    // Missing or damaged: a new identity (a new account) rather than none.
    id = Fresh();
    if (!WriteFile(path, id))
        Logger::LogWarning("cannot store the device identity; this login makes a new account");
    return id;
}

}  // namespace mimicry::services
