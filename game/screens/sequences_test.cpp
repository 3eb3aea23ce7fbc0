/*
 * Tests drive the sequence code through its register calls on console memory and check the words,
 * slots and routine calls it leaves behind. SequenceWorld supplies a cartridge image, a heap, an
 * input record and recording interpreters; a typical case plants a block, requests it, loads it
 * and then runs frames. That order matters: planting sets the block end that the request passes
 * on, and the request leaves the block addresses and the reload byte that the load works from. The
 * script start, release and view matrix cases skip that path and write slots or memory directly.
 * The last case lets the real camera, light and overlay interpreters play together.
 */
#include "screens/sequences.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/rom_image.hpp"
#include "screens/overlays.hpp"
#include "screens/sequence_camera.hpp"
#include "screens/sequence_decode.hpp"
#include "state/match_state.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using namespace sequence;

constexpr uint32_t kRomBlock = 0x00200000;  // cartridge offset of the planted block
constexpr uint32_t kHeap = 0x80500000;
constexpr uint32_t kInputRecord = 0x80480000;
constexpr uint32_t kLevelNumber = 0x80117F44;
// Hides the constant of the same name that the using directive brings in from sequence; both hold
// the same address.
constexpr uint32_t kTopRequested = 0x802195D8;
constexpr uint32_t kSubRequested = 0x802195C8;
constexpr uint32_t kFrameStep = 0x80219488;
// With a step of exactly 1, a script wait of n runs out after n frames, so expected frame counts
// can be read straight from the script bytes.
constexpr float kStep = 1.0f;

// A scripted-sequence world: the cartridge is a synthetic image read by a copying stand-in of the
// cartridge read, the heap hands out consecutive blocks, and every script type's interpreter records
// its calls.
struct SequenceWorld : testing::GameWorld {
    // The image reaches 64 KiB past the start of the block, which bounds the size of a planted
    // block.
    kiln::testing::RomImageBuilder rom{kRomBlock + 0x10000};
    uint32_t heap = kHeap;
    std::vector<uint32_t> reads;  // sizes of the cartridge reads
    kiln::testing::FakeFunction* input;

    SequenceWorld() {
        // Sizes are rounded up to a multiple of 8, so 23 bytes take 24 and the next block starts
        // 8-aligned. A size of 18400 is already a multiple, which leaves two consecutive lists
        // exactly 18400 bytes apart.
        fake(0x800ACEB4, "bump_alloc8").does([this](uint8_t*, RegisterContext* c) {
            const uint32_t size = (kiln::arg_u32(c, 0) + 7u) & ~7u;
            kiln::ret_u32(c, heap);
            heap += size;
        });
        fake(0x8009ED00, "rom_dma_read").does([this](uint8_t* r, RegisterContext* c) {
            const uint32_t from = kiln::arg_u32(c, 0), to = kiln::arg_u32(c, 1), size = kiln::arg_u32(c, 2);
            reads.push_back(size);
            const auto& image = rom.big_endian();
            // Bytes past the end of the image read as zero, so a read may run beyond it without
            // touching foreign memory.
            for (uint32_t i = 0; i < size; ++i) kiln::write8(r, to + i, from + i < image.size() ? image[from + i] : 0);
        });
        input = &fake(0x80098250, "input_read_player_merged").returns(kInputRecord);
        kiln::writef32(rdram, kFrameStep, kStep);
    }
    // Plants a block: level code, view variant, the scripts.
    void plant_block(uint8_t level, uint8_t variant, const std::vector<std::vector<uint8_t>>& scripts) {
        // The header is four bytes: level code, view variant and a big-endian 16-bit script count.
        // The high count byte is fixed at 0 here, so the helper can describe at most 255 scripts.
        std::vector<uint8_t> bytes = {level, variant, 0, static_cast<uint8_t>(scripts.size())};
        for (const auto& s : scripts) bytes.insert(bytes.end(), s.begin(), s.end());
        rom.put_bytes(kRomBlock, bytes);
        // Follows the bytes really planted, not the count in the header, so a case may change the
        // count afterwards and keep the true end. Until a block is planted the end equals the
        // start.
        block_end = kRomBlock + static_cast<uint32_t>(bytes.size());
    }
    // A recording interpreter that, like every interpreter's type command, types its slot on the
    // first call.
    kiln::testing::FakeFunction& interpreter(uint32_t vram, std::string name) {
        return fake(vram, std::move(name)).does([](uint8_t* r, RegisterContext* c) { type_slot(r, c); });
    }
    static void type_slot(uint8_t* r, RegisterContext* c) {
        const uint32_t slot = kiln::arg_u32(c, 0);
        // At the first call the decoder's byte register still holds the operand of the type
        // command, for example 50 from the bytes 8, 50. The check for 0xFFFF keeps later calls,
        // when that register may hold something else, from changing the type.
        if (kiln::read16(r, slot + 0xC) == kTypeNone) kiln::write16(r, slot + 0xC, kiln::read8(r, seq::kByte));
    }
    uint32_t request() { return call(sequence_request, {kRomBlock, block_end}); }
    // The returned slot is a view of an address in memory, so a copy kept across a call shows what
    // the call wrote.
    ScriptSlot slot(uint32_t n) { return script_slot(rdram, n); }
    // The frame runner reads newly pressed buttons from the word at offset 8 of the record that
    // the faked input routine returns.
    void press(uint32_t buttons) { kiln::write32(rdram, kInputRecord + 8, buttons); }

