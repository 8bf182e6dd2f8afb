// SPDX-License-Identifier: MIT
// The SDL joystick layer on SDL's virtual joysticks: how readings map onto the
// Windows platform's records, its errors, and the id list fixed at discovery.
//
// The layer discovers once per process, so every test here needs a process of
// its own: ctest runs each test alone; by hand, pick one with --gtest_filter.
#include "platform/joystick.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <umockdev.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

struct VirtualPad {
    const char* name;
    Uint16 axes, buttons, hats, vendor, product;
};

// Attached in this order before the first call. The first has nothing to read and
// must get no id, so the stick is id 0 and the many-button pad id 1.
constexpr VirtualPad Nothing{"Quorvane Virtual Nothing", 0, 0, 0, 0x1209, 0xb000};
constexpr VirtualPad Stick{"Quorvane Virtual Stick", 3, 4, 1, 0x1209, 0xb001};
// The em dash (3 bytes) straddles the end of the 32-byte name field.
constexpr VirtualPad ManyButtons{"Quorvane Virtual Pad 40 keys \u2014 wide", 1, 40, 0, 0x1209, 0xb002};

constexpr std::uint32_t StickId = 0;
constexpr std::uint32_t ManyButtonsId = 1;

// A record full of a byte pattern, to show what a call wrote or left alone.
template <typename Record>
Record Filled(unsigned char byte) {
    Record r;
    std::memset(&r, byte, sizeof r);
    return r;
}
template <typename Record>
bool SameBytes(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// SDL's allocations, counted through its own memory hooks.
std::atomic<int> sdlAllocations{0};
SDL_malloc_func sdlMalloc;
SDL_calloc_func sdlCalloc;
SDL_realloc_func sdlRealloc;
SDL_free_func sdlFree;
void* CountedMalloc(std::size_t size) {
    ++sdlAllocations;
    return sdlMalloc(size);
}
void* CountedCalloc(std::size_t count, std::size_t size) {
    ++sdlAllocations;
    return sdlCalloc(count, size);
}
void* CountedRealloc(void* block, std::size_t size) {
    ++sdlAllocations;
    return sdlRealloc(block, size);
}

class VirtualPads : public ::testing::Test {
protected:
    void SetUp() override {
        static bool discoveredBefore = false;
        if (std::exchange(discoveredBefore, true))
            GTEST_SKIP() << "needs a process of its own: run it alone with --gtest_filter";

        // Before SDL allocates anything.
        SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
        SDL_SetMemoryFunctions(CountedMalloc, CountedCalloc, CountedRealloc, sdlFree);
        bed_ = umockdev_testbed_new();  // empty: no host joystick shows up
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        Attach(Nothing);
        stick_ = Attach(Stick);
        many_ = Attach(ManyButtons);
        ASSERT_EQ(SDL_NumJoysticks(), 3) << "SDL sees more than the virtual pads";
    }
    void TearDown() override {
        if (bed_ != nullptr) g_object_unref(bed_);
    }

    // Attaches and opens a virtual pad; the handle sets its values.
    static SDL_Joystick* Attach(const VirtualPad& pad) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = pad.axes;
        desc.nbuttons = pad.buttons;
        desc.nhats = pad.hats;
        desc.vendor_id = pad.vendor;
        desc.product_id = pad.product;
        desc.name = pad.name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        return joystick;
    }

    static void Detach(SDL_Joystick* joystick) {
        const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == instance) {
                ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
                return;
            }
        }
        FAIL() << "virtual pad not found";
    }

    static JOYINFO Read(std::uint32_t id) {
        JOYINFO info = Filled<JOYINFO>(0xA5);
        EXPECT_EQ(joyGetPos(id, &info), JOYERR_NOERROR);
        return info;
    }

    UMockdevTestbed* bed_ = nullptr;
    SDL_Joystick* stick_ = nullptr;
    SDL_Joystick* many_ = nullptr;
};

