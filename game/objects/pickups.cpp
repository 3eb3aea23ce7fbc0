/*
 * Runs one kind of pooled object as a small state machine held in its record in rdram. Creation
 * picks a type, fills the record and places an entity; an event from a vehicle only marks the item
 * taken and answers with its type. The update acts on that mark: it either reports the item
 * finished, or frees the entity and sets a frame for the return. A return frame of 0 means the
 * item is out in the level, and the draw reads the same word to hide it while it is away.
 */
#include "objects/pickups.hpp"

#include <optional>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "objects/objective_calls.hpp"
#include "objects/vehicle_wreck.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using namespace objective;
using namespace pickup;

constexpr uint32_t kVehicleClass = 4;
constexpr uint32_t kAwayLeast = 1800;
constexpr uint32_t kAwayRange = 3600;
constexpr uint32_t kType6Tries = 1000;

// A type by the weights, rationing type 5; none while the weights add up to 0, whose remainder the
// game's division would trap on.
std::optional<uint32_t> weighted_type(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t total = kiln::read32(rdram, vehicle_wreck::kWeightTotal);
    if (total == 0) return std::nullopt;
    // With weights of 3 for type 3 and 2 for type 5 the total is 5: r of 0 to 2 stops at type 3,
    // while r of 3 becomes 0 there, passes type 4 and stops at type 5. A weight of 0 is stepped
    // over, as r is never below it.
    uint32_t r = random_word(rdram, ctx) % total;
    uint32_t t = 0;
    // A total above the weights' sum would walk past the table; the last type takes the rest.
    while (t + 1 < vehicle_wreck::kItemTypes && r >= kiln::read8(rdram, vehicle_wreck::kWeights + t)) {
        r -= kiln::read8(rdram, vehicle_wreck::kWeights + t);
        ++t;
    }
    // The walk stops here only with r below the weight, so the weight is at least 1 and taking one
    // off cannot wrap. Weight and total go down together, or later draws would divide by a stale
    // sum.
    if (t == vehicle_wreck::kRationedType) {
        const uint32_t w = vehicle_wreck::kWeights + t;
        kiln::write8(rdram, w, static_cast<uint8_t>(kiln::read8(rdram, w) - 1));
        kiln::write32(rdram, vehicle_wreck::kWeightTotal, total - 1);
    }
    return t;
}

// Reads position and area back from the record, so both must be written first. bottom and top are
// addresses of floats added to z: with z at 8, offsets of -2 and 30 give a span of 6 to 38.
void place_item(uint8_t* rdram, RegisterContext* ctx, uint32_t item, uint32_t bottom, uint32_t top) {
    const float z = kiln::readf32(rdram, item + kZ);
    const Box box{kiln::trunc_w(kiln::readf32(rdram, item + kX)),
                  kiln::trunc_w(kiln::readf32(rdram, item + kY)),
                  0,
                  -35,
                  35,
                  -35,
                  35,
                  kiln::trunc_w(z + kiln::readf32(rdram, bottom)),
                  kiln::trunc_w(z + kiln::readf32(rdram, top)),
                  0,
                  kKind,
                  kiln::read8(rdram, item + kArea)};
    kiln::write16(rdram, item + kEntity, place_entity(rdram, ctx, item, box));
}

