// The whole way in, as the game goes: back-end login over HTTP, the token handed to the game's
// multiplayer client as custom authentication, and the room service letting the player in.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "backend/backend_harness.h"
#include "app/server_roles.h"
#include "backend/token.h"
#include "engine/multiplayer/net_multiplayer.h"
#include "net/memory_transport.h"
#include "net/server.h"
#include "services/authentication.h"

namespace mimicry::test {
namespace {

class LoginToRooms : public ::testing::Test {
  protected:
    // Starts the back-end and a room server that trusts `key` (the back-end's when null).
    void Start(const std::array<unsigned char, 32>* key = nullptr) {
        ASSERT_TRUE(backend_.Start());
        const auto trusted = key != nullptr ? *key : backend_.service().PublicKey();
        net::ServerOptions o;
        o.rpcs = &GameRpcs();
        o.schema = &net::GameSchema();
        o.verifier = MakeTokenVerifier(trusted);
        server_ = std::make_unique<net::RoomServer>(network_.CreateServer(), std::move(o));

        world_.Get<BackendSlot>().Install(backend_.NewClient());
        net::NetMultiplayer::Install(world_, [this] { return network_.Connect(); });
        auth_ = &world_.CreateObject("Singleton").AddComponent<Authentication>();
        // What the lobby does on login: connect with the stored nickname.
        auth_->OnLogin.Subscribe([this] {
            Multiplayer& mp = Multiplayer::Of(world_);
            mp.SetNickName(world_.prefs().GetString("last_player_name"));
            mp.ConnectUsingSettings("0.6");
        });
        auth_->OnAuthenticationError.Subscribe([this](std::string, bool) { failed_ = true; });
    }

    // Steps the room network by hand and the world by frames, the back-end answering meanwhile.
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            now_ += 1.0 / 60;
            network_.Step(now_);
            server_->Update(now_);
            world_.RunFrame(1.f / 60.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    BackendHarness backend_;
    net::MemoryNetwork network_{5};
    std::unique_ptr<net::RoomServer> server_;
    World world_;
    World::Scope scope_{world_};
    Authentication* auth_ = nullptr;
    bool failed_ = false;
    double now_ = 0;
};

TEST_F(LoginToRooms, TheBackEndTokenLetsThePlayerIntoTheRoomService) {
    Start();
    auth_->Connect("Tester");
    ASSERT_TRUE(RunUntil([&] { return Multiplayer::Of(world_).IsConnectedAndReady() || failed_; }));
    EXPECT_FALSE(failed_);
    EXPECT_TRUE(auth_->_connected);
    EXPECT_EQ(Multiplayer::Of(world_).nickName(), "Tester");
}

TEST_F(LoginToRooms, ARoomServiceThatTrustsAnotherKeyRefusesThePlayer) {
    const auto stranger = backend::GenerateSigningKey().publicKey;
    Start(&stranger);
    struct Watch : MultiplayerCallbacks {
        bool refused = false;
        void OnDisconnected(DisconnectCause) override { refused = true; }
    } watch;
    Multiplayer::Of(world_).AddCallbackTarget(&watch);
    auth_->Connect("Tester");
    ASSERT_TRUE(RunUntil([&] { return watch.refused || Multiplayer::Of(world_).IsConnectedAndReady(); }));
    EXPECT_TRUE(watch.refused);
    EXPECT_FALSE(Multiplayer::Of(world_).IsConnected());
    EXPECT_TRUE(auth_->_connected) << "the back-end login itself succeeded";
    Multiplayer::Of(world_).RemoveCallbackTarget(&watch);
}

}  // namespace
}  // namespace mimicry::test
