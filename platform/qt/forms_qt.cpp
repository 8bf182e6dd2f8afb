// SPDX-License-Identifier: MIT
// The window seam on Qt 6 Widgets. One form at a time: Load builds it from its
// description, Show runs Qt's event loop, and the handlers run from Qt's events.
#include "platform/qt/forms_qt.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <sched.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms.h"
#include "platform/forms_support.h"
#include "platform/qt/display_route.h"
#include "platform/qt/font_check.h"
#include "platform/qt/key_feed.h"
#include "platform/qt/screen_visual.h"

namespace forms {

struct Control {
    std::string name;
    std::int16_t index = NoIndex;
    bool isForm = false;
    ControlKind kind = ControlKind::Label;  // meaningless for the form
    QWidget* widget = nullptr;              // owned by the window's widget tree
    std::string caption;                    // as last written, CR LF and all
    std::int32_t backColor = 0;
    std::int32_t borderColor = 0;
    std::int16_t shape = 0;
    std::int16_t backStyle = 0;
    bool autoSize = false;
    bool isDefault = false;
    bool isCancel = false;
    std::int16_t tabIndex = NoTabIndex;
};

struct Picture {
    QPixmap pixmap;
};

}  // namespace forms

namespace forms::qt {
namespace {

// Where a window manager hands out activation, give it this long before
// delivering Activate anyway: a program must not wait forever for focus that
// focus-stealing prevention withholds.
constexpr int ActivateFallbackMs = 500;

// How long a window manager that offers to tell which frame it will put around
// the window gets to answer; it normally does in a few milliseconds.
constexpr std::chrono::milliseconds FrameExtentsGuard{1000};

class FormWindow;

struct Runtime {
    QApplication* app = nullptr;
    Handlers handlers;
    std::unique_ptr<FormWindow> window;
    std::vector<std::unique_ptr<Control>> controls;  // the form first, then its controls in creation order
    std::unique_ptr<Picture> icon;  // a pixmap cannot exist before the application
    bool activateQueued = false;
    double dpiX = 96.0;
    double dpiY = 96.0;
    QMargins frame;  // what the window manager said it will put around the form, before it is shown
};

// Never destroyed: End() skips destructors, and Qt's own exit on a lost X
// connection must not tear widgets down after their application.
Runtime& State() {
    static Runtime* const runtime = new Runtime;
    return *runtime;
}

int PixelsX(double twips) { return support::Pixels(twips, State().dpiX); }
int PixelsY(double twips) { return support::Pixels(twips, State().dpiY); }
float TwipsX(int pixels) { return support::Twips(pixels, State().dpiX); }
float TwipsY(int pixels) { return support::Twips(pixels, State().dpiY); }

QColor FromBgr(std::int32_t colour) {
    const auto c = static_cast<std::uint32_t>(colour);
    return QColor(static_cast<int>(c & 0xFFu), static_cast<int>((c >> 8) & 0xFFu), static_cast<int>((c >> 16) & 0xFFu));
}

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

using support::Describe;
using support::ProgrammingError;

// Labels break lines at CR LF (and at a lone CR or LF, as the caption's writer meant).
QString LabelText(std::string_view caption) {
    QString text = FromUtf8(caption);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// ---- X11 details, all on Qt's own connection (null when Qt is not on xcb) ----

xcb_connection_t* XConnection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply != nullptr) atom = reply->atom;
    std::free(reply);
    return atom;
}

// Qt 6 has no call for it: _NET_WM_STATE on a window that is not mapped yet is
// what the window manager reads when it maps it, and Qt keeps the atoms it finds
// there when it adds its own.
void KeepOutOfTaskbar(QWidget& window) {
    xcb_connection_t* c = XConnection();
    if (c == nullptr) return;
    const auto w = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = Atom(c, name);
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()),
                        atoms.data());
    xcb_flush(c);
}

