// SPDX-License-Identifier: MIT
// Display names for tests of "no X server there", and of one that never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// A display number with no server: neither its lock file nor its socket exists.
inline std::string DeadDisplay() {
    for (int n = 2000;; ++n) {
        struct stat info = {};
        const std::string number = std::to_string(n);
        if (stat(("/tmp/.X" + number + "-lock").c_str(), &info) != 0 &&
            stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0)
            return ":" + number;
    }
}

// An X display over TCP on this machine that never answers, as one behind a
// network that drops the packets: a listener whose queue is full, so that the
// kernel drops each new connection's SYN and the client retries for minutes.
class UnansweredTcpDisplay {
public:
    UnansweredTcpDisplay() {
        for (int number = 100; number < 200 && listener_ < 0; ++number) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = Address(number);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 0) == 0) {
                listener_ = fd;
                number_ = number;
            } else {
                ::close(fd);
            }
        }
        if (listener_ < 0) return;
        // A queue of length 0 still holds one connection: fill it, never accept.
        const sockaddr_in address = Address(number_);
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        fillers_.push_back(filler);
        pollfd connected{filler, POLLOUT, 0};
        if (::poll(&connected, 1, 2000) != 1) return;
        name_ = "127.0.0.1:" + std::to_string(number_);
    }
    ~UnansweredTcpDisplay() {
        for (const int fd : fillers_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    UnansweredTcpDisplay(const UnansweredTcpDisplay&) = delete;
    UnansweredTcpDisplay& operator=(const UnansweredTcpDisplay&) = delete;

    // "127.0.0.1:N"; empty if no port was free.
    const std::string& Name() const { return name_; }

private:
    static sockaddr_in Address(int number) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    int listener_ = -1;
    int number_ = 0;
    std::vector<int> fillers_;
    std::string name_;
};
