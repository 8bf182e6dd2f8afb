// SPDX-License-Identifier: MIT
// A display name for tests of "no X server there".
#pragma once

#include <sys/stat.h>

#include <string>

// A display number with no server: neither its lock file nor its socket exists.
inline std::string DeadDisplay() {
    for (int n = 2000;; ++n) {
        struct stat info {};
        const std::string number = std::to_string(n);
        if (stat(("/tmp/.X" + number + "-lock").c_str(), &info) != 0 &&
            stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0)
            return ":" + number;
    }
}
