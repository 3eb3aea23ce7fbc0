/*
 * Runs the life of a structure as a state machine stored in its pool record. class12_spawn fills
 * the record and ties it to a level piece and a collision entity, either of which can be absent.
 * Events arrive through class12_event and lower the hit points or set the state; the next
 * class12_update acts on the result, moving at most one state per call and starting the sounds,
 * debris and dust of a blow. class12_draw picks models from the state and the blend byte that
 * update advances. The team base link, a pool index in the record, decides whether damage is
 * reported and whether the record outlives the collapse.
 */
#include "objects/structure.hpp"

#include "game/routines.hpp"
#include "objects/object_pool.hpp"
#include "objects/turret.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"
#include "views/views.hpp"
#include "world/shared_effects.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace structure;

// This value and the two fire values are indexes into the word table at kModelTable, so each is
// scaled by 4 before the read.
constexpr uint32_t kOwnerMark = 201;
constexpr uint32_t kFireSmall = 254;
constexpr uint32_t kFireLarge = 255;
constexpr uint32_t kContactKinds = 0x100000;
constexpr uint32_t kAlertMessage = 9;
// The roll in class12_area_event is a random word modulo this, 0 to 109, so a damage of 110 or
// more beats every roll.
constexpr uint32_t kOutrightOdds = 110;
// Value of the game mode setting with which class12_area_event ignores the roll and always
// collapses the structure at once.
constexpr uint32_t kAlwaysOutright = 10;
constexpr uint32_t kWalkLimit = 1000;  // commands of one state list
// Game image data.
constexpr uint32_t kPlainPair = 0x80123B98;
// Four pairs of floats, x then y, 8 bytes apart; second_blow adds them to the structure's
// position.
constexpr uint32_t kSecondDustOffsets = 0x80075668;
constexpr uint32_t kBlowVolume = 0x800756A4;  // also the burn roll's range
constexpr uint32_t kBurnChance = 0x800756A8;
constexpr uint32_t kDustSpread = 0x800756AC;
constexpr uint32_t kDustRange = 0x800756B0;
constexpr uint32_t kDustBase = 0x800756B4;
constexpr uint32_t kMorph1Speed = 0x800756B8;
constexpr uint32_t kMorph1Divisor = 0x800756BC;
constexpr uint32_t kSecondDustHeight = 0x800756C0;
constexpr uint32_t kSecondDustPull = 0x800756C4;
constexpr uint32_t kSecondDustRange = 0x800756C8;
constexpr uint32_t kSecondDustBase = 0x800756CC;
constexpr uint32_t kMorph2Speed = 0x800756D0;
constexpr uint32_t kMorph2Divisor = 0x800756D4;
constexpr uint32_t kMatrixTemplate = 0x800756D8;
// Team base fields.
constexpr uint32_t kBaseFirstCarried = 0x0C;
constexpr uint32_t kBaseX = 0x10;
constexpr uint32_t kBaseArea = 0x1C;
constexpr uint32_t kBaseOwner = 0x1D;

uint8_t state_of(const uint8_t* rdram, uint32_t record) { return kiln::read8(rdram, record + kState); }
void set_state(uint8_t* rdram, uint32_t record, uint8_t s) { kiln::write8(rdram, record + kState, s); }
// Read as signed so that overkill counts as spent: 15 points less a hit of 20 are stored as 251
// and read back as -5, which passes the callers' test for less than 1.
int8_t hit_points(const uint8_t* rdram, uint32_t record) { return kiln::reads8(rdram, record + kHitPoints); }
// Only the byte changes here. The state moves on when class12_update next looks at the hit points,
// and it looks only in kIntact and kDamaged.
void take_hit(uint8_t* rdram, uint32_t record, uint32_t damage) {
    kiln::write8(rdram, record + kHitPoints, static_cast<uint8_t>(kiln::read8(rdram, record + kHitPoints) - damage));
}
uint32_t area_of(const uint8_t* rdram, uint32_t record) { return kiln::read8(rdram, record + kArea); }
uint32_t piece_of(const uint8_t* rdram, uint32_t record) { return kiln::read32(rdram, record + kPiece); }
uint16_t entity_of(const uint8_t* rdram, uint32_t record) { return kiln::read16(rdram, record + kEntity); }
void clear_flag(uint8_t* rdram, uint32_t record, uint8_t flag) {
    kiln::write8(rdram, record + kFlags, kiln::read8(rdram, record + kFlags) & static_cast<uint8_t>(~flag));
}