    uint32_t block_end = kRomBlock;
};

// Level code 255 marks a block without a sequence. The mode and level are given non-zero values
// first, so a refusal that wrote to them before giving up would show.
TEST(SequenceRequest, RefusesABlockWithoutASequenceAndChangesNothing) {
    SequenceWorld w;
    w.plant_block(255, 0, {});
    kiln::write32(w.rdram, kGameModeSetting, 1);
    kiln::write32(w.rdram, kLevelNumber, 7);
    EXPECT_EQ(w.request(), 0u);
    EXPECT_EQ(w.u32(kGameModeSetting), 1u);
    EXPECT_EQ(w.u32(kLevelNumber), 7u);
    EXPECT_EQ(kiln::read8(w.rdram, kReload), 0);
    EXPECT_EQ(w.u32(kBlockRomStart), 0u);
}

TEST(SequenceRequest, MapsTheLevelCodeAndSavesTheMatchMode) {
    struct Case {
        uint8_t code;
        uint32_t level;
    };
    // Codes past 24 keep the level that was set (7).
    for (Case c : {Case{0, 15}, Case{1, 0}, Case{9, 6}, Case{24, 25}, Case{25, 7}, Case{254, 7}}) {
        SequenceWorld w;
        w.plant_block(c.code, 0, {});
        kiln::write32(w.rdram, kGameModeSetting, 1);
        kiln::write32(w.rdram, kLevelNumber, 7);
        EXPECT_EQ(w.request(), 1u);
        EXPECT_EQ(w.u32(kLevelNumber), c.level) << int{c.code};
        EXPECT_EQ(w.u32(kGameModeSetting), 10u);
        EXPECT_EQ(w.u32(kSavedMatchMode), 1u);
        EXPECT_EQ(w.u32(kBlockRomStart), kRomBlock);
        EXPECT_EQ(w.u32(kBlockRomEnd), kRomBlock + 4);
        EXPECT_EQ(kiln::read8(w.rdram, kReload), 1);
        // The request makes one fixed 64-byte read even though this block is only 4 bytes long;
        // the scripts themselves are read later by the load.
        EXPECT_EQ(w.reads, (std::vector<uint32_t>{64}));
    }
}

// Origin 0 must leave both request words at zero, while origins 1 and 2 ask for top state 1 and
// sub state 3.
TEST(SequenceRequest, OnlyFrontEndOriginsRequestTheChangeToPlay) {
    for (uint8_t origin : {0, 1, 2}) {
        SequenceWorld w;
        w.plant_block(3, 0, {});
        kiln::write8(w.rdram, kOrigin, origin);
        w.request();
        EXPECT_EQ(w.u32(kTopRequested), origin != 0 ? 1u : 0u) << int{origin};
        EXPECT_EQ(w.u32(kSubRequested), origin != 0 ? 3u : 0u) << int{origin};
    }
}

// Camera (type 0), overlay (type 50), a script that ends before its type, and one of a type without an
// interpreter (5).
const std::vector<std::vector<uint8_t>> kFourScripts = {
    {8, 0, 1, 0, 10, 0}, {8, 50, 21, 'H', 'I', 0, 0}, {2, 2, 0}, {8, 5, 0}};

