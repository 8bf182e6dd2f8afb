// SPDX-License-Identifier: MIT
// Starting Qt: the display check first (Qt would end the program with a core
// dump where it cannot connect), then the application, once per process.
#include <QApplication>
#include <QScreen>

#include "platform/forms_toolkit.h"
#include "platform/qt/display_route.h"
#include "platform/qt/key_feed.h"
#include "platform/qt/screen_visual.h"
#include "platform/qt/state.h"
#include "platform/qt/utf8_locale.h"

namespace forms::toolkit {

bool Start(int& argc, char** argv) {
    qt::Runtime& rt = qt::State();
    if (rt.app == nullptr) {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            rt.app = existing;
        } else {
            qt::UseUtf8Locale();
            if (!qt::ChooseDisplay(argc, argv)) return false;
            if (!qt::UsePaintableVisual(argc, argv)) return false;
            // Qt puts paints on an X screen through shared memory, and before it
            // paints a region again it waits for the server to have read the
            // last one: a round trip on every lamp change. A lamp's repaint is a
            // few kilobytes, sent faster over the connection itself.
            if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
            rt.app = new QApplication(argc, argv);
            qt::DisplayChosen();
        }
        QApplication::setQuitOnLastWindowClosed(false);  // closing ends the program through End()
        qt::FeedKeysFromWindowUnlessOnX();
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        core::State().dpiX = screen->logicalDotsPerInchX();
        core::State().dpiY = screen->logicalDotsPerInchY();
    }
    return true;
}

}  // namespace forms::toolkit