// The team base record, or 0.
uint32_t base_of(const uint8_t* rdram, uint32_t record) {
    // The signed read matters: the 0xFFFF that spawn stores becomes -1 and gives 0, while index 3
    // gives the address three records past the start of the pool.
    const int16_t index = kiln::reads16(rdram, record + kBase);
    return index < 0 ? 0 : kObjPool + kObjRecordSize * static_cast<uint32_t>(index);
}

// Keeps the bits in and_mask, then sets those in or_mask: 0x7F with 0 clears the top bit, 0xFF
// with 0xF0 sets the upper four and keeps the lower four. A structure without a piece is skipped.
void piece_byte(uint8_t* rdram, uint32_t piece, uint32_t field, uint8_t and_mask, uint8_t or_mask) {
    if (piece == 0) return;
    kiln::write8(rdram, piece + field, static_cast<uint8_t>((kiln::read8(rdram, piece + field) & and_mask) | or_mask));
}

// Changes the upper limit of the collision entity to match the model now standing; without an
// entity there is nothing to change.
void set_zmax(uint8_t* rdram, uint32_t record, uint32_t top) {
    const uint16_t entity = entity_of(rdram, record);
    if (entity != kNoEntity) kiln::write16(rdram, entity_at(entity) + entity::kZMax, static_cast<uint16_t>(top));
}

// The source model's s16 at `field`, 0 for an index that names no model of the bank.
int32_t source_s16(const uint8_t* rdram, uint32_t scratch, uint32_t bank, uint32_t index, uint32_t field) {
    // The views take a writable pointer, hence the cast, but this function only reads through
    // them.
    const uint32_t descriptor = LoadScratchView{{const_cast<uint8_t*>(rdram), scratch}}.bank(bank);
    if (index >= kiln::read32(rdram, descriptor + bank::kModelCount)) return 0;
    const BankView view{{const_cast<uint8_t*>(rdram), descriptor}};
    return kiln::reads16(rdram, view.source_model(index) + field);
}

// Reaches the owner through the base: the record's base index, then the base's owner byte, then
// that number's tank record. A structure without a base sends nothing.
void owner_alert(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    const uint32_t base = base_of(rdram, record);
    if (base == 0) return;
    call_at(rdram, ctx, kPostMessageWithSfx,
            {turret::tank_record(kiln::read8(rdram, base + kBaseOwner)), kAlertMessage});
}

// model_field is the offset of kDebris1 or kDebris2 in the record. The position is passed as the
// address of the record's own coordinates.
void debris(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t model_field) {
    call_at(rdram, ctx, kClass64SpawnRandom,
            {kiln::read32(rdram, record + model_field), record + kX, kiln::read16(rdram, record + kHeading),
             area_of(rdram, record), 0, 0, 0, 0, 0});
}

// Like debris, but also passes a heading, which class12_area_event derives from the point of the
// blast.
void debris_from(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t model_field, uint32_t heading) {
    call_at(rdram, ctx, kClass64SpawnRandom2,
            {kiln::read32(rdram, record + model_field), record + kX, kiln::read16(rdram, record + kHeading),
             area_of(rdram, record), heading, 0});
}

// point is the address of three consecutive floats, which both callers keep in their frame and
// refill for each puff.
void dust_at(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t point) {
    call_at(rdram, ctx, kEffectSpawn,
            {point, 0, area_of(rdram, record), kiln::f32_bits(1.0f), mine::kTriggerEffect, 0});
}

// Enters the second morph at its last blend value, so the next update whose step adds at least 1
// reaches 256 and finishes the collapse. The burning flag goes too, because fire is drawn for as
// long as it is set.
void collapse_now(uint8_t* rdram, uint32_t record) {
    set_state(rdram, record, kSecondMorph);
    kiln::write8(rdram, record + kBlend, 255);
    clear_flag(rdram, record, kFlagBurning);
}

