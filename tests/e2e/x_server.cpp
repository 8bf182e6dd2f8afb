// SPDX-License-Identifier: MIT
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/xauthority.h"

extern char** environ;

namespace e2e {

XServer::XServer(const std::string& screen, const std::vector<std::string>& options) {
    char pattern[] = "/tmp/quorvane-xserver-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    authFile_ = dir_ + "/auth";
    // The server takes every cookie in its file, whatever display an entry names;
    // our clients find theirs under the number the server picks, added below.
    const std::string cookie = kit::NewCookie();
    if (!kit::AddCookie(authFile_, ":0", cookie)) return;

    int fds[2];
    if (pipe(fds) != 0) return;  // the write end stays open across exec: Xvfb writes its number there
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-auth", authFile_, "-nolisten", "tcp", "-screen", "0", screen};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ + "/xvfb.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned) pid_ = pid;

    // The number, one line, once the server listens.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (spawned && poll(&wait, 1, 10'000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty() && kit::AddCookie(authFile_, ":" + number, cookie)) display_ = ":" + number;
}

XServer::~XServer() {
    if (pid_ > 0) {
        kill(pid_, SIGCONT);  // a stopped server would not see the next one
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

void XServer::Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
}

std::string XServer::Log() const {
    std::ifstream in(dir_ + "/xvfb.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void XServer::UseForThisProcess() const {
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("XAUTHORITY", authFile_.c_str(), 1);
}

}  // namespace e2e