TEST(SequenceLoad, ReadsTheBlockRoundedToEvenAndStartsEveryScriptInTurn) {
    SequenceWorld w;
    w.plant_block(3, 2, kFourScripts);  // 4 + 6 + 7 + 3 + 3 = 23 bytes
    auto& camera = w.interpreter(0x800D25E0, "script_run_camera");
    auto& overlay = w.interpreter(0x800D441C, "script_run_overlay");
    kiln::writef32(w.rdram, kFactorBase, 1.0f);
    kiln::writef32(w.rdram, kFactorPerFov, 0.5f);
    kiln::writef32(w.rdram, kFieldOfView, 60.0f);
    kiln::writef64(w.rdram, kFactorCorrection, 0.75);
    kiln::writef32(w.rdram, 0x80074D04, 1.5f);
    w.request();
    // Drops the 64-byte read made by the request, so that the next check sees the load's own read
    // alone.
    w.reads.clear();
    w.call(sequence_load_scripts);

    EXPECT_EQ(w.reads, (std::vector<uint32_t>{24}));
    const uint32_t block = w.u32(kBlock);
    EXPECT_EQ(w.u32(kLoadedBlock), block);
    EXPECT_EQ(kiln::read8(w.rdram, kReload), 0);
    EXPECT_NE(w.u32(kOverlayLists), 0u);
    EXPECT_EQ(w.u32(kOverlayLists + 4) - w.u32(kOverlayLists), 18400u);
    EXPECT_EQ(w.u32(kCameraRecordAddress), kCameraRecord);
    // Variant 2: its display list and aspect; the factor 1 + 0.5 x 60 = 31, corrected by 0.75.
    EXPECT_EQ(w.u32(kViewList), 0x01000150u);
    EXPECT_EQ(kiln::readf32(w.rdram, kAspect), 1.5f);
    EXPECT_EQ(kiln::readf32(w.rdram, kViewFactor), 23.25f);

    // Each start is the previous one plus that script's length, after the 4-byte header: 4, 4 + 6
    // = 10, 10 + 7 = 17, 17 + 3 = 20. A script that ends before naming a type still takes a slot,
    // so the last one lands in slot 3.
    const uint32_t starts[] = {block + 4, block + 10, block + 17, block + 20};
    // Type 5 has no interpreter to run its type command.
    const uint16_t types[] = {0, 50, kTypeNone, kTypeNone};
    for (uint32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(w.slot(n).cursor(), starts[n]) << n;
        EXPECT_EQ(w.slot(n).type(), types[n]) << n;
        // A new slot waits exactly one frame step, so a real interpreter counts it down to 0 and
        // decodes its first commands in the very call that starts the script. The recording ones
        // here do not count, which leaves the 1 visible.
        EXPECT_EQ(w.slot(n).timer(), kStep) << n;
    }
    EXPECT_EQ(w.slot(4).cursor(), 0u);
    ASSERT_EQ(camera.call_count(), 1u);
    // Starting a script already runs its interpreter once, with the slot address as argument.
    // Slots are 16 bytes apart, so the overlay script in slot 1 is at kSlots + 16.
    EXPECT_EQ(camera.calls()[0].args[0], kSlots);
    ASSERT_EQ(overlay.call_count(), 1u);
    EXPECT_EQ(overlay.calls()[0].args[0], kSlots + 16);
}

TEST(SequenceLoad, AViewVariantPastSevenActsAsZeroWithoutCorrection) {
    SequenceWorld w;
    w.plant_block(3, 9, {{0}});
    w.interpreter(0x800D25E0, "script_run_camera");
    kiln::writef32(w.rdram, kFactorBase, 2.0f);
    kiln::writef64(w.rdram, kFactorCorrection, 0.75);
    kiln::writef32(w.rdram, 0x80074D1C, 1.25f);
    w.request();
    w.call(sequence_load_scripts);
    EXPECT_EQ(w.u32(kViewList), 0x01000138u);
    EXPECT_EQ(kiln::readf32(w.rdram, kAspect), 1.25f);
    // The factor per field of view is left at zero, so the base of 2 comes through alone; had the
    // correction been applied, the result would be 2 x 0.75 = 1.5.
    EXPECT_EQ(kiln::readf32(w.rdram, kViewFactor), 2.0f);
}

