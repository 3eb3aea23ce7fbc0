/*
 * Feeds hand-assembled script bytes to script_start in an emulated memory and checks the camera
 * record, the level record and the arguments that reach the faked matrix functions. The script
 * start already runs commands up to the first wait, so many checks follow it directly; later
 * frames are stepped by calling the camera script on its slot. Most scripts here finish with a
 * wait before the closing 0, because a run that reaches the end builds no matrices. Each world is
 * set up afresh, so no state passes from one case to the next.
 */
#include "screens/sequence_camera.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using namespace camera_script;

constexpr uint32_t kScript = 0x80470000;
constexpr uint32_t kLevel = 0x80490000;
constexpr uint32_t kCam = sequence::kCameraRecord;
constexpr uint32_t kFrameStep = 0x80219488;

// The host's draw-distance setting at 150 %, and its clamp of small far values.
void scale_distance(uint8_t*, RegisterContext* c) { c->r2 = kiln::sext32(static_cast<uint32_t>(c->r2) * 3 / 2); }
void clamp_small(uint8_t*, RegisterContext* c) {
    // The limit is inclusive: 16 becomes 32767 and 17 passes unchanged.
    if (static_cast<int32_t>(c->r3) <= 16) c->r3 = 0x7FFF;
}

// The matrix functions are replaced by fakes that record their calls. The look-at takes six of its
// ten arguments on the stack and the perspective three of its seven, so the fakes are told how
// many stack words to keep.
struct CameraWorld : testing::GameWorld {
    kiln::testing::FakeFunction& look_at = fake(0x80107A30, "lib_mtx_look_at_f").records_stack_args(6);
    kiln::testing::FakeFunction& perspective = fake(0x80109090, "lib_mtx_perspective_f").records_stack_args(3);
    kiln::testing::FakeFunction& music = fake(0x80097D14, "music_play");
    testing::ScopedHostHook scale{HostHook::ScaleDrawDistance, scale_distance};
    testing::ScopedHostHook clamp{HostHook::ClampSmallLimit, clamp_small};

    // The divisors lie back to back from kScalePosX to kScalePlane, eleven floats in all, so one
    // loop covers them. With the frame step at 1.0, a wait of n lasts n calls of frame.
    CameraWorld() {
        kiln::writef32(rdram, kFrameStep, 1.0f);
        // Unit divisors, so that raw script values are the positions.
        for (uint32_t i = 0; i < 11; ++i) kiln::writef32(rdram, seq::kScalePosX + 4 * i, 1.0f);
        kiln::write32(rdram, kNodeTable, kLevel);
        // These values and the ones below are exact in binary, so the tests can compare floats
        // with EXPECT_EQ.
        kiln::writef32(rdram, kFactorPerFov, 2.0f);
        kiln::writef32(rdram, kFactorBase, 1.0f);
        kiln::writef64(rdram, kFactorCorrection, 0.5);
        kiln::writef32(rdram, kNear, 8.0f);
        kiln::writef32(rdram, kScale, 1.0f);
        kiln::writef32(rdram, sequence::kAspect, 1.25f);
    }
    // Copies the script to kScript and starts it. A new world has no other script running, so the
    // started one is found in slot 0.
    ScriptSlot start(const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) kiln::write8(rdram, kScript + static_cast<uint32_t>(i), bytes[i]);
        call(script_start, {kScript});
        return script_slot(rdram, 0);
    }
    void frame(const ScriptSlot& slot) { call(script_run_camera, {slot.addr}); }
    float f(uint32_t a) const { return kiln::readf32(rdram, a); }
};

