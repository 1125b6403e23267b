// bin/mimicry: the game. See AppUsage() for the flags.
#include <cstdio>

#include "app/app_options.h"
#include "app/game_app.h"

int main(int argc, char** argv) {
    mimicry::AppOptions options;
    std::string error;
    if (!mimicry::ParseAppOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "mimicry: %s\n%s", error.c_str(), mimicry::AppUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(mimicry::AppUsage(), stdout);
        return 0;
    }
    mimicry::GameApp app(std::move(options));
    return app.Run();
}