TEST(SequenceLoad, ARestartReusesTheBlockAndResetsSlotsMarkersOverlaysAndLists) {
    SequenceWorld w;
    w.plant_block(3, 0, kFourScripts);
    w.interpreter(0x800D25E0, "script_run_camera");
    w.interpreter(0x800D441C, "script_run_overlay");
    w.request();
    w.call(sequence_load_scripts);
    const uint32_t block = w.u32(kBlock);
    const uint32_t lists = w.u32(kOverlayLists);
    // Slot 7 lies beyond the four scripts of the block, so starting them again cannot overwrite
    // it; only the reset of the table clears it.
    w.slot(7).set_cursor(0x80123456);
    w.slot(7).set_thing(0x80123000);
    for (uint32_t k = 0; k < kMarkerCount; ++k) kiln::write16(w.rdram, kMarkerFlags + 16 * k, 0x8001);
    for (uint32_t k = 0; k < kOverlayCount; ++k) kiln::write16(w.rdram, kOverlayFlags + 88 * k, 0x8001);
    kiln::write8(w.rdram, overlay::kListHead, 3);
    kiln::write8(w.rdram, kSavedPositionCount, 5);
    w.reads.clear();

    // No request comes in between, so the reload byte is still 0 from the first load and the block
    // in memory serves again.
    w.call(sequence_load_scripts);
    EXPECT_TRUE(w.reads.empty()) << "the block in memory is used again";
    EXPECT_EQ(w.u32(kBlock), block);
    EXPECT_EQ(w.u32(kOverlayLists), lists) << "the overlay lists stay";
    EXPECT_EQ(w.slot(7).cursor(), 0u);
    EXPECT_EQ(w.slot(7).thing(), 0u);
    EXPECT_EQ(w.slot(0).cursor(), block + 4);
    for (uint32_t k = 0; k < kMarkerCount; ++k) EXPECT_EQ(kiln::read16(w.rdram, kMarkerFlags + 16 * k), 0);
    for (uint32_t k = 0; k < kOverlayCount; ++k) EXPECT_EQ(kiln::read16(w.rdram, kOverlayFlags + 88 * k), 0);
    EXPECT_EQ(kiln::read8(w.rdram, overlay::kListHead), 0xFF);
    EXPECT_EQ(kiln::read8(w.rdram, kSavedPositionCount), 0);
}

TEST(SequenceLoad, ABlockNamingMoreScriptsThanItHoldsStopsAtItsEnd) {
    SequenceWorld w;
    w.plant_block(3, 0, {{8, 5, 0}});
    w.rom.put_u16(kRomBlock + 2, 40);  // 40 scripts named, one there
    w.request();
    w.call(sequence_load_scripts);
    EXPECT_EQ(w.slot(0).cursor(), w.u32(kBlock) + 4);
    // The script ends at offset 7, while the read is rounded up to 8 bytes. The loader must stop
    // at the true end: taking the padding byte for a second script would put block + 7 into slot
    // 1.
    EXPECT_EQ(w.slot(1).cursor(), 0u);
}

TEST(ScriptStart, WithEverySlotTakenTheScriptIsRefused) {
    SequenceWorld w;
    constexpr uint32_t kScript = 0x80470000;
    // A non-zero cursor alone marks a slot as taken. The values differ from slot to slot, so a
    // refused script that overwrote any of them would be noticed.
    for (uint32_t n = 0; n < kSlotCount; ++n) w.slot(n).set_cursor(0x80460000 + n);
    kiln::write8(w.rdram, kScript, 8);  // type 5, then the end
    kiln::write8(w.rdram, kScript + 1, 5);
    kiln::write8(w.rdram, kScript + 2, 0);
    EXPECT_EQ(w.call(script_start, {kScript}), kTypeNone);
    for (uint32_t n = 0; n < kSlotCount; ++n) EXPECT_EQ(w.slot(n).cursor(), 0x80460000 + n);
    // With one slot free the same script takes it.
    w.slot(31).set_cursor(0);
    // The type is returned even though type 5 has no interpreter; the result comes from scanning
    // the script, not from the slot, whose type stays 0xFFFF in such a case.
    EXPECT_EQ(w.call(script_start, {kScript}), 5u);
    EXPECT_EQ(w.slot(31).cursor(), kScript);
}

struct ExitCase {
    const char* name;
    uint32_t pressed;
    bool camera_ends;
    uint32_t result;
};