// Qt asks the window manager for a resize handle and the resize function even
// where minimum and maximum size agree; a fixed frame offers neither.
void DropResizeFromFrame(QWidget& window) {
    xcb_connection_t* c = XConnection();
    if (c == nullptr) return;
    const auto w = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t hints = Atom(c, "_MOTIF_WM_HINTS");
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, hints, hints, 0, 5), nullptr);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 5 * 4) {
        std::array<std::uint32_t, 5> values{};  // flags, functions, decorations, input mode, status
        std::memcpy(values.data(), xcb_get_property_value(reply), sizeof values);
        constexpr std::uint32_t hasFunctions = 1, hasDecorations = 2;
        constexpr std::uint32_t allFunctions = 1, resizeFunction = 2, allDecorations = 1, resizeHandle = 4;
        if ((values[0] & hasFunctions) && !(values[1] & allFunctions)) values[1] &= ~resizeFunction;
        if ((values[0] & hasDecorations) && !(values[2] & allDecorations)) values[2] &= ~resizeHandle;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, hints, hints, 32, 5, values.data());
        xcb_flush(c);
    }
    std::free(reply);
}

// Whether something on this X server activates windows: a window manager owns
// the manager selection of the window's screen, or announces itself by EWMH.
bool WindowManagerRunning(QWidget& window) {
    xcb_connection_t* c = XConnection();
    if (c == nullptr) return true;  // other platforms activate shown windows themselves
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(window.winId())), nullptr);
    if (tree == nullptr) return false;
    const xcb_window_t root = tree->root;
    std::free(tree);

    int screen = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem && it.data->root != root; xcb_screen_next(&it))
        ++screen;
    const std::string selection = "WM_S" + std::to_string(screen);
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, Atom(c, selection.c_str())), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    if (owned) return true;

    // A manager that died leaves the root's property behind; its check window
    // then no longer names itself.
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    auto checkWindow = [&](xcb_window_t on) -> xcb_window_t {
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t named = XCB_NONE;
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            std::memcpy(&named, xcb_get_property_value(reply), sizeof named);
        std::free(reply);
        return named;
    };
    const xcb_window_t manager = checkWindow(root);
    return manager != XCB_NONE && checkWindow(manager) == manager;
}

// Asks the window manager, before the window is mapped, which frame it will
// put around it (_NET_REQUEST_FRAME_EXTENTS); none where it does not answer in
// good time. The answer comes as a property of the window, so the wait is a
// few property reads, not events Qt would otherwise read itself.
QMargins RequestFrameExtents(QWidget& window) {
    xcb_connection_t* c = XConnection();
    if (c == nullptr || !WindowManagerRunning(window)) return {};
    const auto w = static_cast<xcb_window_t>(window.winId());
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (tree == nullptr) return {};
    const xcb_window_t root = tree->root;
    std::free(tree);

    // A manager that will answer says so in the list of what it supports;
    // asking one that will not would only cost the wait.
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    auto* supported = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool answers = false;
    if (supported && supported->type == XCB_ATOM_ATOM && supported->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported));
        const auto* end = atoms + xcb_get_property_value_length(supported) / 4;
        answers = std::find(atoms, end, request) != end;
    }
    std::free(supported);
    if (!answers) return {};

    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);

    const auto deadline = std::chrono::steady_clock::now() + FrameExtentsGuard;
    do {
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        std::array<std::uint32_t, 4> e{};  // left, right, top, bottom
        const bool answered = reply && reply->format == 32 && xcb_get_property_value_length(reply) == sizeof e;
        if (answered) std::memcpy(e.data(), xcb_get_property_value(reply), sizeof e);
        std::free(reply);
        // Sizes beyond any screen are not a frame.
        if (answered && std::all_of(e.begin(), e.end(), [](std::uint32_t v) { return v < 4096; }))
            return QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]),
                            static_cast<int>(e[3]));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

// ---- The window and its controls ----

Control* FindButton(bool Control::*role) { return support::FindButton(State().controls, role); }

void QueueActivate();

class FormWindow final : public QWidget {
public:
    FormWindow(Qt::WindowFlags flags, bool fixed, bool inTaskbar, bool minimisable)
        : QWidget(nullptr, flags), fixed_(fixed), inTaskbar_(inTaskbar), minimisable_(minimisable) {}