// The item's footprint goes; the index is cleared so that nothing frees it twice.
void drop_entity(uint8_t* rdram, RegisterContext* ctx, uint32_t item) {
    free_entity(rdram, ctx, kiln::read16(rdram, item + kEntity));
    kiln::write16(rdram, item + kEntity, kNoEntity);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class8_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t requested = kiln::arg_u32(ctx, 2);
    const auto life = static_cast<int32_t>(kiln::arg_u32(ctx, 3));
    const uint32_t excluded = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t comes_back = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x40);
    // The setting counts only when game_type_in_7_14 answers 0; otherwise items are made whatever
    // it holds.
    if (game_type_in_7_14(rdram, ctx) == 0 && kiln::read32(rdram, kItemsSetting) == 0)
        return kiln::ret_u32(ctx, 0xFFFFFFFFu);
    // The per-type tables have 20 entries; 20 itself only asks for a random type.
    if (requested > kRandomRequest) return kiln::ret_u32(ctx, 0xFFFFFFFFu);
    // Turned down before alloc, so a refused request takes no record and weighted_type below has a
    // total to divide by.
    if (requested == kRandomRequest && kiln::read32(rdram, vehicle_wreck::kWeightTotal) == 0) {
        return kiln::ret_u32(ctx, 0xFFFFFFFFu);
    }
    const uint32_t item = alloc(rdram, ctx, kClass, kSize);
    if (item == 0) return kiln::ret_u32(ctx, 0xFFFFFFFFu);
    uint32_t type = requested;
    // The drawn type replaces the request in kType, so this byte is what tells the update to draw
    // again on a return.
    kiln::write8(rdram, item + kRandomType, requested == kRandomRequest ? 1 : 0);
    if (requested == kRandomRequest) type = weighted_type(rdram, ctx).value_or(0);
    // Redraws are even over 1 to 19 instead of weighted, so they never give 0. After kType6Tries
    // the last draw stands.
    if (game_type(rdram) == 6) {
        // An allowed-type table of zeros would have the game draw for ever.
        for (uint32_t tries = 0; tries < kType6Tries && kiln::read8(rdram, kAllowedInType6 + type) == 0; ++tries) {
            type = random_word(rdram, ctx) % 19 + 1;
        }
    }
    kiln::write32(rdram, item + kType, type);
    kiln::write8(rdram, item + kTaken, 0);
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, item + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write8(rdram, item + kArea, static_cast<uint8_t>(area));
    place_item(rdram, ctx, item, kBottom, kTop);
    // 0 stands for no limit, which a life of 0 or less gives; a life of 50 from frame 0 ends at
    // frame 50.
    kiln::write32(rdram, item + kEndFrame, life >= 1 ? frame_counter(rdram) + static_cast<uint32_t>(life) : 0);
    kiln::write32(rdram, item + kReturnFrame, 0);
    kiln::write32(rdram, item + kExcludedTeam, excluded);
    kiln::write8(rdram, item + kViewMask, 0xFF);
    kiln::write32(rdram, item + kComesBack, comes_back);
    kiln::ret_u32(ctx, 0);
}

// Writes the result word only to report the item finished. Otherwise the word keeps what the
// caller put there, so it has to be cleared beforehand.
[[gnu::noinline, gnu::noipa]] void class8_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t item = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x30);
    const bool taken = kiln::read8(rdram, item + kTaken) != 0;
    if (taken && game_type_in_7_14(rdram, ctx) != 0 && kiln::read32(rdram, item + kComesBack) != 1) {
        kiln::write32(rdram, result, 1);
        drop_entity(rdram, ctx, item);
        return;
    }
    const uint32_t now = frame_counter(rdram);
    const uint32_t end = kiln::read32(rdram, item + kEndFrame);
    if (end != 0) {
        // The signed difference keeps the order right when the frame counter wraps: now 0xFFFFFFFE
        // against an end of 5 gives -7, not yet due. An item with an end never comes back, since
        // this branch returns either way.
        if (taken || static_cast<int32_t>(now - end) >= 0) {
            kiln::write32(rdram, result, 1);
            drop_entity(rdram, ctx, item);
        }
        return;
    }
    const uint32_t back = kiln::read32(rdram, item + kReturnFrame);
    if (taken) {
        // Clearing the mark makes this step run once per pickup. Taken at frame 100, the item is
        // due between 1900 and 5499.
        kiln::write8(rdram, item + kTaken, 0);
        drop_entity(rdram, ctx, item);
        kiln::write32(rdram, item + kReturnFrame, now + kAwayLeast + random_word(rdram, ctx) % kAwayRange);
    } else if (back != 0 && static_cast<int32_t>(now - back) > 0) {
        if (kiln::read8(rdram, item + kRandomType) != 0) {
            // With no weights left the item returns as the type it had before.
            if (const auto t = weighted_type(rdram, ctx)) kiln::write32(rdram, item + kType, *t);
        }
        kiln::write32(rdram, item + kReturnFrame, 0);
        place_item(rdram, ctx, item, kBackBottom, kBackTop);
    }
}

