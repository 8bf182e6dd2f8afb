// Test main of the end-to-end tests: they run inside umockdev's preload library,
// and so does every program they start. Each test gives the program a test bed
// of its own (empty, or with a simulated pad), so a joystick plugged into the
// machine never lights a lamp here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What umockdev-wrapper sets.
bool PreloadActive() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (!PreloadActive()) {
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
    return RUN_ALL_TESTS();
}