// Carries out the first destruction in a single update. frame must offer 0x2C bytes: four corners
// of two floats each, then one dust point of three floats.
void first_blow(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t frame) {
    const float x = kiln::readf32(rdram, record + kX), y = kiln::readf32(rdram, record + kX + 4);
    call_at(rdram, ctx, kSfxPlayAt,
            {2, kiln::f32_bits(x), kiln::f32_bits(y), kiln::read32(rdram, kBlowVolume), area_of(rdram, record)});
    piece_byte(rdram, piece_of(rdram, record), piece::kSizeClass, 0x7F, 0);
    // The state moves on before the contacts are notified, so an event that comes back during that
    // call already finds kFirstMorph, which class12_area_event ignores.
    set_state(rdram, record, kFirstMorph);
    kiln::write8(rdram, record + kBlend, 0);
    // This has to come before the corner dust below, whose height is computed from the entity's
    // upper limit and so follows the damaged model, not the intact one.
    set_zmax(rdram, record, kiln::read8(rdram, record + kDamagedTop));
    debris(rdram, ctx, record, kDebris1);
    call_at(rdram, ctx, kClass12NotifyContacts, {record});
    // Only the two box sizes recognised at spawn can catch fire. For other structures the test
    // stops at the flags and no random number is drawn.
    const uint8_t flags = kiln::read8(rdram, record + kFlags);
    if ((flags & (kFlagSmall | kFlagLarge)) != 0 &&
        random_float(rdram, ctx, kiln::readf32(rdram, kBlowVolume)) < kiln::readf32(rdram, kBurnChance))
        kiln::write8(rdram, record + kFlags, flags | kFlagBurning);
    const uint16_t entity = entity_of(rdram, record);
    // Without an entity there are no corners to place dust at; sound, debris, morph and burning
    // have been dealt with by now.
    if (entity == kNoEntity) return;
    const uint32_t corners = frame;
    const uint32_t point = frame + 0x20;
    const uint32_t e = entity_at(entity);
    call_at(rdram, ctx, kShapeCornersRotate, {e, corners});
    const auto h = static_cast<float>(
        static_cast<int16_t>(kiln::read16(rdram, e + entity::kZ) + kiln::read16(rdram, e + entity::kZMax)));
    const float spread = kiln::readf32(rdram, kDustSpread);
    for (uint32_t k = 0; k < 4; ++k) {
        // Scales each corner's distance from the centre. With a spread of 0.5, a corner 100 units
        // from x would get its dust 50 units away.
        kiln::writef32(rdram, point, x + (kiln::readf32(rdram, corners + 8 * k) - x) * spread);
        kiln::writef32(rdram, point + 4, y + (kiln::readf32(rdram, corners + 8 * k + 4) - y) * spread);
        // The height is a random share plus a fixed share, both in proportion to h.
        const float z =
            random_float(rdram, ctx, h * kiln::readf32(rdram, kDustRange)) + h * kiln::readf32(rdram, kDustBase);
        kiln::writef32(rdram, point + 8, z);
        dust_at(rdram, ctx, record, point);
    }
}

// Starts the collapse to the wreck. Unlike first_blow it places dust at fixed offsets from the
// position, so it needs no entity, and it leaves the hit points alone because no later state tests
// them.
void second_blow(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t frame) {
    set_state(rdram, record, kSecondMorph);
    kiln::write8(rdram, record + kBlend, 0);
    clear_flag(rdram, record, kFlagBurning);
    debris(rdram, ctx, record, kDebris2);
    const float x = kiln::readf32(rdram, record + kX), y = kiln::readf32(rdram, record + kX + 4);
    // The low bit of a random word picks one of two sounds.
    const uint32_t sound = (random_word(rdram, ctx) & 1) != 0 ? 11 : 9;
    call_at(rdram, ctx, kSfxPlayAt,
            {sound, kiln::f32_bits(x), kiln::f32_bits(y), kiln::f32_bits(1.0f), area_of(rdram, record)});
    const uint32_t point = frame;
    const float c = kiln::readf32(rdram, kSecondDustHeight);
    const float pull = kiln::readf32(rdram, kSecondDustPull);
    for (uint32_t k = 0; k < 4; ++k) {
        kiln::writef32(rdram, point, x + kiln::readf32(rdram, kSecondDustOffsets + 8 * k) * pull);
        kiln::writef32(rdram, point + 4, y + kiln::readf32(rdram, kSecondDustOffsets + 8 * k + 4) * pull);
        const float z = random_float(rdram, ctx, c * kiln::readf32(rdram, kSecondDustRange)) +
                        c * kiln::readf32(rdram, kSecondDustBase);
        kiln::writef32(rdram, point + 8, z);
        dust_at(rdram, ctx, record, point);
    }
}