    // On X, what a window manager reads when it maps the window: set before the
    // frame is asked for, since it decides the frame.
    void PrepareForWindowManager() {
        if (!inTaskbar_) KeepOutOfTaskbar(*this);
        if (fixed_) DropResizeFromFrame(*this);
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowActivate) QueueActivate();
        return QWidget::event(e);
    }

    // Some window managers offer to minimise every window whatever its hints
    // say. One that must not be minimised, and has no task-bar button to come
    // back from, comes straight back.
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange && !minimisable_ && (windowState() & Qt::WindowMinimized))
            QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); });
        QWidget::changeEvent(e);
    }

    // Every way of closing arrives here: the frame's close button, the window
    // manager's WM_DELETE_WINDOW, and Unload.
    void closeEvent(QCloseEvent* e) override {
        std::int16_t cancel = 0;
        if (State().handlers.unload) State().handlers.unload(cancel);
        if (cancel != 0) {
            e->ignore();
            return;
        }
        End();  // the program's only window is going
    }

    // Keys that the focused control left: Enter presses the default button and
    // Esc the cancel button, wherever the focus is.
    void keyPressEvent(QKeyEvent* e) override {
        const bool plain = (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
        Control* button = nullptr;
        if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
            button = FindButton(&Control::isDefault);
        else if (plain && e->key() == Qt::Key_Escape)
            button = FindButton(&Control::isCancel);
        if (button != nullptr && button->widget->isEnabled()) {
            e->accept();
            static_cast<QPushButton*>(button->widget)->click();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    bool fixed_;
    bool inTaskbar_;
    bool minimisable_;
};

void QueueActivate() {
    Runtime& rt = State();
    if (rt.activateQueued || !rt.window) return;
    rt.activateQueued = true;
    // Activate may never return (it can run the program's own loop): call it
    // from the top of the event loop, not from inside the event that caused it.
    // Tied to the window, so a window replaced by another Load drops it.
    QMetaObject::invokeMethod(
        rt.window.get(),
        [] {
            if (State().handlers.activate) State().handlers.activate();
        },
        Qt::QueuedConnection);
}

// A command button whose access key presses it at once: Qt's own mnemonic
// animates the press and clicks 100 ms later, a delay a tester should not add.
class CommandButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Shortcut && isEnabled()) {
            setFocus(Qt::ShortcutFocusReason);
            click();
            return true;
        }
        return QPushButton::event(e);
    }
};

class ShapeWidget final : public QWidget {
public:
    ShapeWidget(QWidget* parent, const Control& control) : QWidget(parent), control_(control) {
        setAttribute(Qt::WA_TransparentForMouseEvents);  // a drawing, not a target
    }

protected:
    // A lamp changes colour the moment its input does: the repaint is a copy of
    // a picture drawn once for each look, not antialiased drawing every time.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, Drawn(size(), devicePixelRatioF()));
    }

private:
    struct Look {
        int width, height, shape, backStyle;
        std::int32_t backColor, borderColor;
        qreal ratio;
        bool operator==(const Look&) const = default;
    };

    QPixmap Drawn(QSize size, qreal ratio) const {
        const Look look{size.width(), size.height(), control_.shape, control_.backStyle, control_.backColor,
                        control_.borderColor, ratio};
        // Every lamp shares the few looks there are; a bound keeps changing colours from piling up.
        static std::vector<std::pair<Look, QPixmap>> drawn;
        for (const auto& [l, pixmap] : drawn)
            if (l == look) return pixmap;
        if (drawn.size() >= 32) drawn.clear();
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        Draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        drawn.emplace_back(look, pixmap);
        return pixmap;
    }

    void Draw(QPainter& painter, QRectF box) const {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(FromBgr(control_.borderColor), 1.0));
        painter.setBrush(control_.backStyle == 1 ? QBrush(FromBgr(control_.backColor)) : QBrush(Qt::NoBrush));
        const int shape = control_.shape;
        if (shape == 1 || shape == 3 || shape == 5) {  // square, circle, rounded square: centred, the smaller side
            const qreal side = std::min(box.width(), box.height());
            box = QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        }
        box.adjust(0.5, 0.5, -0.5, -0.5);  // the 1-px outline on pixel centres, inside the box
        switch (shape) {
            case 2:
            case 3: painter.drawEllipse(box); break;
            case 4:
            case 5: {
                const qreal radius = std::min(box.width(), box.height()) / 6;
                painter.drawRoundedRect(box, radius, radius);
                break;
            }
            default: painter.drawRect(box); break;
        }
    }

    const Control& control_;
};

