// loginload [--clients N] [--logins-per-client M]
// Starts the back-end on 127.0.0.1 with a fresh data folder, then N clients each run M whole
// logins (device login that creates the account, title data, multiplayer token) as the game does.
// Prints logins per second, the slowest login, and the same for a first-login-only baseline run
// measured in the same process (creating accounts costs a database write each).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend_service.h"
#include "engine/backend/http_backend_client.h"

using namespace mimicry;
using Clock = std::chrono::steady_clock;

namespace {

// Runs one request and pumps until it answers; false on an error answer or after 30 s.
template <class Result, class Call>
bool Run(BackendClient& client, Call call) {
    bool done = false, ok = false;
    // Only the success callback sets ok, so an error answer or a timeout both return false. Result
    // has to be named by the caller, since it can't be deduced from call.
    call([&](const Result&) { done = ok = true; }, [&](const BackendError&) { done = true; });
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done && Clock::now() < deadline) {
        client.Pump();
        // Polling adds up to about this pause to each request, so a login of three requests
        // carries it three times in its measured time.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return ok;
}

// What one Drive call measured: wall time of the whole run, and the slowest single login over its
// clients.
struct Figures {
    double seconds = 0;
    int logins = 0;
    int failures = 0;
    double slowestMs = 0;
};

// One thread and one HTTP client per simulated client. Device ids depend only on prefix, client
// and index, so repeating a call with the same arguments logs in to the same accounts.
Figures Drive(const std::string& url, int clients, int perClient, const std::string& devicePrefix) {
    std::atomic<int> failures{0};
    // One slot per client, sized before the threads start: each thread writes only its own, so no
    // lock is needed.
    std::vector<double> slowest(clients, 0);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // c is copied because the loop changes it; the rest is captured by reference and outlives
        // the threads, which are joined below.
        threads.emplace_back([&, c] {
            std::string error;
            backend::BackendClientSettings settings;
            settings.url = url;
            auto client = backend::CreateHttpBackendClient(settings, &error);
            for (int i = 0; i < perClient; ++i) {
                const auto t0 = Clock::now();
                // For example, client 3's second login under "new-" uses "new-3-1".
                const std::string device = devicePrefix + std::to_string(c) + "-" + std::to_string(i);
                // The steps run in order and stop at the first failure, so a login counts at most
                // one failure.
                const bool ok =
                    Run<BackendLoginResult>(
                        *client, [&](auto r, auto e) { client->LoginWithDeviceId(device, true, r, e); }) &&
                    Run<BackendTitleDataResult>(*client,
                                                [&](auto r, auto e) {
                                                    client->GetTitleData({"version", "review_version"}, r, e);
                                                }) &&
                    Run<BackendTokenResult>(
                        *client, [&](auto r, auto e) { client->GetMultiplayerToken("mimicry", r, e); });
                if (!ok) ++failures;
                // Failed logins are timed too: one that timed out shows as 30000 ms or more.
                slowest[c] = std::max(slowest[c],
                                      std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    }
    // The end time, failures and slowest are complete only after every thread has joined.
    for (auto& t : threads) t.join();
    Figures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Logins attempted, failed ones included, so the printed rate counts them as well.
    f.logins = clients * perClient;
    f.failures = failures;
    f.slowestMs = *std::max_element(slowest.begin(), slowest.end());
    return f;
}

void Print(const char* what, const Figures& f) {
    std::printf("%-28s %6d logins in %6.2f s: %8.1f logins/s, slowest %7.1f ms, %d failed\n", what, f.logins,
                f.seconds, f.logins / f.seconds, f.slowestMs, f.failures);
}

}  // namespace

int main(int argc, char** argv) {
    int clients = 12, perClient = 20;
    // Arguments are read as flag and value pairs; a last flag without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--clients")
            clients = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--logins-per-client")
            perClient = std::max(1, std::atoi(argv[i + 1]));
    }
    // The process id keeps runs at the same time out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("mimicry-loginload-" + std::to_string(::getpid()));
    backend::BackendService::Options options;
    options.httpPort = 0;
    options.dataDir = dir.string();
    options.titleData = "version=0.6,review_version=0.6";
    backend::BackendService service(options);
    std::string error;
    if (!service.Start(&error)) {
        std::fprintf(stderr, "cannot start the back-end: %s\n", error.c_str());
        return 1;
    }
    SetProcessLogSink([](LogLevel, std::string_view, std::string_view) {});  // one line per account otherwise

    // The baseline makes perClient logins in all, 20 by default against 240 in the concurrent
    // runs, so rates are compared, not times.
    const Figures baseline = Drive(service.Url(), 1, perClient, "solo-");
    const Figures first = Drive(service.Url(), clients, perClient, "new-");
    // Must follow the run above with the same prefix and counts: that run created these accounts.
    const Figures again = Drive(service.Url(), clients, perClient, "new-");
    service.Stop();
    std::filesystem::remove_all(dir);

    Print("baseline: 1 client, new", baseline);
    Print("concurrent, new accounts", first);
    Print("concurrent, known accounts", again);
    // For example, 240 logins in 2 s against 20 in 1 s is 120/s over 20/s, printed as 6.00.
    std::printf("concurrent / baseline throughput: %.2f (new), %.2f (known)\n",
                (first.logins / first.seconds) / (baseline.logins / baseline.seconds),
                (again.logins / again.seconds) / (baseline.logins / baseline.seconds));
    return first.failures + again.failures + baseline.failures == 0 ? 0 : 1;
}