// The morph's next blend; true when it has run its course (the blend is then left as it was).
bool morph(uint8_t* rdram, uint32_t record, uint32_t speed, uint32_t divisor) {
    // The sum is cut to a whole number on each call, so fractions do not carry over: 100 plus 10.5
    // is stored as 110. From 250 the same step gives 260, which ends the morph and leaves 250 in
    // the record.
    const int32_t blend =
        kiln::trunc_w(static_cast<float>(kiln::read8(rdram, record + kBlend)) +
                      kiln::readf32(rdram, kFrameStep) * kiln::readf32(rdram, speed) / kiln::readf32(rdram, divisor));
    if (blend >= 256) return true;
    kiln::write8(rdram, record + kBlend, static_cast<uint8_t>(blend));
    return false;
}

}  // namespace

// Moves the subparts whose command list lacks the pair at kPlainPair to the front of the model's
// first part and returns their number. With P for a subpart that has the pair and N for one
// without, P N P N becomes N N P P and the result is 2. Running it again on the same model gives
// the same number, so structures may share one. The order within each group is not kept.
[[gnu::noinline, gnu::noipa]] void model_subparts_partition(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    if (m == 0) return kiln::ret_u32(ctx, 0);
    const uint32_t part = kiln::read32(rdram, m + model::kFirstPart);
    if (part == 0) return kiln::ret_u32(ctx, 0);
    const uint32_t subparts = kiln::read32(rdram, part + model::kPartSubparts);
    const uint32_t pair0 = kiln::read32(rdram, kPlainPair), pair1 = kiln::read32(rdram, kPlainPair + 4);
    auto has_pair = [&](uint32_t subpart) {
        // A subpart without a list counts as lacking the pair. The walk goes in steps of two words
        // and ends at the word 0xDF000000 or after kWalkLimit steps.
        uint32_t list = kiln::read32(rdram, subpart + model::kState);
        if (list == 0) return false;
        for (uint32_t n = 0; n < kWalkLimit && kiln::read32(rdram, list) != 0xDF000000; ++n, list += 8) {
            if (kiln::read32(rdram, list) == pair0 && kiln::read32(rdram, list + 4) == pair1) return true;
        }
        return false;
    };
    int32_t i = 0;
    // Signed on purpose: a part with no subparts starts at -1 and skips the loop, and last also
    // drops to -1 when all of them have the pair.
    int32_t last = static_cast<int32_t>(kiln::read8(rdram, part + model::kPartSubpartCount)) - 1;
    while (i <= last) {
        const uint32_t a = subparts + model::kSubpartSize * static_cast<uint32_t>(i);
        if (!has_pair(a)) {
            ++i;
            continue;
        }
        // Swaps the subpart word by word with the last unsorted one. i stays where it is because
        // the subpart just brought in has not been tested; when both are the same subpart the swap
        // changes nothing.
        const uint32_t b = subparts + model::kSubpartSize * static_cast<uint32_t>(last);
        for (uint32_t o = 0; o < model::kSubpartSize; o += 4) {
            const uint32_t t = kiln::read32(rdram, a + o);
            kiln::write32(rdram, a + o, kiln::read32(rdram, b + o));
            kiln::write32(rdram, b + o, t);
        }
        --last;
    }
    kiln::ret_u32(ctx, static_cast<uint32_t>(i));
}