// A frame repaints beneath every lamp change inside it. The style draws a
// frame through a fresh picture lookup and text measuring each time, a third of
// a lamp change's cost; drawn once into a picture it is a copy.
class FrameBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        // Text drawn into a transparent picture comes out a shade different
        // from text drawn in place: a titled frame is drawn each time.
        if (!title().isEmpty()) {
            QGroupBox::paintEvent(event);
            return;
        }
        const qreal ratio = devicePixelRatioF();
        if (drawn_.isNull() || drawn_.deviceIndependentSize() != QSizeF(size()) || drawn_.devicePixelRatio() != ratio) {
            QStyleOptionGroupBox option;
            initStyleOption(&option);
            drawn_ = QPixmap(size() * ratio);
            drawn_.setDevicePixelRatio(ratio);
            drawn_.fill(Qt::transparent);
            QPainter painter(&drawn_);
            style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, drawn_);
    }

    // Style, font, palette, enabled, the window's activation: draw afresh.
    void changeEvent(QEvent* event) override {
        drawn_ = QPixmap();
        QGroupBox::changeEvent(event);
    }

private:
    QPixmap drawn_;  // the untitled frame; its size and pixel ratio tell whether it still fits
};

Qt::WindowFlags FrameFlags(const FormDescription& form) {
    constexpr Qt::WindowFlags titled =
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    switch (form.borderStyle) {
        case 0: return Qt::Window | Qt::FramelessWindowHint;
        case 3: return Qt::Dialog | titled;  // fixed dialog: title and close only
        case 4:
        case 5: return Qt::Tool | titled;
        default: {
            Qt::WindowFlags flags = Qt::Window | titled;
            if (form.minButton) flags |= Qt::WindowMinimizeButtonHint;
            if (form.maxButton) flags |= Qt::WindowMaximizeButtonHint;
            return flags;
        }
    }
}

void LoadIcon(std::span<const std::uint8_t> bytes, QIcon& icon) {
    Runtime& rt = State();
    rt.icon.reset();
    if (bytes.empty()) return;
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QImage nearest;  // the picture is the image nearest 32 x 32, the standard icon size
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        if (image.isNull()) break;
        icon.addPixmap(QPixmap::fromImage(image));
        if (nearest.isNull() || std::abs(image.width() - 32) < std::abs(nearest.width() - 32)) nearest = image;
    }
    if (nearest.isNull()) {
        std::fprintf(stderr, "quorvane: the window icon cannot be read (%s)\n", qPrintable(reader.errorString()));
        return;
    }
    rt.icon = std::make_unique<Picture>(Picture{QPixmap::fromImage(nearest)});
}

QWidget* Container(std::string_view container, const FormDescription& form) {
    if (container == form.name) return State().window.get();
    for (auto& c : State().controls)
        if (!c->isForm && c->kind == ControlKind::Frame && c->name == container) return c->widget;
    ProgrammingError("\"" + std::string(container) + "\" is not a frame of " + std::string(form.name) +
                     " created before the controls it holds");
}

QWidget* MakeWidget(Control& c, const ControlDescription& d, QWidget* parent) {
    switch (d.kind) {
        case ControlKind::Frame: {
            auto* box = new FrameBox(parent);
            if (!d.caption.empty()) box->setTitle(FromUtf8(d.caption));
            return box;
        }
        case ControlKind::Image: {
            auto* image = new QLabel(parent);
            image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return image;
        }
        case ControlKind::Label: {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(false);
            label->setText(LabelText(d.caption));
            return label;
        }
        case ControlKind::Shape: return new ShapeWidget(parent, c);
        case ControlKind::CommandButton: {
            auto* button = new CommandButton(FromUtf8(d.caption), parent);  // Qt reads "&X" as we do
            button->setAutoDefault(false);
            button->setDefault(d.isDefault);
            button->setFocusPolicy(Qt::StrongFocus);
            QObject::connect(button, &QPushButton::clicked, button, [&c] {
                if (State().handlers.click) State().handlers.click(c.name, c.index);
            });
            return button;
        }
    }
    ProgrammingError("control " + Describe(d.name, d.index) + " is of an unknown kind");
}