// Flag byte 0x15 is 01 in each of three bit pairs, so X, Y and Z take one signed byte each, and
// 0xFF, 0xFE, 0xFD read as -1, -2, -3. Flag byte 0x30 sets the third pair alone, which gives
// opcode 5 a single 16-bit value for z.
TEST(CameraScript, PositionsMoveTheCameraAndTheLookAtTakesEachVectorAsXZY) {
    CameraWorld w;
    // Filled with 99 so that the zeroing by opcode 8 shows: without it the eye's x would end at
    // 109 instead of 10.
    for (uint32_t off = kTarget; off < kLookAt; off += 4) kiln::writef32(w.rdram, kCam + off, 99.0f);
    kiln::write8(w.rdram, sequence::kMusicStarted, 1);
    // Eye += (10, 20, 30); target += (-1, -2, -3) twice; up z := 1; wait 5.
    const ScriptSlot slot = w.start(
        {8, 0, 3, 0x15, 10, 20, 30, 4, 0x15, 0xFF, 0xFE, 0xFD, 4, 0x15, 0xFF, 0xFE, 0xFD, 5, 0x30, 0, 1, 1, 0, 5, 0});
    EXPECT_EQ(slot.thing(), kCam);
    EXPECT_EQ(w.u32(sequence::kCameraRecordAddress), kCam);
    EXPECT_EQ(kiln::read8(w.rdram, sequence::kMusicStarted), 0);
    EXPECT_EQ(w.f(kCam + kEye), 10.0f);
    EXPECT_EQ(w.f(kCam + kEye + 4), 20.0f);
    EXPECT_EQ(w.f(kCam + kTarget + 8), -6.0f);
    EXPECT_EQ(w.f(kCam + kUp), 0.0f) << "zeroed by the camera start";
    EXPECT_EQ(w.f(kCam + kUp + 8), 1.0f);
    // Four commands moved the camera in this run, yet the look-at is built once, after the last of
    // them.
    ASSERT_EQ(w.look_at.call_count(), 1u);
    const auto call = w.look_at.calls()[0];
    EXPECT_EQ(call.args[0], kCam + kLookAt);
    EXPECT_EQ(call.args[1], kiln::f32_bits(10.0f));
    EXPECT_EQ(call.args[2], kiln::f32_bits(30.0f)) << "the eye's height second";
    EXPECT_EQ(call.args[3], kiln::f32_bits(20.0f));
    // Target (-2, -4, -6) and up (0, 0, 1), each with y and z exchanged.
    EXPECT_EQ(call.stack_args, (std::vector<uint32_t>{kiln::f32_bits(-2.0f), kiln::f32_bits(-6.0f),
                                                      kiln::f32_bits(-4.0f), 0, kiln::f32_bits(1.0f), 0}));
    EXPECT_EQ(w.perspective.call_count(), 0u);
}

TEST(CameraScript, MatricesAreRebuiltOnlyInFramesWhoseCommandsAskForThem) {
    CameraWorld w;
    // Wait 2; an up command without components; wait 1; eye += 1 in z; end.
    const ScriptSlot slot = w.start({8, 0, 1, 0, 2, 5, 0x00, 1, 0, 1, 3, 0x10, 1, 1, 0, 9, 0});
    EXPECT_EQ(w.look_at.call_count(), 0u) << "the zeroed camera waits";
    // The wait of 2 still has one frame to go, so no command runs here.
    w.frame(slot);
    EXPECT_EQ(w.look_at.call_count(), 0u);
    w.frame(slot);  // the empty up command ran
    EXPECT_EQ(w.look_at.call_count(), 0u);
    // The wait of 1 is over and opcode 3 runs; its flag byte 0x10 gives z one byte.
    w.frame(slot);
    EXPECT_EQ(w.look_at.call_count(), 1u);
}

// The script has no wait: the eye move and the field of view both ask for a matrix, but the
// closing 0 is reached in the same run. The eye still holds 5, since commands take effect as they
// run.
TEST(CameraScript, TheEndReturnsBeforeTheMatricesOfItsFrame) {
    CameraWorld w;
    const ScriptSlot slot = w.start({8, 0, 3, 0x01, 5, 6, 0, 20, 0});
    EXPECT_EQ(slot.cursor(), 0u);
    EXPECT_EQ(w.look_at.call_count(), 0u);
    EXPECT_EQ(w.perspective.call_count(), 0u);
    EXPECT_EQ(w.f(kCam + kEye), 5.0f);
}