// Returns 0 only when the pool has no record to give. A failed piece or entity still yields a
// structure, which is why later code tests both.
[[gnu::noinline, gnu::noipa]] void class12_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t scratch = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    // Stack arguments are fetched before the frame is opened, since they are found relative to the
    // stack pointer at entry.
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t bank = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kRecordSize});
    if (record == 0) return kiln::ret_u32(ctx, 0);
    // Reads a 16-bit model index from the placement. Offset 2 is the intact model and offsets 4 to
    // 0x10 are the seven stored in the record, so 6 belongs to kModelB and 0xC to kModelE.
    auto index = [&](uint32_t off) { return static_cast<uint32_t>(kiln::read16(rdram, p + off)); };
    const uint32_t intact = call_at_u32(rdram, ctx, kBankModelRecord, {scratch, bank, index(2)});
    for (uint32_t i = 0; i < 7; ++i)
        kiln::write32(rdram, record + kModelA + 4 * i,
                      call_at_u32(rdram, ctx, kBankModelRecord, {scratch, bank, index(4 + 2 * i)}));
    // class12_draw needs this count for the flash. It always fits the byte, because the subpart
    // count it is bounded by is itself read from one.
    kiln::write8(rdram, record + kFlashParts,
                 static_cast<uint8_t>(call_at_u32(rdram, ctx, kModelSubpartsPartition, {intact})));
    set_state(rdram, record, kIntact);
    kiln::write8(rdram, record + kBlend, 0);
    copy_words(rdram, position, record + kX, 12);
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write8(rdram, record + kHitPoints, static_cast<uint8_t>(kStartHitPoints));
    const uint32_t size =
        call_at_u32(rdram, ctx, kPieceSizeClass,
                    {scratch, bank, index(2), kiln::read8(rdram, p + 0x12), kiln::read32(rdram, position + 8), area});
    const uint32_t piece =
        call_at_u32(rdram, ctx, kLevelPieceAdd, {scratch, intact, position, heading, area, 2, 0xF0, size});
    kiln::write32(rdram, record + kPiece, piece);
    const uint32_t entity =
        call_at_u32(rdram, ctx, kCellEntityPlaceModel, {scratch, position, heading, area, bank, index(2), 2, record});
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    // The tops come from the wreck model E and the damaged model B. They are held in one byte and
    // read back unsigned, which gives them a range of 0 to 255.
    kiln::write8(rdram, record + kWreckTop, static_cast<uint8_t>(source_s16(rdram, scratch, bank, index(0xC), 0xC)));
    kiln::write8(rdram, record + kDamagedTop, static_cast<uint8_t>(source_s16(rdram, scratch, bank, index(6), 0xC)));
    // Reads back as -1, so a new structure has no base until this field is given a pool index.
    kiln::write16(rdram, record + kBase, 0xFFFF);
    // A placement can start out damaged. This sets up what the first blow and morph would have
    // left, without their effects; the hit points already have their full value.
    if (kiln::read8(rdram, p + 0x13) != 0) {
        set_state(rdram, record, kDamaged);
        if (piece != 0) kiln::write32(rdram, piece + piece::kModel, kiln::read32(rdram, record + kModelB));
        set_zmax(rdram, record, kiln::read8(rdram, record + kDamagedTop));
        piece_byte(rdram, piece, piece::kSizeClass, 0x7F, 0);
    }
    // The source model holds three lower bounds at 4, 6 and 8 and the matching upper bounds at
    // 0xA, 0xC and 0xE. An index outside the bank reads as 0 throughout, which matches no box
    // size.
    const int32_t width =
        source_s16(rdram, scratch, bank, index(2), 0xA) - source_s16(rdram, scratch, bank, index(2), 0x4);
    const int32_t depth =
        source_s16(rdram, scratch, bank, index(2), 0xE) - source_s16(rdram, scratch, bank, index(2), 0x8);
    const int32_t height =
        source_s16(rdram, scratch, bank, index(2), 0xC) - source_s16(rdram, scratch, bank, index(2), 0x6);
    uint8_t flags = 0;
    // Exact sizes only: 576 wide, 288 deep and 210 high gives kFlagLarge, while a width of 300
    // gives no flag and a structure that never burns.
    if (depth == 288 && (height == 315 || height == 210)) {
        if (width == 288) flags = kFlagSmall;
        if (width == 576) flags = kFlagLarge;
    }
    kiln::write8(rdram, record + kFlags, flags);
    kiln::ret_u32(ctx, record);
}

// Sends event 0, with this structure as sender and no block or answer, to the owner of each entity
// the query finds touching it.
[[gnu::noinline, gnu::noipa]] void class12_notify_contacts(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint16_t entity = entity_of(rdram, record);
    if (entity == kNoEntity) return;
    kiln::StackFrame frame(ctx, 0x20 + kContactSize * kContactRoom);
    const uint32_t contacts = frame.base() + 0x20;
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t count = call_at_u32(rdram, ctx, kCellCollideQuery, {entity, kContactKinds, contacts, 2, 0}) & 0xFFFF;
    // The frame holds kContactRoom entries, so a larger count from the query must not be followed
    // past them.
    for (uint32_t i = 0; i < count && i < kContactRoom; ++i) {
        const uint32_t owner = kiln::read32(rdram, contacts + kContactSize * i + contact::kOwner);
        if (owner != 0) object_send_event(rdram, ctx, owner, record, 0, 0, 0);
    }
}

