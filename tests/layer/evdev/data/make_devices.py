#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the simulated evdev devices of the joystick layer tests.

Each device becomes NAME.umockdev (sysfs attributes and udev properties of the
input device and its event node) and NAME.ioctl (the evdev ioctl replies that
libevdev asks for when it opens the node and when it resynchronises after a
SYN_DROPPED). umockdev answers a request only if one of that name and byte size
is recorded, so every size libevdev passes is recorded here (`UMOCKDEV_DEBUG=ioctl`
shows each request and its size). After changing a device below, run
`python3 make_devices.py` (from any folder); the written files are kept in the tree.
"""
import pathlib
import struct

# Event types and codes from <linux/input-event-codes.h>.
EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_MSC, EV_SW, EV_LED, EV_SND, EV_REP, EV_FF = (
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x11, 0x12, 0x14, 0x15)
REL_X, REL_Y, REL_WHEEL = 0x00, 0x01, 0x08
ABS_X, ABS_Y, ABS_Z, ABS_RZ, ABS_HAT0X, ABS_HAT0Y = 0x00, 0x01, 0x02, 0x05, 0x10, 0x11
KEY_HOMEPAGE, BTN_0, BTN_LEFT, BTN_RIGHT, BTN_MIDDLE = 0xac, 0x100, 0x110, 0x111, 0x112
BTN_SOUTH, BTN_EAST = 0x130, 0x131  # BTN_SOUTH .. BTN_THUMBR are 0x130 .. 0x13e
BTN_TRIGGER_HAPPY1 = 0x2c0
INPUT_PROP_ACCELEROMETER = 0x06
KEYBOARD_KEYS = range(1, 84)  # KEY_ESC .. KEY_KPDOT: enough for udev to call it a keyboard
LED_NUML, LED_CAPSL, LED_SCROLLL = 0, 1, 2

# Buffer sizes libevdev passes on x86-64: whole unsigned longs holding each
# type's bits (KEY_CNT 0x300 bits: 96 bytes; FF_CNT 0x80: 16; the rest fit one),
# and 255 bytes for the name, phys and uniq strings.
BITS_BYTES = {EV_SYN: 8, EV_KEY: 96, EV_REL: 8, EV_ABS: 8, EV_MSC: 8, EV_SW: 8, EV_LED: 8, EV_SND: 8, EV_FF: 16}
STATE_BYTES = {"EVIOCGKEY": 96, "EVIOCGLED": 8, "EVIOCGSW": 8}
STRING_BYTES = 255
EVDEV_MAJOR = 13

PAD_BUTTONS = range(BTN_SOUTH, BTN_SOUTH + 4)
HAT = {ABS_HAT0X: (0, -1, 1), ABS_HAT0Y: (0, -1, 1)}


def pad(name, number, title, product, axes, keys=PAD_BUTTONS):
    """A game pad on USB: udev calls it a joystick."""
    return dict(name=name, number=number, title=title, bus=0x03, vendor=0x1209, product=product,
                udev={"ID_INPUT_JOYSTICK": "1"}, keys=keys, axes=axes,
                phys=f"usb-0000:00:14.0-{number}/input0")


def stick(value, low, high):
    """X and Y over one reported range, resting at `value`."""
    return {ABS_X: (value, low, high), ABS_Y: (value, low, high)}


DEVICES = [
    # Not joysticks: udev lists them before the pads, and they get no id.
    dict(name="keyboard", number=1, title="Quorvane Test Keyboard", bus=0x11, vendor=0x0001, product=0x0001,
         udev={"ID_INPUT_KEY": "1", "ID_INPUT_KEYBOARD": "1"}, phys="isa0060/serio0/input0",
         keys=KEYBOARD_KEYS, leds=[LED_NUML, LED_CAPSL, LED_SCROLLL], rep=(250, 33)),
    dict(name="tilt_sensor", number=2, title="Quorvane Test Tilt Sensor", bus=0x18, vendor=0x0000, product=0x0000,
         udev={"ID_INPUT_ACCELEROMETER": "1"}, props=[INPUT_PROP_ACCELEROMETER],
         axes={ABS_X: (0, -512, 511), ABS_Y: (0, -512, 511), ABS_Z: (256, -512, 511)}),
    dict(name="mouse", number=3, title="Quorvane Test Mouse", bus=0x03, vendor=0x1209, product=0xa0f3,
         udev={"ID_INPUT_MOUSE": "1"}, phys="usb-0000:00:14.0-3/input0",
         keys=[BTN_LEFT, BTN_RIGHT, BTN_MIDDLE], rel=[REL_X, REL_Y, REL_WHEEL]),
    # An old-style pad: unsigned 8-bit stick at rest in the middle, a D-pad as hat 0, eight buttons.
    pad("pad_u8", 4, "Quorvane Test Pad 8-bit", 0xa0f1, {**stick(128, 0, 255), **HAT},
        keys=range(BTN_SOUTH, BTN_SOUTH + 8)),
    # A modern pad: signed 16-bit stick and a third axis, fifteen buttons, no hat.
    pad("pad_s16", 5, "Quorvane Test Pad 16-bit", 0xa0f2, {**stick(0, -32768, 32767), ABS_Z: (0, -32768, 32767)},
        keys=range(BTN_SOUTH, BTN_SOUTH + 15)),
    # Reported ranges a driver may give. Event numbers run past 9 so that their
    # numeric order differs from the order of their names.
    pad("pad_10bit", 6, "Quorvane Test Pad 10-bit", 0xa0f4, stick(512, 0, 1023)),
    pad("pad_flat_zero", 7, "Quorvane Test Pad Flat 0", 0xa0f5, stick(0, 0, 0)),
    pad("pad_flat_high", 8, "Quorvane Test Pad Flat +40000", 0xa0f6, stick(40000, 40000, 40000)),
    pad("pad_flat_low", 9, "Quorvane Test Pad Flat -40000", 0xa0f7, stick(-40000, -40000, -40000)),
    pad("pad_wide30", 10, "Quorvane Test Pad 31-bit", 0xa0f8, stick(0, -2**30, 2**30)),
    pad("pad_wide31", 11, "Quorvane Test Pad 32-bit", 0xa0f9, stick(0, -2**31, 2**31 - 1)),
    pad("pad_inverted", 12, "Quorvane Test Pad Inverted", 0xa0fa, stick(512, 1023, 0)),
    # One axis and more buttons than the position record has bits for.
    pad("pad_one_axis", 13, "Quorvane Test Pad One Axis", 0xa0fb, {ABS_X: (128, 0, 255)},
        keys=range(BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY1 + 40)),
    # A D-pad and no stick; buttons on both sides of BTN_JOYSTICK.
    pad("pad_hat_only", 14, "Quorvane Test Pad Hat Only", 0xa0fc, HAT,
        keys=[KEY_HOMEPAGE, BTN_0, BTN_SOUTH, BTN_EAST, BTN_TRIGGER_HAPPY1]),
    # Pedals: Z and RZ, resting at the low end, and no X or Y.
    pad("pedals", 15, "Quorvane Test Pedals", 0xa0fd, {ABS_Z: (0, 0, 255), ABS_RZ: (0, 0, 255)}),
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
    for key, ev in (("keys", EV_KEY), ("rel", EV_REL), ("axes", EV_ABS), ("leds", EV_LED), ("rep", EV_REP)):
        if dev.get(key):
            types.add(ev)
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
    lines += [f"A: name={dev['title']}", f"A: phys={dev.get('phys', '')}",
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

    def string(name, text):
        # The kernel copies the string with its NUL and returns the bytes copied.
        data = text.encode() + b"\0"
        return line(name, len(data), data.ljust(STRING_BYTES, b"\0"))

    lines = [f"@DEV /dev/input/event{dev['number']}",
             line("EVIOCGVERSION", 0, struct.pack("<i", 0x010001)),
             line("EVIOCGID", 0, struct.pack("<4H", dev["bus"], dev["vendor"], dev["product"], 0x100)),
             string("EVIOCGNAME", dev["title"])]
    # A device without a physical path (uinput, say) answers ENOENT, which
    # libevdev accepts; these have one. None has a unique id: likewise ENOENT.
    if dev.get("phys"):
        lines.append(string("EVIOCGPHYS", dev["phys"]))
    lines.append(line("EVIOCGPROP", 8, bitmap(dev.get("props", []), 8)))
    codes = {EV_SYN: event_types(dev), EV_KEY: dev.get("keys", []), EV_REL: dev.get("rel", []),
             EV_ABS: dev.get("axes", {}), EV_MSC: [], EV_SW: [], EV_LED: dev.get("leds", []), EV_SND: [],
             EV_FF: []}
    for ev, bits in codes.items():
        size = BITS_BYTES[ev]
        lines.append(line(f"EVIOCGBIT({ev})", size, bitmap(bits, size)))
    # Nothing held, no LED lit, no switch on.
    for name, size in STATE_BYTES.items():
        lines.append(line(name, size, bytes(size)))
    if dev.get("rep"):
        lines.append(line("EVIOCGREP", 0, struct.pack("<2I", *dev["rep"])))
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
