/*
 * Spawn turns a world impact point into an offset in the vehicle's own frame and stores it with a
 * tilt, heading, colour, size and life. Draw reads the vehicle's present position and heading and
 * undoes that conversion, which is how the mark follows the vehicle. Update counts the life down
 * and writes 1 to its result address when the mark must end. Both update and draw first compare
 * the vehicle's serial with the one kept at spawn, since the vehicle's pool record may have been
 * emptied or reused in between.
 */
#include "level_objects/hit_marks.hpp"

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/host_hooks.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace hit_mark;

constexpr uint32_t kData = 0x0C;
constexpr uint32_t kDataPosition = 0x08;
constexpr uint32_t kDataHeading = 0x20;
constexpr uint32_t kDataArea = 0x94;
constexpr uint32_t kDataStrength = 0x1DC;

float k(const uint8_t* rdram, uint32_t address) { return kiln::readf32(rdram, address); }

uint32_t data_of(const uint8_t* rdram, uint32_t record) {
    return kiln::read32(rdram, kiln::read32(rdram, record + kVehicle) + kData);
}

// The data pointer alone is not enough: a record reused by another object can have data again, but
// its first word differs from the stored serial, for example 901 against 900. Callers must ask
// this before data_of, whose result may otherwise be 0.
bool vehicle_gone(const uint8_t* rdram, uint32_t record) {
    const uint32_t vehicle = kiln::read32(rdram, record + kVehicle);
    return kiln::read32(rdram, vehicle + kData) == 0 ||
           kiln::read32(rdram, vehicle) != kiln::read32(rdram, record + kSerial);
}

// Keeps the low 8 bits of the whole number, so 127.9 gives 127 and 256 wraps to 0 instead of
// stopping at 255.
uint8_t low_byte(float v) { return static_cast<uint8_t>(float_to_unsigned(v)); }

}  // namespace

[[gnu::noinline, gnu::noipa]] void class57_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t vehicle = kiln::arg_u32(ctx, 0);
    const uint32_t impact = kiln::arg_u32(ctx, 1);
    const int32_t damage = kiln::arg_s32(ctx, 2);
    const uint32_t heading_out = kiln::arg_u32(ctx, 3);
    const uint32_t data = kiln::read32(rdram, vehicle + kData);
    // A vehicle without data answers 0, the same as success, and takes nothing from the pool.
    if (data == 0) return kiln::ret_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x38);
    const uint32_t offset = frame.base() + 0x20;
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (record == 0) return kiln::ret_s32(ctx, -1);
    kiln::writef32(rdram, offset, k(rdram, impact) - k(rdram, data + kDataPosition));
    kiln::writef32(rdram, offset + 4, k(rdram, impact + 4) - k(rdram, data + kDataPosition + 4));
    // Only the two horizontal components are turned; the height difference is stored separately
    // and needs no rotation.
    call_at(rdram, ctx, kVec2RotateExact, {offset, kiln::read16(rdram, data + kDataHeading), record + kLocal});
    const float dz = k(rdram, impact + 8) - k(rdram, data + kDataPosition + 8);
    kiln::writef32(rdram, record + kHeight, dz);
    uint16_t tilt = 0;
    // Tilt is the fixed maximum from the upper threshold up, 0 below the lower one, and linear
    // between. With thresholds 20 and 5, span 15 and scale 10923, a dz of 8 gives 3 / 15 x 10923 =
    // 2184.6, stored as 2184.
    if (dz >= k(rdram, kSpawnConstants)) {
        tilt = kHighTilt;
    } else if (!(dz < k(rdram, 0x80076E74))) {
        tilt = static_cast<uint16_t>(
            float_to_unsigned((dz - k(rdram, 0x80076E74)) / k(rdram, 0x80076E78) * k(rdram, 0x80076E7C)));
    }
    kiln::write16(rdram, record + kTilt, tilt);
    kiln::write16(rdram, record + kHeading,
                  static_cast<uint16_t>(call_at_u32(rdram, ctx, kVec2HeadingApprox, {record + kLocal})));
    kiln::write32(rdram, record + kLife, kiln::read32(rdram, 0x80076E84));
    kiln::write32(rdram, record + kVehicle, vehicle);
    kiln::write32(rdram, record + kSerial, kiln::read32(rdram, vehicle));
    // The colour is fixed here from the strength at the time of the hit and is not refreshed
    // later. With the test's constants, strength 100 gives 150, 200, 254 and strength 0 gives 50,
    // 0, 0.
    const float s = static_cast<float>(kiln::reads32(rdram, data + kDataStrength)) / k(rdram, 0x80076E88);
    kiln::write8(rdram, record + kColour, low_byte(s * k(rdram, 0x80076E8C) + k(rdram, 0x80076E90)));
    kiln::write8(rdram, record + kColour + 1, low_byte(s * k(rdram, 0x80076E98)));
    kiln::write8(rdram, record + kColour + 2, low_byte(s * k(rdram, 0x80076EA0)));
    float size = 0.0f;
    if (damage >= 50) {
        size = k(rdram, 0x80076EA8);
    } else if (damage <= 5) {
        size = k(rdram, 0x80076EAC);
    } else {
        // Reached for damage 6 to 49. With base 2, range 6 and divisor 45, damage 20 gives 2 + 6 x
        // 15 / 45 = 4.
        size = k(rdram, 0x80076EB8) + k(rdram, 0x80076EB4) * (static_cast<float>(damage - 5) / k(rdram, 0x80076EB0));
    }
    kiln::writef32(rdram, record + kSize, size);
    // Measured from the unrotated offset, so it is a world heading, unlike the one stored in the
    // record. The two early returns above leave the caller's word untouched.
    if (heading_out != 0)
        kiln::write16(rdram, heading_out, static_cast<uint16_t>(call_at_u32(rdram, ctx, kVec2HeadingApprox, {offset})));
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void class57_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const float step = k(rdram, kFrameStep);
    const float life = k(rdram, record + kLife);
    // A life equal to the step ends the mark too. This test uses the exact step, whatever the hook
    // loads afterwards.
    if (vehicle_gone(rdram, record) || !(life > step)) return kiln::write32(rdram, result, 1);
    // The console subtracted the step rounded to a whole number; the host's hook loads the exact one.
    ctx->f2.fl = static_cast<float>(float_to_unsigned(step) & 0xFFFF);
    // The hook may replace f2, and the next line subtracts whatever f2 then holds, so nothing that
    // changes f2 may come between them. Without a hook a step of 0.5 counts as 0 and the life
    // stands still.
    hook_load_frame_step(rdram, ctx);
    kiln::writef32(rdram, record + kLife, life - ctx->f2.fl);
}