void Build(const FormDescription& form) {
    Runtime& rt = State();
    const bool fixed = form.borderStyle != 2 && form.borderStyle != 5;

    auto formControl = std::make_unique<Control>();
    formControl->name = form.name;
    formControl->isForm = true;
    formControl->caption = form.caption;
    auto* window = new FormWindow(FrameFlags(form), fixed, form.showInTaskbar, form.minButton);
    rt.window.reset(window);
    window->setObjectName(FromUtf8(form.name));
    window->setWindowTitle(FromUtf8(form.caption));
    window->setFont(DefaultFont());
    // The design size is the client area, so nothing near the edges is cut off.
    const QSize client(PixelsX(form.width), PixelsY(form.height));
    if (fixed)
        window->setFixedSize(client);
    else
        window->resize(client);
    window->move(PixelsX(form.left), PixelsY(form.top));
    QIcon icon;
    LoadIcon(form.icon, icon);
    if (!icon.isNull()) window->setWindowIcon(icon);
    formControl->widget = window;
    rt.controls.push_back(std::move(formControl));

    for (const ControlDescription& d : form.controls) {
        QWidget* parent = Container(d.container, form);
        auto c = std::make_unique<Control>();
        c->name = d.name;
        c->index = d.index;
        c->kind = d.kind;
        c->caption = d.caption;
        c->backColor = d.backColor;
        c->borderColor = d.borderColor;
        c->shape = d.shape;
        c->backStyle = d.backStyle;
        c->autoSize = d.autoSize;
        c->isDefault = d.isDefault;
        c->isCancel = d.isCancel;
        c->tabIndex = d.tabIndex;
        QWidget* w = MakeWidget(*c, d, parent);
        w->setObjectName(FromUtf8(Describe(d.name, d.index)));
        if (d.kind != ControlKind::CommandButton) w->setFocusPolicy(Qt::NoFocus);
        w->setGeometry(PixelsX(d.left), PixelsY(d.top), PixelsX(d.width), PixelsY(d.height));
        if (d.autoSize && d.kind == ControlKind::Label) w->adjustSize();
        c->widget = w;
        rt.controls.push_back(std::move(c));
    }

    // Frames and buttons are windows of their own and lie above the drawn
    // controls (labels, images, shapes) of their container.
    std::vector<Control*> tabOrder;
    for (auto& c : rt.controls) {
        if (c->isForm) continue;
        if (c->kind == ControlKind::Frame || c->kind == ControlKind::CommandButton) c->widget->raise();
        if (c->widget->focusPolicy() != Qt::NoFocus && c->tabIndex != NoTabIndex) tabOrder.push_back(c.get());
    }
    std::stable_sort(tabOrder.begin(), tabOrder.end(),
                     [](const Control* a, const Control* b) { return a->tabIndex < b->tabIndex; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1]->widget, tabOrder[i]->widget);
    if (!tabOrder.empty()) tabOrder.front()->widget->setFocus();
}

void ApplyBackground(Control& c) {
    QPalette palette = c.widget->palette();
    palette.setColor(QPalette::Window, FromBgr(c.backColor));
    palette.setColor(QPalette::Button, FromBgr(c.backColor));
    c.widget->setPalette(palette);
    c.widget->setAutoFillBackground(true);
}

// Until the window manager has framed the form, Qt knows only its client area
// and places the window by it; the frame is the one the manager announced.
bool Framed(const QWidget& window) { return window.frameGeometry().size() != window.size(); }
QPoint ClientOffset(const QWidget& window) {
    return Framed(window) ? QPoint() : QPoint(State().frame.left(), State().frame.top());
}

QRect OuterRect(const Control& c) {
    if (!c.isForm) return c.widget->geometry();
    const QWidget& window = *c.widget;
    if (Framed(window)) return window.frameGeometry();
    return QRect(window.pos() - ClientOffset(window), window.size().grownBy(State().frame));
}

// Puts the form's outer top-left corner at `outer`.
void MoveOuter(Control& form, QPoint outer) { form.widget->move(outer + ClientOffset(*form.widget)); }

}  // namespace

QFont DefaultFont() {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    // Noto CJK has kana, kanji and the arrows; IPA Gothic is the smaller
    // alternative; fontconfig fills in from whatever else is installed.
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
    font.setPixelSize(PixelsY(FontTwips));
    return font;
}

QWidget* Window() { return State().window.get(); }

void ShowWindow() {
    Runtime& rt = State();
    if (!rt.window) ProgrammingError("Show before Load");
    QWidget& window = *rt.window;
    window.show();
    // Without a window manager nothing would activate the window; where there
    // is one, it normally activates it at once.
    if (!WindowManagerRunning(window) || window.isActiveWindow())
        QueueActivate();
    else
        QTimer::singleShot(ActivateFallbackMs, &window, [] { QueueActivate(); });
}

}  // namespace forms::qt

