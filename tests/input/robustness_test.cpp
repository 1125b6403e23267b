// Damaged asset files never crash the reader, and whatever loads from them can be played.
#include <random>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/input.h"

namespace mimicry {
namespace {

TEST(InputRobustness, MutatedAssetsLoadOrFailButNeverCrash) {
    World world;
    std::string original;
    ASSERT_TRUE(world.content().ReadText("input/Tarvik.json", &original));
    LogSinkFn previous = SetProcessLogSink([](LogLevel, std::string_view, std::string_view) {});
    const std::uint64_t seed = 20261222;
    std::mt19937_64 rng(seed);
    const std::string alphabet = "{}[]\",:0123456789.-eE<>/*();=abcxyz \n";
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = original;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
                case 0: text.erase(at, 1 + rng() % 8); break;
                case 1: text[at] = alphabet[rng() % alphabet.size()]; break;
                case 2: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                default: text.resize(at); break;
            }
        }
        auto asset = InputActionAsset::FromJson(text, "mutated");
        if (asset == nullptr) continue;
        ++loaded;
        // Play it: every key of the keyboard and a stick, for a few frames.
        World w;
        World::Scope scope(w);
        InputActionAsset* a = InputSystem::Of(w).AddAsset("test/mutated", std::move(asset));
        a->Enable();
        VirtualInput& v = VirtualInput::Of(w);
        for (const char* key : {"<Keyboard>/w", "<Keyboard>/r", "<Keyboard>/tab", "<Mouse>/leftButton"}) v.Press(key);
        v.SetStick("<Gamepad>/leftStick", {0.7f, -0.7f});
        v.MoveMouse({3, 4});
        w.RunFrame(0.02f);
        v.ReleaseAll();
        w.RunFrame(0.02f);
        a->LoadBindingOverridesFromJson(a->SaveBindingOverridesAsJson());
    }
    SetProcessLogSink(previous);
    // Most single edits inside strings still give a usable asset; the count shows both sides ran.
    EXPECT_GT(loaded, 0) << "seed " << seed;
    EXPECT_LT(loaded, 400) << "seed " << seed;
}

}  // namespace
}  // namespace mimicry
