// SPDX-License-Identifier: MIT
#include "lamp_watch.h"

#include <sched.h>
#include <xcb/damage.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench/measure.h"

namespace measure {

using namespace std::chrono_literals;

namespace {

// Finds the root visual's description by its id, walking every depth of the first screen; the
// caller needs its colour masks to split raw pixels.
const xcb_visualtype_t* RootVisual(const xcb_setup_t* setup) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) return v.data;
    return nullptr;
}

}  // namespace

LampWatch::LampWatch(Window window, int rootX, int rootY)
    : x_(static_cast<std::int16_t>(rootX)), y_(static_cast<std::int16_t>(rootY)) {
    // A fresh server turns away a few first connections.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // xcb_connect hands back an object even when it fails, so each failed one is disconnected.
        // Resetting c_ to null lets the check after the loop tell that all 50 tries, about five
        // seconds, failed.
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_) == 0) break;
        xcb_disconnect(c_);
        c_ = nullptr;
        std::this_thread::sleep_for(100ms);
    }
    if (c_ == nullptr) Fail("cannot connect to the X server on $DISPLAY");
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
    if (ext == nullptr || !ext->present) Fail("the X server has no Damage extension");
    // The server assigns extension event numbers at run time, so the code is its base plus the
    // notify offset.
    damageEvent_ = ext->first_event + XCB_DAMAGE_NOTIFY;
    // Damage expects the client to state its version before any other request; the reply itself is
    // not needed.
    std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    const xcb_setup_t* setup = xcb_get_setup(c_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    const xcb_visualtype_t* visual = RootVisual(setup);
    if (visual == nullptr) Fail("no root visual");
    red_ = visual->red_mask, green_ = visual->green_mask, blue_ = visual->blue_mask;
    // Reports until the connection closes.
    xcb_damage_create(c_, xcb_generate_id(c_), static_cast<xcb_drawable_t>(window),
                      XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // The server answers requests in order, so this reply means the damage object already exists.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // set up before any input
}

LampWatch::~LampWatch() { xcb_disconnect(c_); }

std::optional<double> LampWatch::TimeTo(kit::Rgb want, const std::function<void()>& act) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);  // reports of earlier drawing
    const auto t0 = Clock::now();
    act();
    // Counting from t0 leaves the first millisecond free of reads unless a drawing is reported.
    auto lastRead = t0;
    for (;;) {
        bool drawn = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            // The mask drops the top bit, which marks events sent by another client.
            if ((e->response_type & 0x7f) == damageEvent_) drawn = true;
            std::free(e);
        }
        const auto now = Clock::now();
        if (drawn || now - lastRead > 1ms) {
            lastRead = now;
            // The time includes the read's own round trip. A failed read is nullopt, never equal
            // to `want`, so the loop goes on.
            if (Pixel() == want) return Ms(Clock::now() - t0);
        }
        if (now - t0 > 1s) return std::nullopt;
        if (xcb_connection_has_error(c_) != 0) Fail("lost the X server");
        sched_yield();  // others on this core run (umockdev serves the pad from a thread here)
    }
}

// The pixel, its reply polled for rather than waited on.
std::optional<kit::Rgb> LampWatch::Pixel() {
    const auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x_, y_, 1, 1, ~0u);
    // Polling for a reply does not send buffered requests; without this flush the loop below could
    // spin forever.
    xcb_flush(c_);
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    while (xcb_poll_for_reply(c_, cookie.sequence, &reply, &error) == 0) {
        if (xcb_connection_has_error(c_) != 0) Fail("lost the X server");
        sched_yield();
    }
    // After an error reply stays null, and freeing a null error is harmless.
    std::free(error);
    if (reply == nullptr) return std::nullopt;
    auto* image = static_cast<xcb_get_image_reply_t*>(reply);
    std::optional<kit::Rgb> rgb;
    if (xcb_get_image_data_length(image) >= 4) {  // a 24/32-bit visual, in our byte order
        std::uint32_t p = 0;
        std::memcpy(&p, xcb_get_image_data(image), sizeof p);
        rgb = kit::FromPixel(p, red_, green_, blue_);
    }
    // The image data lies inside the reply, so it is freed only after decoding.
    std::free(reply);
    return rgb;
}

}  // namespace measure
