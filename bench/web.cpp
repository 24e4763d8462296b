// Answer times of the desktop page's loopback server to the page's own request (its script, on a
// new connection, as the browser loads it) while other local processes attack the server: idle
// connections, request heads sent a byte at a time, event streams without the session, bodies in
// chunks that never end, and more connections than the server keeps. An attacker the server
// closes comes back at once, so each attack lasts as long as its benchmark.
#include "platform/web/DesktopServer.h"
#include "support/RawHttpClient.h"
#include "support/TestLoop.h"
#include "x11/Percentiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace veln;
using Clock = std::chrono::steady_clock;

struct Attack {
    const char* name;
    int connections;
    // What an attacker sends when it connects, and then before each of the page's requests.
    std::string opening;
    std::string eachStep;
};

std::string chunk(std::size_t size)
{
    char length[32];
    std::snprintf(length, sizeof length, "%zx\r\n", size);
    return length + std::string(size, ' ') + "\r\n";
}

std::vector<Attack> attacks(int port, const std::string& cookie)
{
    const std::string host = "127.0.0.1:" + std::to_string(port);
    return {
        {"no attack", 0, "", ""},
        {"idle connections", 20, "", ""},
        {"heads a byte at a time", 20, "GET /page.js HTTP/1.1\r\nHost: " + host + "\r\nX-Slow: ", "a"},
        {"streams without the session", 50, "GET /events HTTP/1.1\r\nHost: " + host + "\r\n\r\n", ""},
        {"chunked bodies that never end", 6,
         "POST /ev HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie + "\r\nOrigin: http://" + host +
             "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(1000),
         chunk(1000)},
        {"300 connections", 300, "", ""},
    };
}

void BM_PageAnswerUnderAttack(benchmark::State& state)
{
    test::TestLoop loop; // the server hands its events to the installed main loop
    web::DesktopServer server({[](std::uint64_t) {}, [](const std::string&) {}});
    if (!server.start()) {
        state.SkipWithError("the server could not start");
        return;
    }
    const int port = server.port();
    const std::string cookie = "veln_session=" + server.token();
    const Attack attack = attacks(port, cookie)[static_cast<std::size_t>(state.range(0))];
    const std::string request = "GET /page.js HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nCookie: " + cookie + "\r\n\r\n";

    std::vector<std::unique_ptr<test::RawHttpClient>> attackers;
    auto attacker = [&] {
        auto a = std::make_unique<test::RawHttpClient>(port);
        a->sendSome(attack.opening);
        return a;
    };
    for (int i = 0; i < attack.connections; ++i)
        attackers.push_back(attacker());

    std::vector<double> samplesMs;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& a : attackers) {
            if (a->waitClosed(std::chrono::milliseconds(0)))
                a = attacker();
            else
                a->sendSome(attack.eachStep);
        }
        state.ResumeTiming();
        const auto begun = Clock::now();
        test::RawHttpClient page(port);
        const auto response = page.send(request) ? page.readResponse(std::chrono::milliseconds(5000)) : std::nullopt;
        samplesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
        if (!response || response->status != 200) {
            state.SkipWithError("the page's request was not answered");
            break;
        }
    }
    state.SetLabel(attack.name);
    x11::reportPercentiles(state, samplesMs);
}
BENCHMARK(BM_PageAnswerUnderAttack)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