TEST(CameraScript, FieldOfViewBuildsThePerspectiveWithTheClampedDrawDistance) {
    struct Case {
        const char* name;
        uint32_t list;
        int32_t distance;
        float factor;
        float far;
    };
    // S = 45: factor 45 x 2 + 1 = 91, halved for the corrected views.
    const Case cases[] = {
        {"plain view", 0x01000138, 3400, 91.0f, 3400.0f},
        {"corrected view", 0x01000168, 3400, 45.5f, 3400.0f},
        {"far of 16", 0x01000138, 16, 91.0f, 32767.0f},
        {"far of 17", 0x01000138, 17, 91.0f, 17.0f},
    };
    for (const Case& c : cases) {
        CameraWorld w;
        // Set before the start, because opcode 6 reads the view list while script_start is
        // running.
        kiln::write32(w.rdram, sequence::kViewList, c.list);
        // Written directly and not through opcode 44, so the 150 % hook does not touch it and 3400
        // arrives as 3400.
        kiln::write32(w.rdram, kDrawDistance, static_cast<uint32_t>(c.distance));
        // Opcode 35 carries a field of view this script ignores.
        w.start({8, 0, 35, 0, 10, 6, 0, 45, 1, 0, 5, 0});
        EXPECT_EQ(w.f(sequence::kFieldOfView), 45.0f) << c.name;
        EXPECT_EQ(w.f(sequence::kViewFactor), c.factor) << c.name;
        ASSERT_EQ(w.perspective.call_count(), 1u) << c.name;
        const auto call = w.perspective.calls()[0];
        EXPECT_EQ(call.args[0], sequence::kPerspective);
        EXPECT_EQ(call.args[1], sequence::kPerspectiveNorm);
        EXPECT_EQ(call.args[2], kiln::f32_bits(45.0f));
        EXPECT_EQ(call.args[3], kiln::f32_bits(1.25f));
        EXPECT_EQ(call.stack_args,
                  (std::vector<uint32_t>{kiln::f32_bits(8.0f), kiln::f32_bits(c.far), kiln::f32_bits(1.0f)}))
            << c.name;
    }
}

TEST(CameraScript, DrawDistanceAndLevelColoursGoWhereTheLevelReadsThem) {
    CameraWorld w;
    // 0x0F, 0xA0 is 4000 with the high byte first. The wait of 1 separates opcode 44 from opcode
    // 45, so both distances can be observed.
    w.start({8, 0, 44, 0x0F, 0xA0, 13, 1, 2, 3, 14, 4, 5, 6, 48, 7, 8, 9, 49, 10, 11, 12, 1, 0, 1, 45, 1, 0, 9, 0});
    EXPECT_EQ(w.u32(kDrawDistance), 6000u) << "4000 at the host's 150 %";
    const auto bytes = [&](uint32_t off) {
        return std::vector<uint8_t>{kiln::read8(w.rdram, kLevel + off), kiln::read8(w.rdram, kLevel + off + 1),
                                    kiln::read8(w.rdram, kLevel + off + 2)};
    };
    EXPECT_EQ(bytes(kEntryColour), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(bytes(kCurrentColour), (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(bytes(kClass29First), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(bytes(kClass29Second), (std::vector<uint8_t>{10, 11, 12}));
    w.frame(script_slot(w.rdram, 0));
    // Opcode 45 carries no operand; the default of 5000 goes through the same hook and becomes
    // 7500.
    EXPECT_EQ(w.u32(kDrawDistance), 7500u);
}

TEST(LightScript, EachTypeWritesItsOwnLightsTriples) {
    for (uint8_t type : {1, 2}) {
        CameraWorld w;
        // The range 0x26C to 0x277 holds both triples of both lights. The marker 0xEE tells an
        // untouched byte from one written as 0.
        for (uint32_t off = 0x26C; off < 0x278; ++off) kiln::write8(w.rdram, kLevel + off, 0xEE);
        // Colour (1, 2, 3); second triple with only flag bit 4: the middle byte.
        const std::vector<uint8_t> script = {8, type, 15, 1, 2, 3, 7, 0x10, 0x44, 1, 0, 5, 0};
        // The byte after opcode 8 is the slot type, which decides the light that the rest of the
        // script writes.
        for (size_t i = 0; i < script.size(); ++i) kiln::write8(w.rdram, kScript + static_cast<uint32_t>(i), script[i]);
        w.call(script_start, {kScript});
        const uint32_t colour = type == 1 ? kLight1Colour : kLight2Colour;
        const uint32_t second = type == 1 ? kLight1Second : kLight2Second;
        const uint32_t other = type == 1 ? kLight2Colour : kLight1Colour;
        EXPECT_EQ(kiln::read8(w.rdram, kLevel + colour), 1);
        EXPECT_EQ(kiln::read8(w.rdram, kLevel + colour + 2), 3);
        EXPECT_EQ(kiln::read8(w.rdram, kLevel + second), 0xEE);
        // Flag bit 4 is the third flag, but its byte belongs at offset 1; offsets 0 and 2 keep the
        // marker.
        EXPECT_EQ(kiln::read8(w.rdram, kLevel + second + 1), 0x44);
        EXPECT_EQ(kiln::read8(w.rdram, kLevel + second + 2), 0xEE);
        EXPECT_EQ(kiln::read8(w.rdram, kLevel + other), 0xEE) << "the other light keeps its colour";
    }
}

}  // namespace
}  // namespace game