// Acts on the state found at entry, so a change made here takes effect on the next call. A shot
// that empties the hit points therefore passes through kFlash1, kFlash2 and kFirstBlow in separate
// updates before first_blow runs.
[[gnu::noinline, gnu::noipa]] void class12_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x30 + 0x40);
    const uint32_t locals = frame.base() + 0x30;
    const uint32_t piece = piece_of(rdram, record);
    switch (state_of(rdram, record)) {
        case kIntact:
            if (hit_points(rdram, record) < 1) set_state(rdram, record, kFlash1);
            break;
        case kFlash1:
            set_state(rdram, record, kFlash2);
            break;
        case kFlash2:
            set_state(rdram, record, kFirstBlow);
            break;
        case kFirstBlow:
            first_blow(rdram, ctx, record, locals);
            break;
        case kFirstMorph:
            if (morph(rdram, record, kMorph1Speed, kMorph1Divisor)) {
                set_state(rdram, record, kDamaged);
                // The damaged stage starts with full hit points again. Hits taken during the flash
                // or the first morph are overwritten here and do not count towards the second
                // destruction.
                kiln::write8(rdram, record + kHitPoints, static_cast<uint8_t>(kStartHitPoints));
            }
            break;
        case kDamaged:
            if (hit_points(rdram, record) < 1) second_blow(rdram, ctx, record, locals);
            break;
        case kSecondMorph: {
            if (!morph(rdram, record, kMorph2Speed, kMorph2Divisor)) break;
            // From here the piece itself carries the wreck model, so the wreck can remain after
            // the record stops being used.
            if (piece != 0) {
                kiln::write8(rdram, piece + piece::kKind, 1);
                kiln::write8(rdram, piece + piece::kSizeClass, 1);
                kiln::write32(rdram, piece + piece::kModel, kiln::read32(rdram, record + kModelE));
            }
            const uint16_t entity = entity_of(rdram, record);
            const uint32_t e = entity == kNoEntity ? 0 : entity_at(entity);
            // Sets bit 0x40 and clears bit 2 of the entity's kind, keeping the rest; for example
            // 0x03 becomes 0x41. Both branches below write this value back.
            uint32_t kind = e == 0 ? 0 : (kiln::read32(rdram, e + entity::kKind) | 0x40) & ~2u;
            set_zmax(rdram, record, kiln::read8(rdram, record + kWreckTop));
            // Without a base, the entity drops its link to the record and the result word is set
            // to 1, the one place where update writes it. With a base, the record stays in
            // kKeptWreck, the entity keeps its owner and gains one more kind bit.
            if (base_of(rdram, record) == 0) {
                if (e != 0) {
                    kiln::write32(rdram, e + entity::kKind, kind);
                    kiln::write32(rdram, e + entity::kOwner, 0);
                }
                kiln::write32(rdram, result, 1);
            } else {
                set_state(rdram, record, kKeptWreck);
                kind |= 0x2000000;
                if (e != 0) kiln::write32(rdram, e + entity::kKind, kind);
            }
            break;
        }
        default:
            break;
    }
    // class12_draw takes its view mask from these upper four bits, so they are set again on every
    // update, in every state.
    piece_byte(rdram, piece, piece::kViewMask, 0xFF, 0xF0);
    const uint32_t base = base_of(rdram, record);
    if (base == 0) return;
    // Repeated on each update while the structure has a base, the kept wreck included. The last
    // argument gains bit 0x8000 when the base's first carried field is not zero.
    call_at(rdram, ctx, kRadarAddBlip,
            {s16_word(kiln::trunc_w(kiln::readf32(rdram, base + kBaseX))),
             s16_word(kiln::trunc_w(kiln::readf32(rdram, base + kBaseX + 4))), 0, kiln::read8(rdram, base + kBaseArea),
             kiln::read8(rdram, base + kBaseOwner), kiln::read32(rdram, base + kBaseFirstCarried) == 0 ? 2u : 0x8002u});
}