// The order of the exits is part of the contract: the end of the camera script wins over a button,
// and A wins over Start when both arrive in one frame.
TEST(SequenceRunFrame, EndsOnTheCameraScriptOrANewPressOfAOrStart) {
    const ExitCase cases[] = {
        {"nothing pressed", 0, false, kContinue},
        {"A", kButtonA, false, kEndedByA},
        {"Start", kButtonStart, false, kEndedByStart},
        {"A and Start: A first", kButtonA | kButtonStart, false, kEndedByA},
        {"B only", 0x4000, false, kContinue},
        {"camera ends", 0, true, kFinished},
        {"camera ends as A is pressed", kButtonA, true, kFinished},
    };
    for (const ExitCase& c : cases) {
        SequenceWorld w;
        w.plant_block(3, 0, kFourScripts);
        w.interpreter(0x800D441C, "script_run_overlay");
        auto& camera = w.interpreter(0x800D25E0, "script_run_camera");
        w.request();
        // Must follow the request, which stores the mode it finds into this word. The value 4 then
        // proves that an exit restores the saved mode, not some fixed one.
        kiln::write32(w.rdram, kSavedMatchMode, 4);
        w.call(sequence_load_scripts);
        // Release skips a slot without a thing, and slot 3 has none after the load. Without this
        // line its cursor would survive even a finished sequence, and the check below could not
        // tell the exits apart.
        w.slot(3).set_thing(0x80490000);
        if (c.camera_ends) {
            // Swapped in only after the load, so that the script is still alive when the frame
            // runs. Clearing the slot's first word, its cursor, is what tells the runner that the
            // script has ended.
            camera.does([](uint8_t* r, RegisterContext* x) {
                SequenceWorld::type_slot(r, x);
                kiln::write32(r, kiln::arg_u32(x, 0), 0);
            });
        }
        w.press(c.pressed);
        EXPECT_EQ(w.call(sequence_run_frame), c.result) << c.name;
        EXPECT_EQ(w.u32(kGameModeSetting), c.result == kContinue ? 10u : 4u) << c.name;
        // A finished sequence releases every slot; an interrupted one leaves them to the next load.
        EXPECT_EQ(w.slot(3).cursor() == 0, c.result == kFinished) << c.name;
    }
}

TEST(SequenceRunFrame, OnlyLevel25EndsWithAnOverlayScript) {
    for (uint32_t level : {24u, 25u}) {
        SequenceWorld w;
        // The block has no camera script, so a finish can only come from the overlay. On level 25
        // its end finishes the sequence; on level 24 the same end leaves it running.
        w.plant_block(3, 0, {{8, 50, 0}});
        auto& overlay = w.interpreter(0x800D441C, "script_run_overlay");
        w.request();
        w.call(sequence_load_scripts);
        kiln::write32(w.rdram, kLevelIndex, level);
        overlay.does([](uint8_t* r, RegisterContext* x) {
            SequenceWorld::type_slot(r, x);
            kiln::write32(r, kiln::arg_u32(x, 0), 0);
        });
        EXPECT_EQ(w.call(sequence_run_frame), level == 25 ? kFinished : kContinue) << level;
    }
}

TEST(SequenceRunFrame, SkipsSlotsOfTypesWithoutAnInterpreter) {
    SequenceWorld w;
    w.plant_block(3, 0, {{8, 5, 0}, {8, 49, 0}});
    w.request();
    w.call(sequence_load_scripts);
    w.slot(2).set_cursor(0x80470000);
    // Type 60 lies past the limit of 54, so it covers a type outside the interpreter range,
    // whereas the two planted scripts leave their slots at 0xFFFF.
    w.slot(2).set_type(60);
    // No fake at any interpreter: reaching one would stop the test at a missing routine.
    EXPECT_EQ(w.call(sequence_run_frame), kContinue);
    // A skipped slot is not freed; it keeps its cursor and goes on occupying its place.
    EXPECT_NE(w.slot(0).cursor(), 0u);
}

struct ReleaseCase {
    const char* name;
    uint16_t type;
    uint8_t index;
};