// Only answers and marks; the entity and the record are left for class8_update to deal with. Codes
// other than 0 leave the reply untouched.
[[gnu::noinline, gnu::noipa]] void class8_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t item = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t reply = kiln::stack_arg_u32(rdram, ctx, 4);
    if (code != 0 || reply == 0) return;
    // The order matters: a null sender is ruled out before its class is read, and the class before
    // its word at 0x0C is followed as a vehicle.
    bool collects = kiln::read8(rdram, item + kTaken) == 0 && sender != 0 &&
                    kiln::read32(rdram, sender + obj::kClass) == kVehicleClass;
    if (collects) {
        const uint32_t v = kiln::read32(rdram, sender + 0x0C);
        const uint32_t state = kiln::read32(rdram, v + veh::kKind);
        collects = (state == 0 || state == 3) &&
                   team_of(rdram, kiln::read32(rdram, v + veh::kTank)) != kiln::read32(rdram, item + kExcludedTeam);
    }
    if (!collects) {
        kiln::write32(rdram, reply, kReplyPass);
        return;
    }
    kiln::write32(rdram, reply, kReplyCollected);
    kiln::write32(rdram, reply + 8, kiln::read32(rdram, item + kType));
    // Set at once, so a second vehicle touching the item before the next update gets kReplyPass.
    kiln::write8(rdram, item + kTaken, 1);
}

[[gnu::noinline, gnu::noipa]] void class8_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t item = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28 + kMatrixRecordSize + 4);
    // The matrix record sits above the 0x28 bytes left for outgoing arguments; the largest call
    // here passes seven, 0x1C bytes.
    const uint32_t f = frame.base() + 0x28;
    copy_words(rdram, kDrawTemplate, f, kMatrixRecordSize);
    // Advanced before the early returns, so the item goes on turning while away or out of view.
    // The sum wraps at 16 bits: 0xFC00 becomes 0x0200.
    const auto turn = static_cast<uint16_t>(kiln::read16(rdram, item + kTurn) + kTurnStep);
    kiln::write16(rdram, item + kTurn, turn);
    if (kiln::read32(rdram, item + kReturnFrame) != 0) return;
    // Worked out on one draw and kept, so the team lookups are not repeated. With two views and
    // view 1 on the excluded team the mask is 0x01; with no excluded team it is 0x0F.
    if (kiln::read8(rdram, item + kViewMask) == 0xFF) {
        const uint32_t excluded = kiln::read32(rdram, item + kExcludedTeam);
        uint8_t views = 0x0F;
        if (excluded != 0) {
            views = 0;
            const uint32_t count = kiln::read8(rdram, game_sound::kViewCount);
            for (uint32_t i = 0; i < count && i < 8; ++i) {
                if (team_of(rdram, tank_at(i)) != excluded) views = static_cast<uint8_t>(views | (1u << i));
            }
        }
        kiln::write8(rdram, item + kViewMask, views);
    }
    const uint32_t area = kiln::read8(rdram, item + kArea);
    const uint32_t mask =
        visible_mask(rdram, ctx, kiln::readf32(rdram, item + kX), kiln::readf32(rdram, item + kY), 30.0f, area);
    if (mask == 0) return;
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, item + kX});
    // The position goes in as raw float bits, with z ahead of y.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {f, kiln::read32(rdram, item + kX), kiln::read32(rdram, item + kZ), kiln::read32(rdram, item + kY), turn});
    // The remainder keeps the index inside the model table whatever the record holds.
    const uint32_t type = kiln::read32(rdram, item + kType) % vehicle_wreck::kItemTypes;
    call_at(rdram, ctx, kObjectDrawInViews,
            {model_entry(rdram, kiln::read32(rdram, kModels + 4 * type)), lights, f, 0, 0, 0,
             kiln::read8(rdram, item + kViewMask) & mask & 0xFF});
}

}  // namespace game