[[gnu::noinline, gnu::noipa]] void class57_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0xE8);
    const uint32_t matrix = frame.base() + 0x20;    // 68 bytes
    const uint32_t working = frame.base() + 0x68;   // 64 bytes
    const uint32_t position = frame.base() + 0xA8;  // 3 floats
    const uint32_t commands = frame.base() + 0xB8;  // 4 commands
    copy_words(rdram, kRecordTemplate, matrix, kMatrixRecordSize);
    copy_words(rdram, kWorkTemplate, working, 64);
    if (vehicle_gone(rdram, record)) return;
    const uint32_t data = data_of(rdram, record);
    const uint32_t heading = kiln::read16(rdram, data + kDataHeading);
    // The complement of a 16-bit heading is its negative less one, so this turns the stored offset
    // back to world axes to within one angle unit.
    call_at(rdram, ctx, kVec2RotateExact, {record + kLocal, ~heading & 0xFFFF, position});
    kiln::writef32(rdram, position, k(rdram, position) + k(rdram, data + kDataPosition));
    kiln::writef32(rdram, position + 4, k(rdram, position + 4) + k(rdram, data + kDataPosition + 4));
    kiln::writef32(rdram, position + 8, k(rdram, data + kDataPosition + 8) + k(rdram, record + kHeight));
    const uint32_t views = visible_mask(rdram, ctx, k(rdram, position), k(rdram, position + 4), 30.0f,
                                        kiln::read8(rdram, data + kDataArea));
    if (views == 0) return;
    // The two buffers take turns as source and destination: working, matrix, working, matrix. The
    // finished transform must end in matrix, the one handed to the draw call, so adding or
    // dropping a step changes which buffer holds it.
    call_at(rdram, ctx, kMtx4Identity, {working});
    call_at(rdram, ctx, kMtx4SetTranslation, {working, position});
    call_at(rdram, ctx, kMtx4RotateYz, {working, matrix, 0xFFFFu - kiln::read16(rdram, record + kTilt)});
    call_at(rdram, ctx, kMtx4RotateXz, {matrix, working, (heading + kiln::read16(rdram, record + kHeading)) & 0xFFFF});
    call_at(rdram, ctx, kMtx4CopyRows, {working, matrix, kiln::read32(rdram, record + kSize)});
    const float life = k(rdram, record + kLife);
    const float fade = k(rdram, kDrawConstants);
    // Constant until the life falls below the fade time, then proportional: with fade 1 and scale
    // 90, a life of 0.25 gives 22.
    const uint32_t alpha = life >= fade ? 90 : float_to_unsigned(life / fade * k(rdram, 0x80076F48)) & 0xFF;
    uint32_t red = kiln::read8(rdram, record + kColour);
    uint32_t green = kiln::read8(rdram, record + kColour + 1);
    uint32_t blue = kiln::read8(rdram, record + kColour + 2);
    uint32_t glow = 0;
    // The constant at 0x80076F50 serves twice, as the threshold of the hot phase and as red's span
    // below, so changing it moves both.
    if (life >= k(rdram, 0x80076F50)) {
        // Blends from the stored colour at life == from to the target one span above it. Base 100,
        // target 255, from 2, span 1 and life 2.5 give 177.
        auto cool = [&](uint32_t base, uint32_t from, uint32_t span, uint32_t target) {
            const float b = static_cast<float>(base);
            return float_to_unsigned((k(rdram, target) - b) * (life - k(rdram, from)) / k(rdram, span) + b) & 0xFF;
        };
        red = cool(red, 0x80076F54, 0x80076F50, 0x80076F58);
        green = cool(green, 0x80076F60, 0x80076F64, 0x80076F68);
        blue = cool(blue, 0x80076F70, 0x80076F74, 0x80076F78);
        glow = float_to_unsigned((life - k(rdram, 0x80076F80)) / k(rdram, 0x80076F84) * k(rdram, 0x80076F88)) & 0xFF;
    }
    // Eight words form the four commands counted in the draw call. The channels were masked to 8
    // bits above, so no value spills into its neighbour when shifted into place.
    const uint32_t words[8] = {0xFC6164A0, 0xF3FCF2FD,
                               0xE200001C, 0xC8104A50,
                               0xFA000000, glow << 24 | glow << 16 | glow << 8 | 0xFF,
                               0xFB000000, red << 24 | green << 16 | blue << 8 | alpha};
    for (uint32_t i = 0; i < 8; ++i) kiln::write32(rdram, commands + 4 * i, words[i]);
    call_at(rdram, ctx, kModelBuildViewLists, {kiln::read32(rdram, kModelWord), 0, matrix, 1, 0, views, commands, 4});
}

}  // namespace game
