#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the simulated evdev devices of the SDL layer tests.

Each device becomes NAME.umockdev (sysfs attributes and udev properties of the
input device and its event node) and NAME.ioctl (the evdev ioctl replies SDL
asks for when it probes and opens the node). After changing a device below,
run `python3 make_devices.py` (from any folder); the written files are kept
in the tree.
"""
import pathlib
import struct

# Event types and codes from <linux/input-event-codes.h>.
EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_LED, EV_REP, EV_FF = 0x00, 0x01, 0x02, 0x03, 0x11, 0x14, 0x15
REL_X, REL_Y, REL_WHEEL = 0x00, 0x01, 0x08
ABS_X, ABS_Y, ABS_Z, ABS_HAT0X, ABS_HAT0Y = 0x00, 0x01, 0x02, 0x10, 0x11
BTN_LEFT, BTN_RIGHT, BTN_MIDDLE = 0x110, 0x111, 0x112
BTN_SOUTH = 0x130  # BTN_SOUTH .. BTN_THUMBR are 0x130 .. 0x13e
INPUT_PROP_ACCELEROMETER = 0x06
KEYBOARD_KEYS = range(1, 84)  # KEY_ESC .. KEY_KPDOT: enough for udev to call it a keyboard
LED_NUML, LED_CAPSL, LED_SCROLLL = 0, 1, 2

# Sizes SDL passes: one unsigned long for EV_*, ABS_* and INPUT_PROP_* bits,
# two for FF_* bits, twelve for KEY_* bits, a 128-byte name buffer.
BITS_BYTES = {EV_SYN: 8, EV_KEY: 96, EV_REL: 8, EV_ABS: 8, EV_LED: 8, EV_FF: 16}
NAME_BYTES = 128
EVDEV_MAJOR = 13

DEVICES = [
    # Skipped devices first: udev lists them before the pads.
    dict(name="keyboard", number=1, title="Quorvane Test Keyboard", bus=0x11, vendor=0x0001, product=0x0001,
         udev={"ID_INPUT_KEY": "1", "ID_INPUT_KEYBOARD": "1"},
         keys=KEYBOARD_KEYS, leds=[LED_NUML, LED_CAPSL, LED_SCROLLL], rep=True),
    dict(name="tilt_sensor", number=2, title="Quorvane Test Tilt Sensor", bus=0x18, vendor=0x0000, product=0x0000,
         udev={"ID_INPUT_ACCELEROMETER": "1"}, props=[INPUT_PROP_ACCELEROMETER],
         axes={ABS_X: (0, -512, 511), ABS_Y: (0, -512, 511), ABS_Z: (256, -512, 511)}),
    dict(name="mouse", number=3, title="Quorvane Test Mouse", bus=0x03, vendor=0x1209, product=0xa0f3,
         udev={"ID_INPUT_MOUSE": "1"}, keys=[BTN_LEFT, BTN_RIGHT, BTN_MIDDLE], rel=[REL_X, REL_Y, REL_WHEEL]),
    # An old-style pad: unsigned 8-bit stick at rest in the middle, a D-pad as hat 0, eight buttons.
    dict(name="pad_u8", number=4, title="Quorvane Test Pad 8-bit", bus=0x03, vendor=0x1209, product=0xa0f1,
         udev={"ID_INPUT_JOYSTICK": "1"}, keys=range(BTN_SOUTH, BTN_SOUTH + 8),
         axes={ABS_X: (128, 0, 255), ABS_Y: (128, 0, 255), ABS_HAT0X: (0, -1, 1), ABS_HAT0Y: (0, -1, 1)}),
    # A modern pad: signed 16-bit stick and a third axis, fifteen buttons, no hat.
    dict(name="pad_s16", number=5, title="Quorvane Test Pad 16-bit", bus=0x03, vendor=0x1209, product=0xa0f2,
         udev={"ID_INPUT_JOYSTICK": "1"}, keys=range(BTN_SOUTH, BTN_SOUTH + 15),
         axes={ABS_X: (0, -32768, 32767), ABS_Y: (0, -32768, 32767), ABS_Z: (0, -32768, 32767)}),
]


def bitmap(bits, size):
    data = bytearray(size)
    for bit in bits:
        data[bit // 8] |= 1 << (bit % 8)
    return bytes(data)


def sysfs_bits(bits):
    """A capabilities/* attribute: unsigned longs in hex, most significant first."""
    words = [0] * (max(bits, default=0) // 64 + 1)
    for bit in bits:
        words[bit // 64] |= 1 << (bit % 64)
    return " ".join(f"{w:x}" for w in reversed(words))


def event_types(dev):
    types = {EV_SYN}
    if dev.get("keys"):
        types.add(EV_KEY)
    if dev.get("rel"):
        types.add(EV_REL)
    if dev.get("axes"):
        types.add(EV_ABS)
    if dev.get("leds"):
        types.add(EV_LED)
    if dev.get("rep"):
        types.add(EV_REP)
    return types


def describe(dev):
    n = dev["number"]
    parent = f"/devices/virtual/input/input{n}"
    product = f"{dev['bus']:x}/{dev['vendor']:x}/{dev['product']:x}/100"
    udev = {"ID_INPUT": "1", **dev["udev"]}
    if dev["vendor"]:
        udev.update(ID_VENDOR_ID=f"{dev['vendor']:04x}", ID_MODEL_ID=f"{dev['product']:04x}")
    lines = [f"P: {parent}/event{n}", f"N: input/event{n}", f"E: DEVNAME=/dev/input/event{n}",
             f"E: MAJOR={EVDEV_MAJOR}", f"E: MINOR={64 + n}", "E: SUBSYSTEM=input"]
    lines += [f"E: {k}={v}" for k, v in udev.items()]
    lines += [f"A: dev={EVDEV_MAJOR}:{64 + n}", ""]
    lines += [f"P: {parent}", f"E: PRODUCT={product}", f'E: NAME="{dev["title"]}"', "E: SUBSYSTEM=input"]
    lines += [f"E: {k}={v}" for k, v in udev.items()]
    lines += [f"A: name={dev['title']}",
              f"A: capabilities/ev={sysfs_bits(event_types(dev))}",
              f"A: capabilities/key={sysfs_bits(dev.get('keys', []))}",
              f"A: capabilities/rel={sysfs_bits(dev.get('rel', []))}",
              f"A: capabilities/abs={sysfs_bits(dev.get('axes', {}))}",
              f"A: properties={sysfs_bits(dev.get('props', []))}",
              f"A: id/bustype={dev['bus']:04x}", f"A: id/vendor={dev['vendor']:04x}",
              f"A: id/product={dev['product']:04x}", "A: id/version=0100", ""]
    return "\n".join(lines)


def ioctls(dev):
    def line(name, ret, data):
        return f"{name} {ret} {data.hex().upper()}"

    name = dev["title"].encode() + b"\0"
    lines = [f"@DEV /dev/input/event{dev['number']}",
             line("EVIOCGVERSION", 0, struct.pack("<i", 0x010001)),
             line("EVIOCGID", 0, struct.pack("<4H", dev["bus"], dev["vendor"], dev["product"], 0x100)),
             line("EVIOCGNAME", len(name), name.ljust(NAME_BYTES, b"\0")),
             line("EVIOCGPROP", 8, bitmap(dev.get("props", []), 8))]
    codes = {EV_SYN: event_types(dev), EV_KEY: dev.get("keys", []), EV_REL: dev.get("rel", []),
             EV_ABS: dev.get("axes", {}), EV_LED: dev.get("leds", []), EV_FF: []}
    for ev, bits in codes.items():
        size = BITS_BYTES[ev]
        lines.append(line(f"EVIOCGBIT({ev})", size, bitmap(bits, size)))
    lines.append(line("EVIOCGKEY", BITS_BYTES[EV_KEY], bytes(BITS_BYTES[EV_KEY])))
    for code, (value, low, high) in dev.get("axes", {}).items():
        lines.append(line(f"EVIOCGABS({code})", 0, struct.pack("<6i", value, low, high, 0, 0, 0)))
    return "\n".join(lines) + "\n"


def main():
    here = pathlib.Path(__file__).resolve().parent
    for dev in DEVICES:
        (here / f"{dev['name']}.umockdev").write_text(describe(dev))
        (here / f"{dev['name']}.ioctl").write_text(ioctls(dev))


if __name__ == "__main__":
    main()
