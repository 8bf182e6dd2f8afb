// SPDX-License-Identifier: MIT
// Test main of the tests that run inside umockdev's preload library, which
// redirects /sys, /dev, udev and ioctl() into the test beds the tests build, for
// the test and every program it starts. So the joystick layer finds the
// simulated devices, and never the machine's own joysticks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_tests.h"

namespace {

// What umockdev-wrapper sets. (umockdev_in_mock_environment() only turns true
// once a test bed exists.)
bool PreloadActive() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (!PreloadActive()) {
        // Start again under umockdev-wrapper. Its library is then preloaded ahead
        // of the sanitizer runtime, which ASan must be told to accept.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = (asan != nullptr && *asan != '\0') ? std::string(asan) + ":" : "";
        setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);

        std::string self = std::filesystem::read_symlink("/proc/self/exe");
        std::string wrapper = "umockdev-wrapper";
        std::vector<char*> args{wrapper.data(), self.data()};
        args.insert(args.end(), argv + 1, argv + argc);
        args.push_back(nullptr);
        execvp(wrapper.c_str(), args.data());
        std::perror("Cannot start umockdev-wrapper (Debian package umockdev)");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RunSelectedTests();
}
