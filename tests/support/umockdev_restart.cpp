// SPDX-License-Identifier: MIT
#include "umockdev_restart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kit {

// Detects umockdev's preload library and, where it is absent, executes the program again under the
// wrapper. The restarted process goes through the same check, which then finds the library in
// LD_PRELOAD, so it does not restart again.
bool UnderUmockdev() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

std::string RestartUnderUmockdev(int argc, char** argv) {
    // The wrapper's library then comes ahead of a sanitizer's runtime, which
    // ASan must be told to accept.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Our option goes last because a later setting overrides an earlier one: `detect_leaks=0`
    // becomes `detect_leaks=0:verify_asan_link_order=0`.
    const std::string options = (asan != nullptr && *asan != '\0') ? std::string(asan) + ":" : "";
    setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);

    std::error_code error;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "cannot find this program's file: " + error.message();
    std::string wrapper = "umockdev-wrapper";
    std::vector<char*> args{wrapper.data(), self.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    // On success execvp does not return, so the next line runs only on failure.
    execvp(wrapper.c_str(), args.data());
    return std::string("cannot start umockdev-wrapper (Debian package umockdev): ") + std::strerror(errno);
}

}  // namespace kit
