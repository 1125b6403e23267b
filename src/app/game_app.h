// Start-up of bin/mimicry: the local player's world, the first scene and the frame loop.
#pragma once

#include <memory>

#include "app/app_options.h"
#include "platform/engine.h"

namespace mimicry {

class GameApp {
public:
    explicit GameApp(AppOptions options);
    ~GameApp();

    // Runs until the player quits or the options' time is up; the process exit code.
    int Run();

    World& world() { return *world_; }

private:
    int RunHeadless();
    std::string PreferencesFile() const;

    AppOptions options_;
    std::unique_ptr<World> world_;
};

}  // namespace mimicry
