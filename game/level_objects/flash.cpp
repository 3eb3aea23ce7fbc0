/*
 * Spawns, turns and draws a flash that is either fixed at a point or tied to a vehicle's data
 * record. The spawn notes the birth frame and, for a carried flash, the vehicle's serial; update
 * and draw both compare that serial before they use the vehicle. Age is worked out from the frame
 * counter each time, so no state is kept for the fade. Update changes just the three angles, and
 * draw builds its matrix and colours on the stack without changing the record.
 */
#include "level_objects/flash.hpp"

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace flash;

constexpr uint32_t kVehiclePosition = 0x08;
constexpr uint32_t kVehicleArea = 0x94;
constexpr uint32_t kVehicleType = 0x98;

// The unsigned subtraction stays right when the frame counter wraps: born at 0xFFFFFFFE and read
// at 3, the age is 5.
int32_t age(const uint8_t* rdram, uint32_t record) {
    return static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kBorn));
}

// The serial of the pool record that a vehicle's data record belongs to.
uint32_t vehicle_serial(const uint8_t* rdram, uint32_t vehicle) {
    // Two reads: the data record's first word leads to the pool record, whose first word is the
    // serial.
    return kiln::read32(rdram, kiln::read32(rdram, vehicle));
}

// A pool record that has been given to another object has another serial, so a mismatch means the
// carrier is gone even though its address can still be read. A fixed flash has no carrier and is
// never gone.
bool vehicle_gone(const uint8_t* rdram, uint32_t record) {
    const uint32_t vehicle = kiln::read32(rdram, record + kVehicle);
    return vehicle != 0 && vehicle_serial(rdram, vehicle) != kiln::read32(rdram, record + kSerial);
}

// Rises through 0, 42, 85, 128, 170 and 213, reaches 255 at age 6 and then falls. At age 50, the
// last one update allows, 44 * 255 / 45 is 249 and 6 is left.
uint32_t alpha_at(int32_t a) {
    if (a < 6) return static_cast<uint32_t>(a * 256 / 6) & 0xFF;
    return static_cast<uint32_t>(255 - (a - 6) * 255 / 45) & 0xFF;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class60_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t vehicle = kiln::arg_u32(ctx, 0);
    const uint32_t size = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t area = kiln::arg_u32(ctx, 3) & 0xFF;
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    // With no free record the spawn ends before any random draw, so the shared random sequence
    // does not move.
    if (record == 0) return;
    if (vehicle != 0) {
        kiln::write32(rdram, record + kVehicle, vehicle);
        kiln::write32(rdram, record + kSerial, vehicle_serial(rdram, vehicle));
    } else {
        // A fixed flash keeps its own position and area. A carried one leaves those fields
        // unwritten, because draw reads both from the vehicle.
        kiln::write32(rdram, record + kVehicle, 0);
        copy_words(rdram, position, record + kX, 12);
        kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    }
    for (uint32_t i = 0; i < 3; ++i)
        kiln::write16(rdram, record + kAngles + 2 * i, static_cast<uint16_t>(random_word(rdram, ctx)));
    for (uint32_t i = 0; i < 3; ++i) {
        // The speed lies between 364 and 1023 in either direction, so no axis stands still. A
        // second draw picks the sign, which makes nine draws per flash with the three angles.
        int32_t spin = static_cast<int32_t>(random_word(rdram, ctx) % 660 + 364);
        if ((random_word(rdram, ctx) & 1) != 0) spin = -spin;
        kiln::write16(rdram, record + kSpins + 2 * i, static_cast<uint16_t>(spin));
    }
    kiln::write32(rdram, record + kSize, size);
    kiln::write32(rdram, record + kBorn, kiln::read32(rdram, kFrameCounter));
}

[[gnu::noinline, gnu::noipa]] void class60_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    // The result word is written just when the flash ends; otherwise it keeps what the caller put
    // there.
    if (age(rdram, record) > kLifetime || vehicle_gone(rdram, record)) return kiln::write32(rdram, result, 1);
    const float step = kiln::readf32(rdram, kFrameStep);
    for (uint32_t i = 0; i < 3; ++i) {
        const float turn = static_cast<float>(kiln::reads16(rdram, record + kSpins + 2 * i)) * step;
        // The turn is cut towards zero and added modulo 65536, so negative spins work too: angle
        // 100 with a turn of -364 becomes 65272.
        const uint32_t angle =
            kiln::read16(rdram, record + kAngles + 2 * i) + static_cast<uint32_t>(kiln::trunc_w(turn));
        kiln::write16(rdram, record + kAngles + 2 * i, static_cast<uint16_t>(angle));
    }
}

[[gnu::noinline, gnu::noipa]] void class60_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    // Checked here as well as in update, since the vehicle's position, area and type are read
    // below.
    if (vehicle_gone(rdram, record)) return;
    kiln::StackFrame frame(ctx, 0xA0);
    const uint32_t matrix = frame.base() + 0x28;
    const uint32_t colours = frame.base() + 0x70;
    const uint32_t position = frame.base() + 0x80;
    const uint32_t vehicle = kiln::read32(rdram, record + kVehicle);
    const uint32_t source = vehicle != 0 ? vehicle + kVehiclePosition : record + kX;
    const uint32_t area =
        vehicle != 0 ? kiln::read8(rdram, vehicle + kVehicleArea) : kiln::read8(rdram, record + kArea);
    const float size = kiln::readf32(rdram, record + kSize);
    const uint32_t views =
        visible_mask(rdram, ctx, kiln::readf32(rdram, source), kiln::readf32(rdram, source + 4), size, area);
    if (views == 0) return;
    const uint32_t alpha = alpha_at(age(rdram, record));
    // The position is copied before it is raised, so the vehicle's own coordinates stay as they
    // are.
    copy_words(rdram, source, position, 12);
    if (vehicle != 0) {
        const uint32_t type = kiln::read32(rdram, vehicle + kVehicleType);
        // Half the type's height is added to the third coordinate, in whole units: a height of 45
        // raises the flash by 22.
        const int32_t height = kiln::reads16(rdram, kTypeHeights + kTypeSize * type);
        kiln::writef32(rdram, position + 8, kiln::readf32(rdram, position + 8) + static_cast<float>(height / 2));
    }
    // The calls that follow work on this stack copy, so the shared template stays unchanged.
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    call_at(rdram, ctx, kMtx4SetTranslation, {matrix, position});
    call_at(rdram, ctx, kMtx3FromAngles,
            {matrix, kiln::read16(rdram, record + kAngles), kiln::read16(rdram, record + kAngles + 2),
             kiln::read16(rdram, record + kAngles + 4)});
    call_at(rdram, ctx, kMtx4Scale, {matrix, kiln::f32_bits(size), kiln::f32_bits(size), kiln::f32_bits(size)});
    kiln::write32(rdram, colours, 0xFA000000);
    // The fade value goes into both colour words: at 128 they are 0x0000FF80 and 0x8080FF00.
    kiln::write32(rdram, colours + 4, 0x0000FF00 | alpha);
    kiln::write32(rdram, colours + 8, 0xFB000000);
    kiln::write32(rdram, colours + 12, alpha << 24 | alpha << 16 | 0xFF00);
    call_at(rdram, ctx, kModelBuildViewLists, {kiln::read32(rdram, kModelWord), 0, matrix, 1, 0, views, colours, 2});
}

}  // namespace game
