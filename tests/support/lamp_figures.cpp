// SPDX-License-Identifier: MIT
// qv_lamp_figures: the kit's figures for the tester's lamps, for the tests
// written in Python: one JSON object with the eight lamps' centres (client-area
// pixels at 96 dpi, up, right, down, left, buttons 1 to 4) and the lamps'
// colours lit and dark, as the screen shows them, the window's client size, and
// the Exit button's rectangle (x, y, width, height).
#include <cmath>
#include <cstdio>

#include "tests/support/tester_window.h"
#include "window/form1.h"

int main() {
    std::printf("{\"centres\": [");
    for (int i = 0; i < kit::LampCount; ++i) {
        const kit::Point p = kit::LampCentre(i);
        std::printf("%s[%d, %d]", i == 0 ? "" : ", ", p.x, p.y);
    }
    const auto rgb = [](const kit::Rgb& c) { std::printf("[%d, %d, %d]", c.r, c.g, c.b); };
    std::printf("], \"on\": ");
    rgb(kit::LampOn);
    std::printf(", \"off\": ");
    rgb(kit::LampOff);
    const forms::FormDescription& form = Form1::Description();
    std::printf(", \"client\": [%ld, %ld]", std::lround(form.width / 15.0), std::lround(form.height / 15.0));
    const kit::Rect exit = kit::ClientRect("Command1");
    std::printf(", \"exit\": [%d, %d, %d, %d]}\n", exit.x, exit.y, exit.width, exit.height);
    return 0;
}
