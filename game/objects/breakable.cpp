/*
 * Runs scenery that can be broken once. A record ties together a drawn level piece, a collision
 * entity and the models for its broken state and its debris. Spawning builds all of it, events
 * from other objects are answered or lead to a break, and the break swaps the model, changes the
 * entity and throws debris and dust. The kBroken byte links the three steps: it starts at 0, goes
 * to 1 and is not set back here.
 */
#include "objects/fallers.hpp"
// Its part of that header: class14_spawn, class14_break and class14_event.

#include "game/routines.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"
#include "world/shared_effects.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace breakable;

constexpr int32_t kLowTop = 36;  // a model this tall gets the kind of low objects until it breaks
constexpr int32_t kTallTop = 80;
// These three are bits of entity::kKind. Spawn passes exactly one of the first two; breaking
// clears both and sets kPassableKind, so 0x400 and 0x800000 each become 0x200 while other bits
// stay.
constexpr uint32_t kLowKind = 0x800000;
constexpr uint32_t kPlainKind = 0x400;
constexpr uint32_t kPassableKind = 0x200;
constexpr uint32_t kAnswerBroken = 9;
constexpr uint32_t kAnswerBreaks = 10;
// Game image data.
constexpr uint32_t kDustBase = 0x80075A30;
constexpr uint32_t kDustRange = 0x80075A34;

bool broken(const uint8_t* rdram, uint32_t record) { return kiln::read8(rdram, record + kBroken) != 0; }

void break_call(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t direction) {
    call_at(rdram, ctx, kClass14Break, {record, direction & 0xFFFF});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class14_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t scratch = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t bank = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kRecordSize});
    if (record == 0) return;
    auto model = [&](uint32_t off) {
        return call_at_u32(rdram, ctx, kBankModelRecord, {scratch, bank, kiln::read16(rdram, p + off)});
    };
    const uint32_t intact = model(2);
    kiln::write32(rdram, record + kDebris, model(4));
    kiln::write32(rdram, record + kBrokenModel, model(6));
    const uint32_t descriptor = LoadScratchView{{rdram, scratch}}.bank(bank);
    const uint32_t index = kiln::read16(rdram, p + 2);
    // An index beyond the bank's model count gives height 0. Only a top of exactly 36 gets
    // kLowKind: 36 means low kind with piece value 1, 80 plain kind with 1, and 81 plain kind with
    // 0x81.
    const int32_t top = index < kiln::read32(rdram, descriptor + bank::kModelCount)
                            ? kiln::reads16(rdram, BankView{{rdram, descriptor}}.source_model(index) + 0xC)
                            : 0;
    // The spawn goes on whatever this call and the entity call return; class14_break tests kPiece
    // for 0 and kEntity for kNoEntity before using them.
    kiln::write32(rdram, record + kPiece,
                  call_at_u32(rdram, ctx, kLevelPieceAdd,
                              {scratch, intact, position, heading, area, 0, 0xF0, top > kTallTop ? 0x81u : 1u}));
    const uint32_t entity =
        call_at_u32(rdram, ctx, kCellEntityPlaceModel,
                    {scratch, position, heading, area, bank, index, top == kLowTop ? kLowKind : kPlainKind, record});
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write8(rdram, record + kBroken, 0);
    copy_words(rdram, position, record + kX, 12);
}

