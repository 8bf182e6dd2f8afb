// SPDX-License-Identifier: MIT
// A private Xvfb for one test case: its own screen, its own cookie, a display
// number it picks itself (-displayfd), and signals to stop, resume or kill it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class XServer {
public:
    // `screen` is Xvfb's WxHxD; `options` are further Xvfb options.
    explicit XServer(const std::string& screen = "1024x768x24", const std::vector<std::string>& options = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // False if Xvfb did not start or named no display; Log() then says why.
    bool Started() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }  // ":N"
    const std::string& AuthFile() const { return authFile_; }
    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;
    std::string Log() const;

    // DISPLAY and XAUTHORITY of this server, for ourselves and for the programs we start.
    void UseForThisProcess() const;

private:
    pid_t pid_ = -1;
    std::string dir_, authFile_, display_;
};

}  // namespace e2e
