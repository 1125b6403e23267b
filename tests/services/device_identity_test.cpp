#include "services/device_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backend/backend_harness.h"

namespace mimicry::test {
namespace {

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
        World world(WithPrefs(prefs));
        first = services::DeviceUniqueIdentifier(world);
        EXPECT_EQ(first.size(), 32u);
        EXPECT_EQ(services::DeviceUniqueIdentifier(world), first);
        EXPECT_FALSE(world.prefs().HasKey("DeviceSecret"));
    }
    struct stat st {};
    ASSERT_EQ(::stat((folder.path() / "device_secret").c_str(), &st), 0);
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

}  // namespace
}  // namespace mimicry::test
