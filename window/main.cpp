// Until the tester window lands: discover the joystick and report what was found.
#include <cstdio>

#include "input/joy_input.h"

int main() {
    const std::int32_t edgeZone = 16384;
    JoyInput::InitJoystick(edgeZone);
    if (JoyInput::JoyID == -2)
        std::puts("A joystick answered, but its capabilities could not be read.");
    else if (JoyInput::JoyID == -1)
        std::puts("No joystick found.");
    else
        std::printf("Controller %d, %d buttons.\n", JoyInput::JoyID + 1, JoyInput::JoyNumButtons);
    return 0;
}
