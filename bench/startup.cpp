// SPDX-License-Identifier: MIT
// Start-up and memory: spawn to window mapped, to first painted, to the lamps
// (the tester only); peak resident memory and shared libraries mapped. The
// programs take turns, run after run, so that a machine busy for a while
// weighs on each of them alike.
//
//   qv_measure startup -- NAME COMMAND [::: NAME COMMAND]...
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "bench/measure.h"
#include "bench/stats.h"
#include "tests/support/tester_window.h"

namespace measure {

namespace {

using namespace std::chrono_literals;

// A memory figure of the process's status, KiB: VmHWM, the peak resident set
// the kernel keeps for its current image; RssAnon, what it allocated itself
// (heap, stacks, anonymous maps); RssFile, pages of files it maps (libraries,
// fonts), shared with every other process that maps them.
long StatusKiB(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return 0;
}

// Shared libraries the process has mapped: distinct files named *.so or *.so.N.
// The program's own file and plugins loaded by name count alike.
int MappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libraries;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        const std::string name = file.substr(file.rfind('/') + 1);
        if (name.ends_with(".so") || name.find(".so.") != std::string::npos) libraries.insert(file);
    }
    return static_cast<int>(libraries.size());
}

// Distinct colours on a grid over the whole window: a window the server has only
// cleared shows one or two (its background, or the root's pattern through it);
// drawn text and controls bring many.
bool ShowsContent(const kit::XConnection& x, Window w) {
    unsigned width = 0, height = 0;
    if (!x.Size(w, width, height)) return false;
    const auto pixels = x.Grab(w, 0, 0, width, height);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        const kit::Rgb& p = pixels[i];
        colours.insert(std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b);
        if (colours.size() >= 8) return true;
    }
    return false;
}

struct StartupFigures {
    std::vector<double> mapped, painted, lamps, rss, hwm, own, files, libraries;
};

void StartOnce(const kit::XConnection& x, const Options& o, const std::string& name,
               const std::vector<std::string>& command, StartupFigures& f) {
    const bool tester = name == "quorvane";
    const auto child = StartOnCore(o.core, command, false);
    Clock::time_point mappedAt;
    const auto running = [&] { return child->Running(); };
    const Window w = x.WaitForMapped(child->Pid(), running, 20s, mappedAt);
    if (w == None) Fail(name + " showed no window");
    std::optional<double> paintedMs, lampsMs;
    const auto deadline = Clock::now() + 20s;
    while ((!paintedMs || (tester && !lampsMs)) && Clock::now() < deadline && child->Running()) {
        if (tester && !lampsMs && kit::LampsShow(x, w, 0)) lampsMs = Ms(Clock::now() - child->SpawnedAt());
        if (!paintedMs && ShowsContent(x, w)) paintedMs = Ms(Clock::now() - child->SpawnedAt());
    }
    if (!paintedMs || (tester && !lampsMs)) Fail(name + "'s window was never painted");
    // Let it settle into its steady state before its peak is read.
    std::this_thread::sleep_for(500ms);
    f.hwm.push_back(static_cast<double>(StatusKiB(child->Pid(), "VmHWM")));
    f.own.push_back(static_cast<double>(StatusKiB(child->Pid(), "RssAnon")));
    f.files.push_back(static_cast<double>(StatusKiB(child->Pid(), "RssFile")));
    f.libraries.push_back(MappedLibraries(child->Pid()));
    child->Stop();
    f.mapped.push_back(Ms(mappedAt - child->SpawnedAt()));
    f.painted.push_back(*paintedMs);
    if (lampsMs) f.lamps.push_back(*lampsMs);
    f.rss.push_back(static_cast<double>(child->MaxRssKiB()));
    std::this_thread::sleep_for(200ms);
}

}  // namespace

// o.command: NAME COMMAND... [::: NAME COMMAND...]...
int Startup(const Options& o) {
    std::vector<std::pair<std::string, std::vector<std::string>>> programs;
    for (const std::string& word : o.command) {
        if (word == ":::" || programs.empty()) {
            programs.push_back({});
            if (word == ":::") continue;
        }
        if (programs.back().first.empty()) programs.back().first = word;
        else programs.back().second.push_back(word);
    }
    for (const auto& p : programs)
        if (p.second.empty()) Fail("startup: " + p.first + " has no command");
    const auto x = ConnectWatchingMaps();
    std::vector<StartupFigures> figures(programs.size());
    for (int run = 0; run < o.repeat; ++run)
        for (std::size_t i = 0; i < programs.size(); ++i)
            StartOnce(*x, o, programs[i].first, programs[i].second, figures[i]);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const char* n = programs[i].first.c_str();
        const StartupFigures& f = figures[i];
        const std::string name = n;
        bench::PrintFigure(name + ".mapped_ms", bench::Median(f.mapped), 1);
        bench::PrintFigure(name + ".painted_ms", bench::Median(f.painted), 1);
        if (!f.lamps.empty()) bench::PrintFigure(name + ".lamps_ms", bench::Median(f.lamps), 1);
        bench::PrintFigure(name + ".maxrss_kib", bench::Median(f.rss), 0);
        bench::PrintFigure(name + ".vmhwm_kib", bench::Median(f.hwm), 0);
        bench::PrintFigure(name + ".rss_anon_kib", bench::Median(f.own), 0);
        bench::PrintFigure(name + ".rss_file_kib", bench::Median(f.files), 0);
        bench::PrintFigure(name + ".libraries", bench::Median(f.libraries), 0);
        std::printf("%s.runs %d\n", n, o.repeat);
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("measure.maxrss_kib %ld\n", self.ru_maxrss);
    return 0;
}

}  // namespace measure
