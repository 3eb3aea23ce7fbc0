/*
 * Game routines that work straight on records in game memory, taking arguments from the register
 * context and leaving results there. level_dl_patch follows the level records to their models and
 * replaces one display-list command with another; object_slots_reset zeroes entries of the same
 * model table, and the patch then passes over those models. tank_cleanup and object_recently_hit
 * meet in the vehicle's flag word at +0x1E0: once the cleanup has set bit 0x8, the hit test
 * answers 0.
 */
#include "sound/helpers.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "sound/game_sound.hpp"
#include "system/host_cheats.hpp"

namespace game {

namespace {

using namespace level_models;

constexpr uint32_t kEndList = 0xDF000000;
constexpr uint32_t kScanBytes = 8000;  // 1000 commands
constexpr uint32_t kHitFrames = 45;

// Patches every list of every part of the model; a model index without a model is skipped.
void patch_model(uint8_t* rdram, uint32_t index) {
    const uint32_t model = kiln::read32(rdram, kModelTable + 4 * index);
    if (model == 0) return;
    const uint32_t parts = kiln::read32(rdram, model);
    const uint32_t p0 = kiln::read32(rdram, kPattern), p1 = kiln::read32(rdram, kPattern + 4);
    for (uint32_t j = 0; j < kiln::read8(rdram, model + 4); ++j) {
        // A part takes 12 bytes with its list address in the second word, so part 2 keeps it at
        // parts + 28.
        const uint32_t list = kiln::read32(rdram, parts + 12 * j + 4);
        if (list == 0) continue;
        // Commands are two words long, hence the step of 8. The end is recognised only when the
        // whole first word equals the marker.
        for (uint32_t c = list; c < list + kScanBytes && kiln::read32(rdram, c) != kEndList; c += 8) {
            if (kiln::read32(rdram, c) != p0 || kiln::read32(rdram, c + 4) != p1) continue;
            kiln::write32(rdram, c, kiln::read32(rdram, kReplacement));
            kiln::write32(rdram, c + 4, kiln::read32(rdram, kReplacement + 4));
        }
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void level_dl_patch(uint8_t* rdram, RegisterContext*) {
    for (uint32_t n = 0; n < kRecordCount; ++n) {
        const uint32_t r = kRecords + kRecordSize * n;
        for (uint32_t list : {0x00u, 0x08u}) {
            // The count is signed, so a negative one gives no entries. An entry is 8 bytes with
            // the model index in its second word.
            const auto count = kiln::reads32(rdram, r + list);
            const uint32_t entries = kiln::read32(rdram, r + list + 4);
            for (int32_t e = 0; e < count; ++e)
                patch_model(rdram, kiln::read32(rdram, entries + 8 * static_cast<uint32_t>(e) + 4));
        }
    }
}

[[gnu::noinline, gnu::noipa]] void object_slots_reset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kRecords + kRecordSize * kiln::arg_u32(ctx, 0);
    // Releasing zeroes the table entry only; the model's own memory is not touched here.
    auto release = [&](uint32_t index) { kiln::write32(rdram, kModelTable + 4 * index, 0); };
    // Seven single model indices lie at +0x54 to +0x6C and are released whatever the cheat says.
    for (uint32_t off = 0x54; off <= 0x6C; off += 4) release(kiln::read32(rdram, r + off));
    for (int32_t e = 0; e < kiln::reads32(rdram, r); ++e) {
        // With cheat slot 0 on, the models of list A stay loaded.
        if (get_cheat_value(0) != 0) continue;
        release(kiln::read32(rdram, kiln::read32(rdram, r + 4) + 8 * static_cast<uint32_t>(e) + 4));
    }
    for (int32_t e = 0; e < kiln::reads32(rdram, r + 8); ++e)
        release(kiln::read32(rdram, kiln::read32(rdram, r + 0x0C) + 8 * static_cast<uint32_t>(e) + 4));
    kiln::write32(rdram, kSlotMarker, 0xFFFFFFFF);
}

[[gnu::noinline, gnu::noipa]] void object_recently_hit(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t flags = kiln::read32(rdram, v + 0x1E0);
    uint32_t result = 0;
    // Bit 0x8 is tested first and so wins over 0x1000 when both are set.
    if ((flags & 0x8) != 0) {
        result = 0;
    } else if ((flags & 0x1000) != 0) {
        result = 1;
    } else {
        const auto stamp = kiln::reads32(rdram, v + 0x260);
        const auto age = kiln::reads32(rdram, kFrameCounter) - stamp;
        // A stamp of -1 answers 1. With the counter at 5000, stamp 4956 gives age 44 and 1, stamp
        // 4955 gives 45 and 0.
        result = (stamp == -1 || age < static_cast<int32_t>(kHitFrames)) ? 1 : 0;
    }
    kiln::ret_u32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void tank_cleanup(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kPresetSize = 48;
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t x = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x18);
    kiln::write32(rdram, v + 0x24C, 0);
    kiln::write32(rdram, v + 0x1E0, kiln::read32(rdram, v + 0x1E0) | 0x8);
    kiln::write32(rdram, v + 0x248, kiln::read32(rdram, kFrameCounter));
    for (uint32_t off : {0x288u, 0x280u, 0x284u}) {
        const uint32_t handle = kiln::read32(rdram, v + off);
        // A zero handle means no sound; clearing the others after the stop keeps a second cleanup
        // from stopping them again.
        if (handle == 0) continue;
        kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kSndStopHandle)), {handle, 0});
        kiln::write32(rdram, v + off, 0);
    }
    kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kCellEntityFree)), {kiln::read16(rdram, v + 0x1F4)});
    // The entity number is overwritten only after the call above has used it.
    kiln::write16(rdram, v + 0x1F4, 0xFFFF);
    kiln::write32(rdram, v + 0x90, 0);
    const uint32_t p = kiln::read32(rdram, v + 0x1D0);
    // Only the vehicle its player drives and views hands the player's camera over.
    if (p != 0 && (kiln::read8(rdram, p + 0x0A) & 1) != 0 && kiln::reads32(rdram, p + 0x114) == 1 &&
        kiln::read32(rdram, p + 0x90) == kiln::read32(rdram, v + 0x00)) {
        const uint32_t base =
            kiln::read8(rdram, game_sound::kViewCount) < 2 ? level_models::kMountsOneView : level_models::kMountsSplit;
        // Presets are 48 bytes apart: type 3 lies 144 bytes after the base.
        const uint32_t preset = base + kPresetSize * kiln::read32(rdram, v + 0x98);
        kiln::call(rdram, ctx, get_function(static_cast<int32_t>(kCameraGlideFrom)), {p + 0x78, preset});
    }
    kiln::write32(rdram, v + 0x4C4, x);
}

[[gnu::noinline, gnu::noipa]] void object_clear_velocity(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::read32(rdram, kiln::arg_u32(ctx, 0) + 0x0C);
    // Without a linked record nothing is written and the result is 0.
    if (p != 0) {
        for (uint32_t off : {0x290u, 0x294u, 0x298u}) kiln::write32(rdram, p + off, 0);
    }
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void string_append_char(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t s = kiln::arg_u32(ctx, 0);
    while (kiln::read8(rdram, s) != 0) ++s;
    // Only the low byte is stored. The buffer needs room for one byte more, since the terminator
    // moves up.
    kiln::write8(rdram, s, static_cast<uint8_t>(kiln::arg_u32(ctx, 1)));
    kiln::write8(rdram, s + 1, 0);
}

[[gnu::noinline, gnu::noipa]] void string_remove_last(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    uint32_t end = s;
    while (kiln::read8(rdram, end) != 0) ++end;
    // An empty string is left alone; end - 1 would lie before its first byte.
    if (end != s) kiln::write8(rdram, end - 1, 0);
}

}  // namespace game