TEST_F(VirtualPads, EveryPadWithSomethingToReadGetsAnIdInSdlOrder) {
    EXPECT_EQ(joyGetNumDevs(), 2u);

    JOYCAPSA caps{};
    ASSERT_EQ(joyGetDevCapsA(StickId, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_STREQ(caps.szPname, Stick.name);
    ASSERT_EQ(joyGetDevCapsA(ManyButtonsId, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_EQ(caps.wPid, ManyButtons.product);
}

TEST_F(VirtualPads, AxesRunFrom0To65535AndMissingAxesReadCentre) {
    struct Case {
        Sint16 sdl;
        std::uint32_t reported;
    };
    const Case cases[] = {{-32768, 0}, {-1, 32767}, {0, 32768}, {1, 32769}, {32767, 65535}};
    std::uint32_t JOYINFO::*const fields[] = {&JOYINFO::wXpos, &JOYINFO::wYpos, &JOYINFO::wZpos};

    for (int axis = 0; axis < 3; ++axis) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " at " << c.sdl);
            for (int other = 0; other < 3; ++other) SDL_JoystickSetVirtualAxis(stick_, other, 0);
            SDL_JoystickSetVirtualAxis(stick_, axis, c.sdl);
            const JOYINFO info = Read(StickId);
            for (int field = 0; field < 3; ++field)
                EXPECT_EQ(info.*fields[field], field == axis ? c.reported : 32768u) << "field " << field;
        }
    }

    // One axis only: Y and Z read centre whatever X does.
    for (const Sint16 x : {Sint16{-32768}, Sint16{32767}}) {
        SDL_JoystickSetVirtualAxis(many_, 0, x);
        const JOYINFO info = Read(ManyButtonsId);
        EXPECT_EQ(info.wXpos, x < 0 ? 0u : 65535u);
        EXPECT_EQ(info.wYpos, 32768u);
        EXPECT_EQ(info.wZpos, 32768u);
    }
}

TEST_F(VirtualPads, HatHeldTowardsAnEndOverridesTheStickOnThatAxisOnly) {
    // Stick off-centre on both axes: 12768 across, 52768 down.
    SDL_JoystickSetVirtualAxis(stick_, 0, -20000);
    SDL_JoystickSetVirtualAxis(stick_, 1, 20000);
    SDL_JoystickSetVirtualAxis(stick_, 2, 5000);
    struct Case {
        Uint8 hat;
        std::uint32_t x, y;
    };
    const Case cases[] = {
        {SDL_HAT_CENTERED, 12768, 52768}, {SDL_HAT_UP, 12768, 0},        {SDL_HAT_DOWN, 12768, 65535},
        {SDL_HAT_LEFT, 0, 52768},         {SDL_HAT_RIGHT, 65535, 52768}, {SDL_HAT_RIGHTUP, 65535, 0},
        {SDL_HAT_LEFTDOWN, 0, 65535},
        {SDL_HAT_LEFT | SDL_HAT_RIGHT, 12768, 52768},  // contradicts itself: the stick counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hat " << int{c.hat});
        SDL_JoystickSetVirtualHat(stick_, 0, c.hat);
        const JOYINFO info = Read(StickId);
        EXPECT_EQ(info.wXpos, c.x);
        EXPECT_EQ(info.wYpos, c.y);
        EXPECT_EQ(info.wZpos, 37768u);
    }
}

TEST_F(VirtualPads, ButtonIIsBitIForTheFirst32Buttons) {
    struct Case {
        int button;
        std::uint32_t bits;
    };
    const Case cases[] = {{0, 1u}, {1, 2u}, {30, 1u << 30}, {31, 1u << 31}, {32, 0u}, {39, 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button);
        SDL_JoystickSetVirtualButton(many_, c.button, SDL_PRESSED);
        EXPECT_EQ(Read(ManyButtonsId).wButtons, c.bits);
        SDL_JoystickSetVirtualButton(many_, c.button, SDL_RELEASED);
    }

    for (int button = 0; button < ManyButtons.buttons; ++button)
        SDL_JoystickSetVirtualButton(many_, button, SDL_PRESSED);
    EXPECT_EQ(Read(ManyButtonsId).wButtons, 0xFFFFFFFFu);

    SDL_JoystickSetVirtualButton(stick_, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick_, 3, SDL_PRESSED);
    EXPECT_EQ(Read(StickId).wButtons, 0b1001u);
}

TEST_F(VirtualPads, CapabilitiesDescribeThePadOnTheWindowsScale) {
    JOYCAPSA caps = Filled<JOYCAPSA>(0xA5);
    ASSERT_EQ(joyGetDevCapsA(StickId, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_EQ(caps.wMid, Stick.vendor);
    EXPECT_EQ(caps.wPid, Stick.product);
    EXPECT_STREQ(caps.szPname, Stick.name);
    EXPECT_EQ(caps.wXmin, 0u);
    EXPECT_EQ(caps.wYmin, 0u);
    EXPECT_EQ(caps.wZmin, 0u);
    EXPECT_EQ(caps.wXmax, 65535u);
    EXPECT_EQ(caps.wYmax, 65535u);
    EXPECT_EQ(caps.wZmax, 65535u);
    EXPECT_EQ(caps.wNumButtons, 4u);
    const unsigned char* tail = caps.reserved;
    for (std::size_t i = 0; i < sizeof caps.reserved; ++i) ASSERT_EQ(tail[i], 0) << "reserved byte " << i;

    ASSERT_EQ(joyGetDevCapsA(ManyButtonsId, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_EQ(caps.wNumButtons, 40u) << "every button counts, not only the 32 that have bits";
    // Cut before the character that does not fit whole, and terminated.
    EXPECT_EQ(std::string(caps.szPname), "Quorvane Virtual Pad 40 keys ");
}

TEST_F(VirtualPads, BadArgumentsAreRejectedAndLeaveTheRecordAlone) {
    ASSERT_EQ(joyGetNumDevs(), 2u);
    const JOYINFO untouchedInfo = Filled<JOYINFO>(0x5A);
    const JOYCAPSA untouchedCaps = Filled<JOYCAPSA>(0x5A);

    for (const std::uint32_t id : {2u, 3u, 0xFFFFFFFFu}) {
        JOYINFO info = untouchedInfo;
        EXPECT_EQ(joyGetPos(id, &info), JOYERR_PARMS) << "id " << id;
        EXPECT_TRUE(SameBytes(info, untouchedInfo));
    }
    EXPECT_EQ(joyGetPos(StickId, nullptr), JOYERR_PARMS);

    struct Case {
        std::uintptr_t id;
        std::uint32_t size;
    };
    const Case badCaps[] = {{2, sizeof(JOYCAPSA)},  {UINTPTR_MAX, sizeof(JOYCAPSA)},
                            {StickId, 0},           {StickId, sizeof(JOYCAPSA) - 1},
                            {StickId, sizeof(JOYCAPSA) + 1}};
    for (const Case& c : badCaps) {
        JOYCAPSA caps = untouchedCaps;
        EXPECT_EQ(joyGetDevCapsA(c.id, &caps, c.size), JOYERR_PARMS) << "id " << c.id << " size " << c.size;
        EXPECT_TRUE(SameBytes(caps, untouchedCaps));
    }
    EXPECT_EQ(joyGetDevCapsA(StickId, nullptr, sizeof(JOYCAPSA)), JOYERR_PARMS);
}

TEST_F(VirtualPads, UnpluggedPadAnswersUnpluggedAndOthersKeepTheirIds) {
    SDL_JoystickSetVirtualAxis(many_, 0, 32767);
    SDL_JoystickSetVirtualButton(many_, 2, SDL_PRESSED);
    ASSERT_EQ(Read(StickId).wXpos, 32768u);

    Detach(stick_);

    const JOYINFO untouchedInfo = Filled<JOYINFO>(0x5A);
    JOYINFO info = untouchedInfo;
    EXPECT_EQ(joyGetPos(StickId, &info), JOYERR_UNPLUGGED);
    EXPECT_TRUE(SameBytes(info, untouchedInfo));
    JOYCAPSA caps{};
    EXPECT_EQ(joyGetDevCapsA(StickId, &caps, sizeof caps), JOYERR_UNPLUGGED);

    EXPECT_EQ(joyGetNumDevs(), 2u);
    const JOYINFO other = Read(ManyButtonsId);
    EXPECT_EQ(other.wXpos, 65535u);
    EXPECT_EQ(other.wButtons, 0b100u);
}

TEST_F(VirtualPads, IdsAreThePadsSeenAtTheFirstCallAndStayFixed) {
    // Plugged in before the first call: discovered, after the others.
    SDL_Joystick* early = Attach({"Quorvane Virtual Early", 2, 2, 0, 0x1209, 0xb003});
    SDL_JoystickSetVirtualButton(early, 1, SDL_PRESSED);
    EXPECT_EQ(Read(2).wButtons, 0b10u);  // the first call of all
    ASSERT_EQ(joyGetNumDevs(), 3u);

    // Plugged in later, even in place of an unplugged pad: SDL sees it, it gets no id.
    Detach(stick_);
    SDL_Joystick* late = Attach(Stick);
    SDL_JoystickSetVirtualButton(late, 0, SDL_PRESSED);
    SDL_JoystickUpdate();
    EXPECT_EQ(SDL_NumJoysticks(), 4);
    EXPECT_EQ(joyGetNumDevs(), 3u);
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(3, &info), JOYERR_PARMS);
    EXPECT_EQ(joyGetPos(StickId, &info), JOYERR_UNPLUGGED);
}

TEST_F(VirtualPads, ReadingInALoopAllocatesNothing) {
    // joyGetPos runs in a display loop without pause: nothing may pile up, such
    // as SDL's queue of joystick events that nobody drains.
    JOYINFO info{};
    ASSERT_EQ(joyGetPos(StickId, &info), JOYERR_NOERROR);  // discovery may allocate
    const int before = sdlAllocations;
    for (int i = 0; i < 1000; ++i) {
        SDL_JoystickSetVirtualAxis(stick_, i % 3, static_cast<Sint16>(i * 61));
        SDL_JoystickSetVirtualButton(stick_, i % 4, static_cast<Uint8>(i % 2));
        SDL_JoystickSetVirtualHat(stick_, 0, i % 2 ? SDL_HAT_UP : SDL_HAT_CENTERED);
        joyGetPos(StickId, &info);
        joyGetPos(ManyButtonsId, &info);
    }
    EXPECT_EQ(sdlAllocations - before, 0);
}

}  // namespace
