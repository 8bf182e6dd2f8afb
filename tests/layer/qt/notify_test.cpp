// SPDX-License-Identifier: MIT
// The desktop notification on a private session bus: a minimal notification
// service records what it gets; before the service is there, nothing is shown.
#include "platform/notify.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <cstdlib>
#include <string>
#include <vector>

// Starts a dbus-daemon for the test alone, points the session bus variable at it, and checks what
// NotifyDesktop sends there. The first call is made while no service owns the notification name;
// then a second connection in the same process registers a Recorder under that name, and a second
// call must reach it. Both ends run on one thread, so the test has to pump events for the message
// to arrive.
extern char** environ;

namespace {

// A session bus of the test's own, ended with the test.
class PrivateBus {
public:
    // Blocks until the daemon prints its address line on the pipe. On failure the address stays
    // empty, which the test checks.
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char program[] = "dbus-daemon";
        char session[] = "--session";
        char nofork[] = "--nofork";
        char print[] = "--print-address=1";
        char* argv[] = {program, session, nofork, print, nullptr};
        if (posix_spawnp(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Our copy of the write end must go first: while it is open, the read below would never
        // see end of file if the daemon died without printing.
        close(out[1]);
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
        close(out[0]);
    }
    ~PrivateBus() {
        // Without this guard, kill with -1 would signal every process we may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// Answers Notify and keeps its arguments.
class Recorder : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Notify") return false;
        calls.push_back(message.arguments());
        // The reply carries an unsigned id, as the Notify method returns.
        connection.send(message.createReply(QVariantList{1u}));
        return true;
    }
    std::vector<QVariantList> calls;
};

// QCoreApplication keeps references to these, so they must outlive it.
int argc = 1;
char arg0[] = "notify_test";
char* argv[] = {arg0, nullptr};

TEST(Notify, OneNotificationWithTheSummaryAndBody) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    // Must come before the first use of the session bus, since Qt reads the address when it
    // connects.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    QCoreApplication app(argc, argv);
    // Before the service is there: nothing is shown, and nothing stays queued for it.
    NotifyDesktop("too early", "no service yet");
    QCoreApplication::processEvents();

    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "service");
    Recorder recorder;
    // The object is registered before the name, so whoever sees the name finds a handler behind
    // it.
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &recorder));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));

    NotifyDesktop("The game pad cannot be read", "The game pad \"P\" cannot be read: permission denied.");
    QElapsedTimer guard;
    guard.start();
    while (recorder.calls.empty() && guard.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(recorder.calls.size(), 1u);
    // Had the early call been queued, it would be first here and its summary would fail the check
    // below.
    const QVariantList& args = recorder.calls.front();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Quorvane");
    EXPECT_EQ(args[2].toString(), "quorvane");
    EXPECT_EQ(args[3].toString(), "The game pad cannot be read");
    EXPECT_EQ(args[4].toString(), "The game pad \"P\" cannot be read: permission denied.");
    // An expiry of -1 leaves the display time to the notification server.
    EXPECT_EQ(args[7].toInt(), -1);
}

}  // namespace