[[gnu::noinline, gnu::noipa]] void class12_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t piece = piece_of(rdram, record);
    if (piece == 0) return;
    const uint32_t area = area_of(rdram, record);
    // Holds the matrix record with the command prefix right behind it; the flash needs 24 bytes of
    // prefix and the owner mark 8.
    kiln::StackFrame frame(ctx, 0x30 + 0x70);
    const uint32_t matrix = frame.base() + 0x30;
    const uint32_t prefix = matrix + kMatrixRecordSize;
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    // A view counts only if both the piece and its area allow it. With 0xF0 in the piece and 0x05
    // for the area, views 0x05 remain; with none left, nothing is built.
    const uint32_t mask =
        (kiln::read8(rdram, piece + piece::kViewMask) >> 4) & kiln::read8(rdram, kAreaViewMasks + area);
    if (mask == 0) return;
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, record + kX});
    // The coordinates go in as x, third, second, so the stored height is the middle one of the
    // three.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kX + 8),
             kiln::read32(rdram, record + kX + 4), kiln::read16(rdram, record + kHeading)});
    auto draw = [&](uint32_t model) {
        call_at(rdram, ctx, kObjectDrawInViews, {model, lights, matrix, 0, 0, 0, mask});
    };
    auto blend = [&](uint32_t from, uint32_t to) {
        call_at(rdram, ctx, kModelBuildLists,
                {kiln::read32(rdram, record + from), kiln::read32(rdram, record + to),
                 kiln::read8(rdram, record + kBlend), lights, matrix, 0, 0, mask, 0, 0});
    };
    // Draws the mark in the owner's colour by way of one two-word command. Colour bytes 0x10, 0x20
    // and 0x30 give the second word 0x102030FF; a base without an owner record gives 0x000000FF.
    auto owner_mark = [&] {
        const uint32_t base = base_of(rdram, record);
        if (base == 0) return;
        const uint32_t owner = turret::tank_record(kiln::read8(rdram, base + kBaseOwner));
        uint32_t rgb = 0;
        if (owner != 0)
            rgb = kiln::read8(rdram, owner + tank::kColour) << 24 |
                  kiln::read8(rdram, owner + tank::kColour + 1) << 16 |
                  kiln::read8(rdram, owner + tank::kColour + 2) << 8;
        kiln::write32(rdram, prefix, 0xFB000000);
        kiln::write32(rdram, prefix + 4, rgb | 0xFF);
        call_at(rdram, ctx, kModelBuildViewLists,
                {kiln::read32(rdram, kModelTable + 4 * kOwnerMark), lights, matrix, 0, 0, mask, prefix, 1});
    };
    // kFlash2 has no case of its own and falls to the default, so the structure shows the flash,
    // its normal model and the flash again over three states.
    switch (state_of(rdram, record)) {
        case kFlash1:
        case kFirstBlow: {
            const uint32_t commands[6] = {0xFB000000, 0xFAFA00FF, 0xFC147E04, 0x5FFEFDFE, 0xE200001C, 0xC8112230};
            for (uint32_t i = 0; i < 6; ++i) kiln::write32(rdram, prefix + 4 * i, commands[i]);
            // The 3 is the number of two-word commands in the prefix, and kFlashParts tells how
            // many subparts from the front of the model belong to the flash.
            call_at(rdram, ctx, kModelDrawViewsPrefixFirst,
                    {kiln::read32(rdram, piece + piece::kModel), lights, matrix, 0, 0, mask, prefix, 3,
                     kiln::read8(rdram, record + kFlashParts)});
            break;
        }
        case kFirstMorph:
            blend(kModelA, kModelB);
            break;
        case kDamaged:
            // Taken from the record and not the piece, because first_blow leaves the piece's model
            // as it was.
            draw(kiln::read32(rdram, record + kModelB));
            break;
        // The wreck model is already drawn whole beneath the blend from C to D, so it is in place
        // when the morph ends.
        case kSecondMorph:
            blend(kModelC, kModelD);
            draw(kiln::read32(rdram, record + kModelE));
            owner_mark();
            break;
        // Only the mark is drawn here; update has given the wreck model to the piece by this
        // state.
        case kKeptWreck:
            owner_mark();
            break;
        default:
            draw(kiln::read32(rdram, piece + piece::kModel));
            break;
    }
    const uint8_t flags = kiln::read8(rdram, record + kFlags);
    if ((flags & kFlagBurning) != 0) {
        // Burning is set only on structures with one of the box flags, so not small means large
        // here.
        const uint32_t fire = (flags & kFlagSmall) != 0 ? kFireSmall : kFireLarge;
        call_at(rdram, ctx, kObjectDrawInViews,
                {kiln::read32(rdram, kModelTable + 4 * fire), 0, matrix, 0, 1, 0, mask});
    }
}

[[gnu::noinline, gnu::noipa]] void class12_owner_alert(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20);
    owner_alert(rdram, ctx, record);
}

