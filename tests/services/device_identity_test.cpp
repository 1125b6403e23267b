/*
 * Checks that a world's device identifier is a 32-character value kept in a device_secret file
 * beside the preferences file, so it outlives the world and differs from folder to folder. Each
 * test builds a World through WithPrefs, asks for the identifier, then looks at the file with
 * stat. The second test plants the file first and compares the identifier with what it planted.
 */
#include "services/device_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "backend/backend_harness.h"

namespace mimicry::test {
namespace {

// Name and seed are the same for every world made here, so two identifiers that differ cannot owe
// it to these options. An empty path gives a world without a preferences file.
WorldOptions WithPrefs(const std::string& file) {
    WorldOptions options;
    options.name = "device";
    options.preferencesFile = file;
    return options;
}

TEST(DeviceIdentity, KeptOwnerOnlyBesideThePreferencesAndStable) {
    TempFolder folder;
    const std::string prefs = (folder.path() / "prefs.json").string();
    std::string first;
    {
        // The inner scope destroys this world before the next one opens the same path, so a match
        // there has to come from disk.
        World world(WithPrefs(prefs));
        first = services::DeviceUniqueIdentifier(world);
        EXPECT_EQ(first.size(), 32u);
        EXPECT_EQ(services::DeviceUniqueIdentifier(world), first);
        EXPECT_FALSE(world.prefs().HasKey("DeviceSecret"));
    }
    struct stat st {};
    ASSERT_EQ(::stat((folder.path() / "device_secret").c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    World again(WithPrefs(prefs));
    EXPECT_EQ(services::DeviceUniqueIdentifier(again), first);

    // Another profile is another device; so is a world of the same seed without a file.
    TempFolder other;
    World second(WithPrefs((other.path() / "prefs.json").string()));
    EXPECT_NE(services::DeviceUniqueIdentifier(second), first);
    World memoryA(WithPrefs("")), memoryB(WithPrefs(""));
    EXPECT_NE(services::DeviceUniqueIdentifier(memoryA), services::DeviceUniqueIdentifier(memoryB));
    EXPECT_EQ(services::DeviceUniqueIdentifier(memoryA), services::DeviceUniqueIdentifier(memoryA));
}

// A file someone else could read is taken back to owner-only and kept (it is still ours); a
// damaged one is replaced by a new identity, stored the same way.
TEST(DeviceIdentity, RepairsAReadableFileAndReplacesADamagedOne) {
    // Hexadecimal and exactly 32 long, so it passes as a stored identifier.
    const std::string good(32, 'a');
    struct Case {
        const char* what;
        std::string content;
        mode_t mode;
        bool kept;
    };
    const Case cases[] = {
        {"world-readable", good + "\n", 0644, true},
        {"group-writable", good, 0660, true},
        {"too short", "abc\n", 0600, false},
        {"not hexadecimal", std::string(32, 'z'), 0600, false},
        {"empty", "", 0600, false},
        {"longer than an id", good + good, 0600, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const auto secret = folder.path() / "device_secret";
        {
            // The temporary stream closes at the end of the statement, so the content is on disk
            // before the mode changes and the world reads it.
            std::ofstream(secret) << c.content;
        }
        ::chmod(secret.c_str(), c.mode);
        World world(WithPrefs((folder.path() / "prefs.json").string()));
        const std::string id = services::DeviceUniqueIdentifier(world);
        // One comparison serves both outcomes: a kept file must give back the planted id, a
        // damaged one must not.
        EXPECT_EQ(id == good, c.kept) << c.what;
        EXPECT_EQ(id.size(), 32u) << c.what;
        EXPECT_EQ(services::DeviceUniqueIdentifier(world), id) << c.what << ": stable once repaired";
        struct stat st {};
        EXPECT_EQ(::stat(secret.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    }
}

}  // namespace
}  // namespace mimicry::test