// A second call returns at the top, so sound, debris and dust do not repeat. Place, area and
// heading come from the record; direction is only handed on to the debris spawn.
[[gnu::noinline, gnu::noipa]] void class14_break(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t direction = kiln::arg_u32(ctx, 1) & 0xFFFF;
    if (broken(rdram, record)) return;
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t point = frame.base() + 0x20;
    const uint32_t area = kiln::read8(rdram, record + kArea);
    sfx_at(rdram, ctx, (random_word(rdram, ctx) & 1) != 0 ? 40 : 4, record + kX, area);
    kiln::write8(rdram, record + kBroken, 1);
    const uint32_t piece = kiln::read32(rdram, record + kPiece);
    if (piece != 0) {
        // Clearing bit 0x80 turns 0x81, the value spawn passes for models over 80 tall, into the 1
        // of the others, and leaves a 1 as it is.
        kiln::write8(rdram, piece + piece::kSizeClass, kiln::read8(rdram, piece + piece::kSizeClass) & 0x7F);
        kiln::write32(rdram, piece + piece::kModel, kiln::read32(rdram, record + kBrokenModel));
    }
    const uint16_t entity = kiln::read16(rdram, record + kEntity);
    const uint32_t e = entity == kNoEntity ? 0 : entity_at(entity);
    if (e != 0)
        kiln::write32(rdram, e + entity::kKind,
                      (kiln::read32(rdram, e + entity::kKind) | kPassableKind) & ~(kLowKind | kPlainKind));
    call_at(rdram, ctx, kClass64SpawnRandom2,
            {kiln::read32(rdram, record + kDebris), record + kX, kiln::read16(rdram, record + kHeading), area,
             direction, 0});
    if (piece != 0) {
        const auto x0 = static_cast<float>(kiln::reads16(rdram, piece + piece::kRect));
        const auto y0 = static_cast<float>(kiln::reads16(rdram, piece + piece::kRect + 2));
        const auto x1 = static_cast<float>(kiln::reads16(rdram, piece + piece::kRect + 4));
        const auto y1 = static_cast<float>(kiln::reads16(rdram, piece + piece::kRect + 6));
        // Two puffs appear within the piece's rectangle: with sides at x 100 and 160, x is 100
        // plus a random part of 60. Height uses the base and range from the image data. The draws
        // run x, z, y, so reordering them would hand the axes different random numbers.
        for (int i = 0; i < 2; ++i) {
            const float x = x0 + random_float(rdram, ctx, x1 - x0);
            const float z =
                kiln::readf32(rdram, kDustBase) + random_float(rdram, ctx, kiln::readf32(rdram, kDustRange));
            const float y = y0 + random_float(rdram, ctx, y1 - y0);
            kiln::writef32(rdram, point, x);
            kiln::writef32(rdram, point + 4, y);
            kiln::writef32(rdram, point + 8, z);
            call_at(rdram, ctx, kEffectSpawn, {point, 0, area, kiln::f32_bits(1.0f), class22::kDustEffect, 0});
        }
    }
    if (e != 0) kiln::write16(rdram, e + entity::kZMax, 2);
}

// The answer block is written only in some cases, so an untouched block means no reply. Codes 3
// and 5 break the object along the heading from the point in block to the object, code 4 asks
// where an intact object stands, and code 0 acts by the sender's class.
[[gnu::noinline, gnu::noipa]] void class14_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t block = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    switch (code) {
        case 3:
        case 5:
            if (!broken(rdram, record))
                break_call(rdram, ctx, record, call_at_u32(rdram, ctx, kPointHeading, {block, record + kX}));
            break;
        case 4:
            // An intact object answers only if it is in the area named by the block's first byte
            // and the word at block + 4 is 0. The coordinates are copied as raw bits.
            if (kiln::read32(rdram, block + 4) == 0 && !broken(rdram, record) &&
                kiln::read8(rdram, block) == kiln::read8(rdram, record + kArea)) {
                kiln::write8(rdram, answer, 1);
                kiln::write32(rdram, answer + 4, kiln::read32(rdram, record + kX));
                kiln::write32(rdram, answer + 8, kiln::read32(rdram, record + kX + 4));
            }
            break;
        case 0:
            switch (kiln::read32(rdram, sender + obj::kClass)) {
                case 4:
                    // The flag is tested before the call because class14_break sets it: the
                    // contact that breaks the object is answered 10, later ones 9.
                    if (broken(rdram, record)) {
                        kiln::write32(rdram, answer, kAnswerBroken);
                    } else {
                        kiln::write32(rdram, answer, kAnswerBreaks);
                        break_call(rdram, ctx, record, kiln::read16(rdram, block + 0xC));
                    }
                    break;
                case 11:
                case 37:
                case 38:
                case 50:
                    if (!broken(rdram, record)) {
                        break_call(rdram, ctx, record, kiln::read16(rdram, block + 0xC));
                        kiln::write32(rdram, answer, 1);
                    }
                    break;
                // Class 28 gets the answer 1 from an intact object without breaking it; class 66
                // below gets it from a broken one as well.
                case 28:
                    if (!broken(rdram, record)) kiln::write32(rdram, answer, 1);
                    break;
                case 66:
                    kiln::write32(rdram, answer, 1);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

}  // namespace game
