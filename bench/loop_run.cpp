// SPDX-License-Identifier: MIT
// The display loop left running: its passes a second, and a run that ends the
// way a user ends it (for the instruction counts under valgrind).
//
//   qv_measure rate PROGRAM             display-loop passes a second (with the pass counter)
//   qv_measure close-after SECONDS -- COMMAND
//                                       runs COMMAND (a program under valgrind) until its
//                                       lamps show, lets it loop, then asks its window to close
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/measure.h"
#include "bench/stats.h"

namespace measure {

using namespace std::chrono_literals;

// Passes a second of the display loop, read from the pass counter's shared file.
int Rate(const Options& o) {
    char path[] = "/tmp/qv-passes-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || ftruncate(fd, sizeof(std::uint64_t)) != 0) Fail("cannot make the pass counter file");
    void* map = mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) Fail("cannot map the pass counter file");
    const auto* passes = static_cast<const volatile std::uint64_t*>(map);

    const auto pads = o.pad ? PlugPad() : nullptr;
    std::string preload = o.counterLib;
    if (const char* mock = std::getenv("LD_PRELOAD"); o.pad && mock != nullptr) preload += std::string(":") + mock;
    const auto x = ConnectWatchingMaps();
    // (The umockdev test bed's directory stays in the environment with the pad.)
    const auto child =
        StartOnCore(o.core, o.command, o.pad, {"LD_PRELOAD=" + preload, std::string("QV_PASS_COUNTER_FILE=") + path});
    StartTester(*x, *child);
    if (o.pad) MoveHelperThreadsTo(o.core);
    std::this_thread::sleep_for(300ms);
    if (*passes == 0) Fail("the pass counter counted nothing (is it preloaded?)");
    std::vector<double> rates;
    for (int i = 0; i < o.repeat; ++i) {
        const std::uint64_t before = *passes;
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(1s);
        const std::uint64_t after = *passes;
        rates.push_back(static_cast<double>(after - before) / std::chrono::duration<double>(Clock::now() - t0).count());
    }
    bench::PrintFigure("loop.passes_per_s", bench::Median(rates), 0);
    std::printf("loop.passes_per_s_min %.0f\n", *std::min_element(rates.begin(), rates.end()));
    std::printf("loop.passes_per_s_max %.0f\n", *std::max_element(rates.begin(), rates.end()));
    std::printf("loop.pid %d\n", child->Pid());
    std::fflush(stdout);
    // With --seconds the program keeps running that long (for a tracer to attach).
    if (o.seconds > 0) {
        std::printf("loop.counter_file %s\n", path);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    }
    child->Stop();
    munmap(map, sizeof(std::uint64_t));
    unlink(path);
    return 0;
}

// The program (under valgrind) is started, shown, left looping, then closed the
// way a user closes it.
int CloseAfter(const Options& o) {
    const auto pads = o.pad ? PlugPad() : nullptr;
    const auto x = ConnectWatchingMaps();
    const auto child = StartOnCore(o.core, o.command, o.pad);
    const Window w = StartTester(*x, *child, 120s);
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    x->RequestClose(w);
    const std::optional<int> status = child->WaitForExit(60000ms);
    if (!status) Fail("the program did not end on a close request");
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) Fail("the program did not end with status 0");
    return 0;
}

}  // namespace measure