TEST(ScriptRelease, UndoesEachTypesHoldOnItsThing) {
    constexpr uint32_t kThing = 0x80490000;
    const ReleaseCase cases[] = {{"vehicle", 12, 0},
                                 {"gun", 31, 0},
                                 {"class 28", 33, 2},
                                 {"class 31", 34, 15},
                                 {"class 28 past the table", 33, 16},
                                 {"marker", 40, 0},
                                 {"class 59", 41, 0},
                                 {"camera", 0, 0}};
    for (const ReleaseCase& c : cases) {
        SequenceWorld w;
        auto& destroy = w.fake(0x8008B82C, "object_destroy_effects");
        auto& message = w.stand_in("class16_hit_damage");
        // The fill pattern makes stray writes visible: any byte that a type has no business
        // changing must still read 0x11 afterwards.
        for (uint32_t off = 0; off < 0x30; off += 4) kiln::write32(w.rdram, kThing + off, 0x11111111);
        kiln::write16(w.rdram, kThing + 0xE, 0xC003);
        // The pair is planted for index 16 as well, just past the 16 entries. Without the bounds
        // check the release would pick it up and move the thing to (-300, 450), which the
        // comparison with restores would catch.
        kiln::write16(w.rdram, kSavedPositions + 4 * c.index, static_cast<uint16_t>(-300));
        kiln::write16(w.rdram, kSavedPositions + 4 * c.index + 2, 450);
        const ScriptSlot s = w.slot(9);
        s.set_cursor(0x80470000);
        s.set_thing(kThing);
        s.set_type(c.type);
        // Offset 0xF is the low byte of the big-endian flags halfword at 0xE, where types 33 and
        // 34 keep their saved-position index.
        kiln::write8(w.rdram, s.addr + 0xF, c.index);
        w.call(script_release, {s.addr});
        EXPECT_EQ(s.cursor(), 0u) << c.name;

        EXPECT_EQ(destroy.call_count(), c.type == 12 ? 1u : 0u) << c.name;
        if (c.type == 12) {
            const auto a = destroy.calls()[0].args;
            EXPECT_EQ((std::array<uint32_t, 3>{a[0], a[1], a[2]}), (std::array<uint32_t, 3>{kThing, 0, 0xFF}));
        }
        EXPECT_EQ(message.call_count(), c.type == 31 ? 1u : 0u) << c.name;
        if (c.type == 31) {
            const auto a = message.calls()[0].args;
            EXPECT_EQ((std::array<uint32_t, 3>{a[0], a[1], a[2]}), (std::array<uint32_t, 3>{kThing, 10000, 0}));
        }
        const bool restores = (c.type == 33 || c.type == 34) && c.index < 16;
        // The two position floats start at 0xC for type 33 and at 0x10 for type 34; the saved
        // signed 16-bit values are widened to float on the way back.
        const uint32_t at = c.type == 34 ? 0x10 : 0xC;
        EXPECT_EQ(kiln::readf32(w.rdram, kThing + at) == -300.0f, restores) << c.name;
        EXPECT_EQ(kiln::readf32(w.rdram, kThing + at + 4) == 450.0f, restores) << c.name;
        if (c.type == 40) {
            EXPECT_EQ(kiln::read16(w.rdram, kThing + 0xE), 0x4003) << "only the top flag bit is cleared";
        } else if (!(restores && at == 0xC)) {
            // A type-33 restore is left out because its float at 0xC covers the halfword at 0xE:
            // -300.0 is 0xC3960000, so 0xE would read 0. A type-34 restore starts at 0x10 and must
            // leave the flags alone.
            EXPECT_EQ(kiln::read16(w.rdram, kThing + 0xE), 0xC003) << c.name;
        }
        EXPECT_EQ(kiln::read8(w.rdram, kThing + 0x21), c.type == 41 ? 1 : 0x11) << c.name;
    }
}

TEST(ScriptRelease, AFreeSlotOrOneWithoutAThingIsLeftAlone) {
    SequenceWorld w;
    auto& destroy = w.fake(0x8008B82C, "object_destroy_effects");
    const ScriptSlot s = w.slot(0);
    s.set_cursor(0x80470000);
    s.set_type(12);
    w.call(script_release, {s.addr});
    EXPECT_EQ(s.cursor(), 0x80470000u) << "without a thing the slot keeps its cursor";
    // The opposite half: a thing is present but the cursor is zero, so the slot counts as free and
    // even type 12 must not destroy anything.
    s.set_cursor(0);
    s.set_thing(0x80490000);
    w.call(script_release, {s.addr});
    EXPECT_EQ(destroy.call_count(), 0u);
}

