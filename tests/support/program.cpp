// SPDX-License-Identifier: MIT
#include "program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Starts a child process with a chosen environment and chosen standard streams, then polls, stops
// and reaps it. The constructor spawns the child and keeps its pid. Running() reaps without
// blocking, and WaitForExit() and Stop() are built on it, so whichever of them first sees the
// child end stores its wait status and peak memory through Reaped(). That stored status then marks
// the child as finished for all later calls.
extern char** environ;

namespace kit {

using namespace std::chrono_literals;

// The condition is tested before the clock, so even a zero guard gives it one try. A slow
// condition can overrun the guard, since the deadline is checked only between calls.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
}

namespace {

// A name being set is dropped from the inherited entries first, so it cannot appear twice: with
// HOME=/a inherited and HOME=/b in set, only HOME=/b remains. A name in both unset and set ends up
// set.
std::vector<std::string> AmendedEnvironment(const Environment& change) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = nameOf(entry);
        const bool dropped =
            std::find(change.unset.begin(), change.unset.end(), name) != change.unset.end() ||
            std::any_of(change.set.begin(), change.set.end(), [&](const std::string& s) { return nameOf(s) == name; });
        if (!dropped) result.push_back(entry);
    }
    result.insert(result.end(), change.set.begin(), change.set.end());
    return result;
}

}  // namespace

Program::Program(std::vector<std::string> command, const Environment& environment, ClosedStreams closed,
                 Output output) {
    if (command.empty()) return;
    if (output == Output::StderrCaptured && !closed.err) {
        char pattern[] = "/tmp/quorvane-stderr-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) return;
        close(fd);
        stderrPath_ = pattern;
    }

    // envp and argv hold pointers into these strings, so env and command must stay alive and
    // unchanged until the spawn call.
    std::vector<std::string> env = AmendedEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (closed.in) posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (closed.out) posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    else if (output == Output::Quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (closed.err) posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
    else if (!stderrPath_.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = -1;
    spawnedAt_ = std::chrono::steady_clock::now();
    // pid_ is set only on success; after a failed spawn Running() is false and Stop() does
    // nothing.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

Program::~Program() {
    if (Running()) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
}

bool Program::Running() {
    // Once reaped, the pid may be reused by the system, so it must not be waited for or signalled
    // again.
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) Reaped(status, usage.ru_maxrss);
    return !status_;
}

std::optional<int> Program::WaitForExit(std::chrono::milliseconds guard) {
    WaitUntil([this] { return !Running(); }, guard);
    // Empty if the guard ran out. Otherwise this is the raw wait status, not the exit code: on
    // Linux exit code 2 arrives as 512, which DescribeStatus() decodes.
    return status_;
}

void Program::Stop() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (WaitForExit(2000ms)) return;
    // SIGKILL cannot be caught, so the wait below can block without a guard.
    kill(pid_, SIGKILL);
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, 0, &usage) == pid_) Reaped(status, usage.ru_maxrss);
}

void Program::Reaped(int status, long maxRssKiB) {
    status_ = status;
    maxRssKiB_ = maxRssKiB;
}

std::string Program::Stderr() const {
    std::ifstream in(stderrPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(status)) +
               (WCOREDUMP(status) ? " (core dumped)" : "");
    return "wait status " + std::to_string(status);
}

}  // namespace kit
