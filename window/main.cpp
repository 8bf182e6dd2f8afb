// SPDX-License-Identifier: MIT
#include "form1.h"

#include <cstdio>
#include <cstdlib>

#include "input/joy_input.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// Started with a standard stream closed (`2>&-`, some service managers), the
// program would hand that number to the first file or socket it opens: the X
// connection, say, and a warning meant for standard error then lands in the
// socket and the program waits forever for a reply. Hold each closed one on
// /dev/null before anything can open or write.
void KeepStandardStreamsOpen() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number comes back: `fd`, as the ones below it are open.
        if (open("/dev/null", O_RDWR) != fd) std::_Exit(1);  // nowhere safe to write even why
    }
#endif
}

// The input module's lines, under the tester's name. The module reads every key
// as up once it loses the X server and lets its host decide; the tester's
// window is on that server too, so it ends, as it does when it cannot start.
void Say(JoyInput::Message kind, const char* line, void*) {
    if (kind == JoyInput::Message::KeysLost) {
        std::fputs("quorvane: lost the connection to the X server\n", stderr);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    std::fprintf(stderr, "quorvane: %s\n", line);
}

}  // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    JoyInput::SetMessageHandler(Say);
    return forms::Run(Form1::Description(), Form1::Handlers(), argc, argv);
}