TEST(SequenceViewMatrix, CombinesTheCameraWithThePerspectiveAndHandsOverTheViewWords) {
    SequenceWorld w;
    auto& multiply = w.fake(0x8009F4B4, "mtx4_multiply");
    // The load normally fills in this pointer. The routine goes through it to find the camera
    // record, so it has to be set here.
    kiln::write32(w.rdram, kCameraRecordAddress, kCameraRecord);
    kiln::write16(w.rdram, kPerspectiveNorm, 0x1234);
    kiln::write32(w.rdram, kViewList, 0x01000168);
    constexpr uint32_t kOut = 0x80480100, kNorm = 0x80480200, kList = 0x80480204;
    w.call(sequence_view_matrix, {kOut, kNorm, kList});
    ASSERT_EQ(multiply.call_count(), 1u);
    const auto args = multiply.calls()[0].args;
    // The operand order matters because matrix products do not commute: the look-at matrix comes
    // first, the perspective second, and the product goes straight into the caller's matrix.
    EXPECT_EQ(args[0], kCameraRecord + 0x48);
    EXPECT_EQ(args[1], kPerspective);
    EXPECT_EQ(args[2], kOut);
    EXPECT_EQ(kiln::read16(w.rdram, kNorm), 0x1234);
    EXPECT_EQ(w.u32(kList), 0x01000168u);
}

TEST(SequencePlay, ASyntheticBlockPlaysCameraLightsAndOverlayToTheCamerasEnd) {
    SequenceWorld w;
    auto& look_at = w.fake(0x80107A30, "lib_mtx_look_at_f");
    w.fake(0x80109090, "lib_mtx_perspective_f");
    w.fake(0x80097D14, "music_play");
    constexpr uint32_t kLevel = 0x80490000;
    kiln::write32(w.rdram, kNodeTable, kLevel);
    // Scales of 1 let the script operands reach the camera and overlay unchanged, so the expected
    // positions match the bytes of the scripts.
    for (uint32_t i = 0; i < 11; ++i) kiln::writef32(w.rdram, seq::kScalePosX + 4 * i, 1.0f);
    w.plant_block(3, 0,
                  {
                      {8, 0, 3, 0x15, 1, 2, 3, 1, 0, 3, 0},         // camera: eye, wait 3, end
                      {8, 1, 15, 9, 8, 7, 0},                       // first light's colour
                      {8, 50, 23, 0, 10, 0, 0, 0, 4, 1, 0, 20, 0},  // overlay: glide to x 10 in 4
                  });
    kiln::write32(w.rdram, kGameModeSetting, 1);
    ASSERT_EQ(w.request(), 1u);
    w.call(sequence_load_scripts);
    // The load itself runs each script's first commands, so the camera is already set and the
    // light coloured before any frame has run.
    EXPECT_EQ(look_at.call_count(), 1u);
    EXPECT_EQ(kiln::read8(w.rdram, kLevel + camera_script::kLight1Colour), 9);
    const OverlayRecord overlay = overlay_record(w.rdram, 0);
    // The first sample is taken after the load, which already made the first of the four glide
    // steps.
    std::vector<int16_t> xs = {overlay.x()};
    std::vector<uint32_t> results;
    // Stops at the first result other than continue; the limit of 10 frames keeps a camera that
    // fails to end from looping forever.
    for (int frame = 0; frame < 10 && (results.empty() || results.back() == kContinue); ++frame) {
        results.push_back(w.call(sequence_run_frame));
        xs.push_back(overlay.x());
    }
    // The load sets the camera's wait to 3; the frames take it to 2, 1 and 0, and at 0 the end
    // command runs, so the third frame finishes.
    EXPECT_EQ(results, (std::vector<uint32_t>{kContinue, kContinue, kFinished}));
    // A glide to 10 in 4 steps moves 2.5 a step: 2.5, 5, 7.5 and 10, stored as whole numbers with
    // the fraction dropped.
    EXPECT_EQ(xs, (std::vector<int16_t>{2, 5, 7, 10})) << "the overlay still runs in the camera's last frame";
    EXPECT_EQ(w.u32(kGameModeSetting), 1u);
    // The overlay script still has most of its wait of 20 left, so its slot is empty only because
    // finishing releases the scripts that are still running.
    for (uint32_t n = 0; n < kSlotCount; ++n) EXPECT_EQ(w.slot(n).cursor(), 0u) << n;
}

}  // namespace
}  // namespace game
