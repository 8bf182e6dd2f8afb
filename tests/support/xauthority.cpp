// SPDX-License-Identifier: MIT
#include "tests/support/xauthority.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <random>

// Makes a random cookie and has a spawned xauth, running with our environment, enter it in an
// authority file.
extern char** environ;

namespace kit {

std::string NewCookie() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 32; ++i) cookie += digits[random() % 16];
    return cookie;
}

bool AddCookie(const std::string& path, const std::string& display, const std::string& cookie) {
    // xauth speaks of a file it has to make, even when told to be quiet.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) return false;
    // Opening only makes sure the file exists, open to its owner alone if it is new; an existing
    // file keeps its contents and mode.
    close(file);
    // xauth reads `.` as MIT-MAGIC-COOKIE-1. The strings must stay alive until the spawn, since
    // argv only points into them.
    std::string words[] = {"xauth", "-q", "-f", path, "add", display, ".", cookie};
    char* argv[std::size(words) + 1] = {};
    for (std::size_t i = 0; i < std::size(words); ++i) argv[i] = words[i].data();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xauth", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kit