namespace forms {

using qt::State;

bool Load(const FormDescription& form, const Handlers& handlers, int& argc, char** argv) {
    qt::Runtime& rt = State();
    if (rt.app == nullptr) {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            rt.app = existing;
        } else {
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
        rt.dpiX = screen->logicalDotsPerInchX();
        rt.dpiY = screen->logicalDotsPerInchY();
    }
    // Widgets first: shapes paint from their controls' data.
    rt.window.reset();
    rt.controls.clear();
    rt.activateQueued = false;
    rt.handlers = handlers;
    qt::Build(form);
    // Load reads the window's outer size, frame included, before it is shown.
    rt.window->PrepareForWindowManager();
    rt.frame = qt::RequestFrameExtents(*rt.window);
    if (rt.handlers.load) rt.handlers.load();
    qt::WarnIfNoJapaneseFont(*rt.window);
    return true;
}

void Show() {
    qt::ShowWindow();
    QApplication::exec();
    End();  // nothing quits the loop; should anything, the program still ends here
}

Control& Get(std::string_view name, std::int16_t index) { return support::Find(State().controls, name, index); }

float Left(const Control& form) { return qt::TwipsX(qt::OuterRect(form).x()); }
float Top(const Control& form) { return qt::TwipsY(qt::OuterRect(form).y()); }
float Width(const Control& form) { return qt::TwipsX(qt::OuterRect(form).width()); }
float Height(const Control& form) { return qt::TwipsY(qt::OuterRect(form).height()); }
void SetLeft(Control& form, float twips) { qt::MoveOuter(form, {qt::PixelsX(twips), qt::OuterRect(form).y()}); }
void SetTop(Control& form, float twips) { qt::MoveOuter(form, {qt::OuterRect(form).x(), qt::PixelsY(twips)}); }

std::string Caption(const Control& control) { return control.caption; }

void SetCaption(Control& control, std::string_view text) {
    control.caption = text;
    if (control.isForm) {
        control.widget->setWindowTitle(qt::FromUtf8(text));
        return;
    }
    switch (control.kind) {
        case ControlKind::Label: {
            auto* label = static_cast<QLabel*>(control.widget);
            label->setText(qt::LabelText(text));
            if (control.autoSize) label->adjustSize();
            break;
        }
        case ControlKind::CommandButton: static_cast<QPushButton*>(control.widget)->setText(qt::FromUtf8(text)); break;
        case ControlKind::Frame: static_cast<QGroupBox*>(control.widget)->setTitle(qt::FromUtf8(text)); break;
        case ControlKind::Image:
        case ControlKind::Shape: break;  // no text to show
    }
}

const Picture* Icon(const Control&) { return State().icon.get(); }

void SetPicture(Control& image, const Picture* picture) {
    if (image.isForm || image.kind != ControlKind::Image)
        qt::ProgrammingError(image.name + " is not an image control; it shows no picture");
    auto* label = static_cast<QLabel*>(image.widget);
    if (picture == nullptr || picture->pixmap.isNull()) {
        label->clear();
        return;
    }
    // Shown at its own size in the control's top-left corner; the box keeps its designed size.
    label->setPixmap(picture->pixmap);
}

std::int32_t BackColor(const Control& shape) { return shape.backColor; }

// Called several times a pass of the display loop: only what changed is repainted.
void SetBackColor(Control& shape, std::int32_t colour) {
    if (shape.backColor == colour) return;
    shape.backColor = colour;
    if (!shape.isForm && shape.kind == ControlKind::Shape)
        shape.widget->update();
    else
        qt::ApplyBackground(shape);
}

float ScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qt::TwipsX(screen->geometry().width()) : 0.0f;
}

float ScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qt::TwipsY(screen->geometry().height()) : 0.0f;
}

void DoEvents() {
    if (QCoreApplication::instance() == nullptr) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A loop that calls this without pause would otherwise keep the processor
    // until the scheduler takes it away: an X server sharing the core then
    // waits milliseconds to deliver the next key or to put the last paint on
    // the screen. Hand the rest of the turn to whatever is waiting to run; with
    // nothing waiting this returns at once.
    sched_yield();
}

void Unload(Control& form) {
    if (!form.isForm) qt::ProgrammingError(form.name + " is a control, not a form: it cannot be unloaded");
    form.widget->close();
}

void End() {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace forms