// Chooses by the class of the sender and writes the answer only in the cases that have one. A
// sender of class 12 reaches the default, so the zero block and answer sent by
// class12_notify_contacts are not touched between structures.
[[gnu::noinline, gnu::noipa]] void class12_contact(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t block = kiln::arg_u32(ctx, 2);
    const uint32_t answer = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x20);
    switch (kiln::read32(rdram, sender + obj::kClass)) {
        case 4: {
            const uint32_t base = base_of(rdram, record);
            if (base != 0) call_at(rdram, ctx, kBaseDeliverCheck, {kiln::read32(rdram, sender + 0xC), base});
            // A kept wreck gives this sender no answer, though the delivery check above still runs
            // for its base.
            if (state_of(rdram, record) != kKeptWreck) kiln::write32(rdram, answer, 1);
            break;
        }
        case 11:
        case 35:
        case 37:
        case 50:
            // These four classes are the ones that do damage by contact, with the amount in the
            // block.
            take_hit(rdram, record, kiln::read32(rdram, block + 0x10));
            owner_alert(rdram, ctx, record);
            kiln::write32(rdram, answer, 1);
            break;
        case 28:
        case 66:
            kiln::write32(rdram, answer, 1);
            break;
        case 38:
            kiln::write32(rdram, answer, 5);
            break;
        default:
            break;
    }
}

// Bypasses the hit points. States before the first morph either begin the first blow or collapse
// at once, kDamaged and kSecondMorph jump to the end of the collapse, and kFirstMorph and
// kKeptWreck ignore the event.
[[gnu::noinline, gnu::noipa]] void class12_area_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t block = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t h = call_at_u32(rdram, ctx, kPointHeading, {block, record + kX}) & 0xFFFF;
    const uint8_t s = state_of(rdram, record);
    if (s < kFirstMorph) {
        const auto damage = static_cast<int32_t>(call_at_u32(
            rdram, ctx, kRampValue, {kiln::read32(rdram, block + 0x14), kiln::read32(rdram, block + 0x08)}));
        owner_alert(rdram, ctx, record);
        const uint32_t roll = random_word(rdram, ctx) % kOutrightOdds;
        // Collapse at once needs damage above the roll: with 55, rolls 0 to 54 collapse it, about
        // half of them, and rolls 55 to 109 lead to the first blow instead.
        if (damage <= static_cast<int32_t>(roll) && kiln::read32(rdram, kGameModeSetting) != kAlwaysOutright) {
            set_state(rdram, record, kFirstBlow);
            return;
        }
        // Both debris sets are thrown, since the jump skips first_blow and second_blow, which
        // would each have thrown one.
        debris_from(rdram, ctx, record, kDebris1, h);
        debris_from(rdram, ctx, record, kDebris2, h);
        collapse_now(rdram, record);
    } else if (s == kDamaged || s == kSecondMorph) {
        owner_alert(rdram, ctx, record);
        debris_from(rdram, ctx, record, kDebris2, h);
        collapse_now(rdram, record);
    }
}

// Events are told apart by code, and codes without a case leave the structure and the answer
// unchanged.
[[gnu::noinline, gnu::noipa]] void class12_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t block = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    switch (code) {
        case 0:
            call_at(rdram, ctx, kClass12Contact, {record, sender, block, answer});
            break;
        case 3:
            // Code 3 does damage as contacts do, but reads the amount from a different place in
            // the block and writes no answer.
            owner_alert(rdram, ctx, record);
            take_hit(rdram, record, kiln::read32(rdram, block + 0x0C));
            break;
        case 4:
            // Answers with the x and y position if the block names this area and the second morph
            // has not begun. Otherwise the answer memory keeps what it held, so the asker must
            // clear it first to tell the two apart.
            if (kiln::read32(rdram, block + 4) == 0 && kiln::read8(rdram, block) == area_of(rdram, record) &&
                state_of(rdram, record) < kSecondMorph) {
                kiln::write8(rdram, answer, 1);
                kiln::write32(rdram, answer + 4, kiln::read32(rdram, record + kX));
                kiln::write32(rdram, answer + 8, kiln::read32(rdram, record + kX + 4));
            }
            break;
        case 5:
            call_at(rdram, ctx, kClass12AreaEvent, {record, sender, block});
            break;
        default:
            break;
    }
}

}  // namespace game
