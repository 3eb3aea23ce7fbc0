// The cartridge's code data segment (cartridge_writer.hpp): the initialised data of the code section
// that boot, the video set-up, the math and formatting routines, the cells, the object passes and the
// vehicles read.
#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>
#include <vector>

#include "boot/boot.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/plant.hpp"
#include "lumo/testing/cartridge_microcode.hpp"
#include "match/match_setup.hpp"
#include "match/match_start.hpp"
#include "match/tank_views.hpp"
#include "motion/motion_test_world.hpp"
#include "objects/ai/ai_test_world.hpp"
#include "objects/object_pool.hpp"
#include "system/compiler_rt.hpp"
#include "system/math_test_world.hpp"
#include "system/printf.hpp"
#include "system/random.hpp"
#include "testing/cartridge_writer.hpp"
#include "testing/world_builders.hpp"
#include "vehicles/vehicle_records.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace game::testing {

namespace {

// The colour combiner's command for (a - b) * c + d in colour and alpha, the same in both cycles.
std::pair<uint32_t, uint32_t> combine(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa, uint32_t ab,
                                      uint32_t ac, uint32_t ad) {
    const uint32_t w0 = 0xFC000000u | a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
    const uint32_t w1 = b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
    return {w0, w1};
}

void plant_boot_and_video(CartridgeWriter& w) {
    kiln::write64(w.data(), kClockRate, 62'500'000);
    // A 320x240 16-bit NTSC mode at the boot TV type's index of the mode table.
    const uint32_t mode = cartridge::kModeTable + 80 * cartridge::kNtscModeIndex;
    const std::pair<uint32_t, uint32_t> fields[] = {
        {0x04, 0x311E},     {0x08, 320},        {0x0C, 0x03E52239}, {0x10, 0x20D}, {0x14, 0xC15},
        {0x18, 0x0C150C15}, {0x1C, 0x006C02EC}, {0x20, 0x200},      {0x28, 640},   {0x2C, 0x400},
        {0x30, 0x002501FF}, {0x34, 0x000E0204}, {0x38, 2},
    };
    for (auto [offset, value] : fields) kiln::write32(w.data(), mode + offset, value);
    kiln::write32(w.data(), kClearColor, 0x080808FF);
    // The frame step: 1 for a frame of a thirtieth of a second.
    kiln::writef32(w.data(), cartridge::kStepScale, 1.0f);
    kiln::writef32(w.data(), cartridge::kStepDivisor, 33333.0f);
    // The step a match starts with, before the clock has measured a frame (at the match's set-up and
    // again as its play is set up): one frame. With none, a vehicle that lands in that frame would
    // take the height it rose over a step of 0 for its speed.
    for (uint32_t at : {kFirstFrameStep, kSecondFrameStep}) kiln::writef32(w.data(), at, 1.0f);
    // The screens' clocks of the front end and of play count in the frame step's unit: outside
    // the real-time submodes the screens take the frame step itself, so a page's time means the
    // same whichever clock runs it.
    for (auto [multiplier, divisor] : {cartridge::kFrontClock, cartridge::kPlayClock}) {
        kiln::writef32(w.data(), multiplier, 1.0f);
        kiln::writef32(w.data(), divisor, 33333.0f);
    }
    // The render modes of the 2D draws, each ended: 1 and 4 images as they are, 2 intensity images
    // (text) in the primitive colour, 3 rectangles in the primitive colour; all blended over what
    // is drawn, one cycle, point-sampled, no palette.
    const std::pair<uint32_t, uint32_t> combines[4] = {
        combine(15, 15, 31, 1, 7, 7, 7, 1),
        combine(3, 15, 1, 7, 3, 7, 1, 7),
        combine(15, 15, 31, 3, 7, 7, 7, 3),
        combine(15, 15, 31, 1, 7, 7, 7, 1),
    };
    for (uint32_t m = 0; m < 4; ++m) {
        const uint32_t words[] = {0xE7000000, 0, 0xE3000A01, 0,          0xE3001001,        0,
                                  0xE3001201, 0, 0xE200001C, 0x00504240, combines[m].first, combines[m].second,
                                  0xDF000000, 0};
        kiln::testing::plant_words(w.data(), kRenderModeLists[m], words);
    }
    // The graphics tasks' microcode: the cartridge's own, which test builds of the renderer know.
    using namespace Lumo::testing;
    for (uint32_t i = 0; i < kCartridgeMicrocodeText.size(); ++i)
        kiln::write32(w.data(), kCartridgeMicrocodeTextAddress + 4 * i, kCartridgeMicrocodeText[i]);
    for (uint32_t i = 0; i < kCartridgeMicrocodeData.size(); ++i)
        kiln::write32(w.data(), kCartridgeMicrocodeDataAddress + 4 * i, kCartridgeMicrocodeData[i]);
    // The static block: a pipe sync and its end where the frame set-up calls into it (+0x80). The
    // whole screen's set-up that every screen, the overlays and the one view call (+0x138) cuts the
    // screen and sets the viewport: the views segment's, beside the split screens' lists.
    const uint8_t list[16] = {0xE7, 0, 0, 0, 0, 0, 0, 0, 0xDF, 0, 0, 0, 0, 0, 0, 0};
    w.rom().put_bytes(kStaticGfxBlockRom - 0xB0000000u + 0x80, list);
}

// The game's tables of formatting, random fractions, angles and trigonometry, as the unit tests invent
// them.
void plant_tables(CartridgeWriter& w) {
    kiln::testing::plant_string(w.data(), fmt::kQualifierChars, "hlL");
    kiln::testing::plant_string(w.data(), fmt::kFlagChars, " +-#0");
    kiln::testing::plant_words(w.data(), fmt::kFlagWords, {1, 2, 4, 8, 16});
    kiln::testing::plant_bytes(w.data(), fmt::kWidthPadding, std::vector<uint8_t>(32, ' '));
    kiln::testing::plant_bytes(w.data(), fmt::kZeroPadding, std::vector<uint8_t>(32, '0'));
    kiln::testing::plant_string(w.data(), fmt::kDigits, "0123456789abcdef");
    kiln::testing::plant_string(w.data(), fmt::kDigitsUpper, "0123456789ABCDEF");
    // The compiler runtime's: the bit lengths of the bytes its 64-bit division normalises by,
    // and the powers of two its 64-bit to float conversion lifts the halves with.
    std::vector<uint8_t> bit_lengths(256);
    for (unsigned i = 1; i < 256; ++i) bit_lengths[i] = static_cast<uint8_t>(std::bit_width(i));
    kiln::testing::plant_bytes(w.data(), kBitLengthTable, bit_lengths);
    kiln::testing::plant_doubles(w.data(), kHighHalfCorrection, {4294967296.0, 65536.0, 4294967296.0});
    // The random fractions: the state taken as unsigned over the whole 32-bit range.
    kiln::writef64(w.data(), kRandomUnsignedCorrection, 4294967296.0);
    kiln::writef32(w.data(), kRandomFullRange, 4294967296.0f);
    plant_sine_table(w.data());
    plant_angle_constants(w.data());
    plant_library_trig(w.data());
}

// The cells' and queries' constants, as the world's unit tests invent them, and the object classes'
// update phases.
void plant_world_constants(CartridgeWriter& w) {
    using namespace cartridge;
    for (uint32_t l = 0; l < 4; ++l) {
        kiln::write16(w.data(), kCellCornerOffsetX + 2 * l, kCornerX[l]);
        kiln::write16(w.data(), kCellCornerOffsetY + 2 * l, kCornerY[l]);
    }
    kiln::writef32(w.data(), kCellMapScaleK, kMapScaleK);
    // The object classes' update phases: every class moves in play (phase 0); on the opening
    // pages and the pause (phase 1) nothing does.
    for (uint32_t c = 0; c < kObjClasses; ++c) kiln::write8(w.data(), kObjPhaseEnable + c, 1);
    plant_query_constants(w.data());
}

// The vehicle types every side fields, all alike: a box 80 wide, 120 long and 40 high that drives
// on the ground, with its gun; the sides' factors of hit points, speed, damage and refire, 1 for
// every side; and the vehicles' sizes.
void plant_vehicle_types(CartridgeWriter& w) {
    using namespace cartridge;
    for (uint32_t t = 0; t < kVehicleTypes; ++t) {
        const uint32_t r = vehicle_type_at(t);
        const int16_t extents[6] = {-40, 40, -60, 60, 0, 40};
        for (uint32_t i = 0; i < 6; ++i)
            kiln::write16(w.data(), r + vtype::kExtents + 2 * i, static_cast<uint16_t>(extents[i]));
        kiln::write32(w.data(), r + vtype::kGunAmmo, 50);
        kiln::writef32(w.data(), r + vtype::kShotSpeed, 20.0f);
        kiln::write32(w.data(), r + vtype::kRefire, 30);
        kiln::write32(w.data(), r + vtype::kDamage, 10);
        kiln::write16(w.data(), r + vtype::kBaseHp, 100);
        kiln::write16(w.data(), r + vtype::kTurnRate, 0x200);
        // The mover's: mass, top speed, acceleration, deceleration, gravity, ground level, landing. A
        // hit pushes a vehicle by 80 times its damage over the mass: at this mass the main gun's
        // pushes it at half its top speed, where a light one would fly off the level.
        kiln::write16(w.data(), r + vtype::kMoverParams, kVehicleMass);
        const float mover[] = {8.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0.5f};
        for (uint32_t i = 0; i < 6; ++i) kiln::writef32(w.data(), r + vtype::kMoverParams + 4 + 4 * i, mover[i]);
    }
    for (uint32_t k = 0; k < 9 * 6; ++k) kiln::writef32(w.data(), kVehicleParamBlocks + 4 * k, 1.0f);
    // The size a vehicle's box and model are scaled by: 1 for the tanks, half for those of small
    // vehicles. At 0 every vehicle's box would be a point, with no corners on the ground.
    kiln::writef32(w.data(), kNormalSize, 1.0f);
    kiln::writef32(w.data(), kSmallSize, 0.5f);
}

// What the computer drivers and the mover read, with the values the computer-driving match test
// runs on: the planner's estimates and side tables, the mover's constants, the hunters' parameters
// (refire, reach, follow share, cruising speed, retreat share, special chance), the steering (turn
// on the spot for a side point closer than 300, else creep at half speed), the progress toward a
// move target, the pads' full throttle.
void plant_driving(CartridgeWriter& w) {
    plant_planner_constants(w.data());
    plant_motion_constants(w.data());
    // A ram's damage grows with the masses' momentum past the rammed one's threshold, both in
    // proportion to the mass: its shares of the motion tests' mass of 10 keep a ram's damage theirs.
    constexpr float kMassShare = 10.0f / static_cast<float>(cartridge::kVehicleMass);
    kiln::writef32(w.data(), 0x800730DC, 0.1f * kMassShare);
    kiln::writef32(w.data(), 0x800730E4, 0.05f * kMassShare);
    kiln::writef32(w.data(), 0x80071E54, 1.0f);
    kiln::writef32(w.data(), 0x80071F18, 80.0f);
    kiln::writef32(w.data(), 0x80071F2C, 80.0f);
    kiln::writef32(w.data(), 0x80071F84, 2.0f);
    // Some quarter of the hunters' bursts in reach take one of their tank's special weapons; the draw
    // they compare with is out of 1.
    const float hunters[6] = {1.0f, 4.0f, 0.5f, 1.0f, 0.0f, 0.28f};
    for (uint32_t k = 0; k < 6; ++k) kiln::writef32(w.data(), 0x80125C30 + 4 * k, hunters[k]);
    kiln::writef32(w.data(), 0x8007175C, 1.0f);
    for (uint32_t t = 0; t < cartridge::kVehicleTypes; ++t)
        kiln::write16(w.data(), vehicle_type_at(t) + ai::kTypeReachBase, 1000);
    kiln::writef32(w.data(), 0x8007160C, 2147483648.0f);
    kiln::writef32(w.data(), 0x80071610, 300.0f);
    kiln::writef32(w.data(), 0x80071614, 0.5f);
    for (uint32_t a : {0x80071670u, 0x80071674u, 0x80071688u, 0x800716A0u, 0x800716A4u, 0x800716A8u, 0x800716ACu})
        kiln::writef32(w.data(), a, 1.0e9f);
    for (uint32_t a = 0x80071678; a <= 0x80071698; a += 8) {
        kiln::writef32(w.data(), a, 1.0f);
        kiln::writef32(w.data(), a + 4, 2.0f);
    }
    kiln::writef32(w.data(), 0x80071364, 1.0f);
    // The bursts: up to 10 frames more than 75, paused for twice the share of the refire factor.
    kiln::writef32(w.data(), 0x800715E0, 10.0f);
    kiln::writef32(w.data(), 0x800715E4, 2.0f);
}

// The view cameras' constants, as the cameras' own tests plant them but for the share of the eye's
// distance kept when nothing stands between eye and target, which is all of it (a smaller share
// would draw the eye into the vehicle frame by frame, as the distance factor does not grow back),
// and for the up vector, which is the height axis of the followed object's frame (its third float, as
// the cameras' set-up writes its own up; the second is the object's forward axis, and a view whose up
// lies along its line of sight has none); and their default mount, 200 behind and 100 above what
// they follow, looking at it.
void plant_cameras(CartridgeWriter& w) {
    constexpr std::pair<uint32_t, float> kCameraConstants[] = {
        {0x80072B30, 1.0f}, {0x80072B50, 30.0f}, {0x80072B54, 0.0f},  {0x80072B58, 1.0f},  {0x80072B64, 1.0f},
        {0x80072B68, 0.0f}, {0x80072B6C, 2.0f},  {0x80072B70, 0.0f},  {0x80072B74, 64.0f}, {0x80072B78, 1.0f},
        {0x80072B7C, 1.0f}, {0x80072B80, 2.0f},  {0x80072B84, 0.25f}, {0x80072B90, 1.0f},  {0x80072B94, 2.0f},
    };
    for (auto [at, value] : kCameraConstants) kiln::writef32(w.data(), at, value);
    kiln::testing::plant_floats(w.data(), kMountDefault, {0.0f, -200.0f, 100.0f, 0.0f, 0.0f, 0.0f});
}

}  // namespace

void plant_code_data(CartridgeWriter& w) {
    plant_boot_and_video(w);
    plant_tables(w);
    plant_world_constants(w);
    plant_vehicle_types(w);
    plant_driving(w);
    plant_cameras(w);
}

}  // namespace game::testing
