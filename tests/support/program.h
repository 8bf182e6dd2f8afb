// SPDX-License-Identifier: MIT
// A program under test or under measure, started as a child process with an
// amended copy of our environment, and waited for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Only a guard against a hang: nothing here measures speed.
inline constexpr std::chrono::milliseconds HangGuard{10'000};

// Polls `done` until it holds; false if the guard ran out first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds guard = HangGuard);

struct Environment {
    std::vector<std::string> unset = {};  // names removed from ours
    std::vector<std::string> set = {};    // "NAME=value" added or replaced
};

// Standard streams the program starts with closed, as `<&-`, `>&-` and `2>&-` leave them.
struct ClosedStreams {
    bool in = false, out = false, err = false;
};

// Where the output of a program that is not closed goes.
enum class Output {
    StderrCaptured,  // standard output is ours; standard error goes to a file that Stderr() reads back
    Quiet,           // standard output to /dev/null; standard error is ours
};

// The child, found on PATH, with standard input from /dev/null unless
// `closed` says otherwise. One still running at destruction is killed.
class Program {
public:
    explicit Program(std::vector<std::string> command, const Environment& environment = {}, ClosedStreams closed = {},
                     Output output = Output::StderrCaptured);
    explicit Program(const std::string& path, const Environment& environment = {}, ClosedStreams closed = {})
        : Program(std::vector<std::string>{path}, environment, closed) {}
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }
    // Just before it was spawned.
    std::chrono::steady_clock::time_point SpawnedAt() const { return spawnedAt_; }
    // False once it has ended (and was reaped).
    bool Running();
    // Its wait status once it has ended within the guard; nullopt if it is still running.
    std::optional<int> WaitForExit(std::chrono::milliseconds guard = HangGuard);
    // Ends it as a session ends a program (SIGTERM; SIGKILL after 2 s) and reaps it.
    void Stop();
    std::string Stderr() const;
    // Its peak resident set in KiB, once it has been reaped.
    long MaxRssKiB() const { return maxRssKiB_; }

private:
    void Reaped(int status, long maxRssKiB);

    pid_t pid_ = -1;
    std::optional<int> status_;
    long maxRssKiB_ = 0;
    std::string stderrPath_;
    std::chrono::steady_clock::time_point spawnedAt_;
};

// A wait status in words, for failure messages.
std::string DescribeStatus(int status);

}  // namespace kit
