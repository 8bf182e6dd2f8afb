// SPDX-License-Identifier: MIT
// Starting the measured program, and what runs beside it.
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "bench/measure.h"
#include "tests/support/tester_window.h"

namespace measure {

using namespace std::chrono_literals;

std::unique_ptr<kit::Program> StartOnCore(int core, const std::vector<std::string>& command, bool withPad,
                                          const std::vector<std::string>& set) {
    std::vector<std::string> onCore = {"taskset", "-c", std::to_string(core)};
    onCore.insert(onCore.end(), command.begin(), command.end());
    kit::Environment environment{.unset = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}, .set = set};
    if (!withPad) environment.unset.insert(environment.unset.end(), {"LD_PRELOAD", "UMOCKDEV_DIR"});
    auto child = std::make_unique<kit::Program>(onCore, environment, kit::ClosedStreams{}, kit::Output::Quiet);
    if (!child->Started()) Fail("cannot start " + command.front());
    return child;
}

std::unique_ptr<kit::XConnection> ConnectWatchingMaps() {
    auto x = std::make_unique<kit::XConnection>();
    if (!*x) Fail("cannot connect to the X server on $DISPLAY");
    x->WatchMaps();
    return x;
}

Window StartTester(const kit::XConnection& x, kit::Program& child, std::chrono::seconds guard) {
    Clock::time_point mapped;
    const auto running = [&] { return child.Running(); };
    const Window w = x.WaitForMapped(child.Pid(), running, guard, mapped);
    if (w == None) Fail("the program showed no window");
    const auto deadline = Clock::now() + guard;
    while (!kit::LampsShow(x, w, 0)) {
        if (!child.Running() || Clock::now() > deadline) Fail("the lamps were never painted");
        std::this_thread::sleep_for(1ms);
    }
    return w;
}

std::unique_ptr<kit::SimulatedPads> PlugPad() {
    auto pads = std::make_unique<kit::SimulatedPads>();
    if (const std::string why = pads->Plug(kit::Pad8); !why.empty()) Fail("cannot set up the simulated pad: " + why);
    return pads;
}

// umockdev answers the program's reads of the pad from a thread here, as the
// kernel answers them for a real pad: on the core of the program that reads.
// Left on the measuring core, each read was a trip between cores, and the
// program's core went idle waiting for the answer (an idle virtual core wakes
// slowly).
void MoveHelperThreadsTo(int core) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(core, &cores);
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        if (tid != self) sched_setaffinity(tid, sizeof cores, &cores);
    }
}

}  // namespace measure
