// SPDX-License-Identifier: MIT
// qv_kwin_keys: types keys into a KWin Wayland session through KWin's fake-input
// protocol, which KWin 5.27 has where it lacks the virtual-keyboard one. Reads
// lines from standard input, "press CODE" or "release CODE" with a Linux key
// code, and answers each with "ok" once the compositor has it (a round trip),
// so that the caller knows when a key is down. One connection, one device: a
// key still held at the end of the input or of the connection is released.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

constexpr std::uint32_t Released = 0, Pressed = 1;
// The tests skip where the compositor has no fake input to offer.
constexpr int NoFakeInput = 77;

org_kde_kwin_fake_input* fake_input = nullptr;

void Global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    // keyboard_key came with version 4.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener RegistryListener{Global, GlobalRemove};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "qv_kwin_keys: cannot connect to the Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (fake_input == nullptr) {
        std::fprintf(stderr,
                     "qv_kwin_keys: the compositor offers no org_kde_kwin_fake_input of version 4 "
                     "(KWin offers it to trusted clients: KWIN_WAYLAND_NO_PERMISSION_CHECKS=1)\n");
        return NoFakeInput;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "quorvane tests", "types keys into the program under test");

    std::set<std::uint32_t> held;
    int status = 0;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string what;
        std::uint32_t code = 0;
        if (!(words >> what >> code) || (what != "press" && what != "release")) {
            std::fprintf(stderr, "qv_kwin_keys: not understood: %s\n", line.c_str());
            status = 2;
            break;
        }
        const bool down = what == "press";
        org_kde_kwin_fake_input_keyboard_key(fake_input, code, down ? Pressed : Released);
        if (down) held.insert(code);
        else held.erase(code);
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "qv_kwin_keys: the compositor closed the connection\n");
            return 1;
        }
        std::printf("ok\n");
        std::fflush(stdout);
    }
    for (const std::uint32_t code : held) org_kde_kwin_fake_input_keyboard_key(fake_input, code, Released);
    wl_display_roundtrip(display);
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
