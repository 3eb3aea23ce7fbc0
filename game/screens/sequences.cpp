/*
 * Loads a block of scripts from the cartridge and plays them side by side, one slot per script,
 * until the sequence ends or a button stops it. sequence_request checks the block's header and
 * switches the game mode; sequence_load_scripts then reads the block and hands each script to
 * script_start, which claims a slot and runs its interpreter once. After that sequence_run_frame
 * calls the interpreter of each occupied slot every frame. The state lives in RDRAM: a slot is
 * free when its cursor is 0, and the decoder leaves operands in shared registers that the next
 * decode overwrites.
 */
#include "screens/sequences.hpp"

#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/level_tables.hpp"
#include "match/tank_views.hpp"
#include "screens/sequence_decode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace sequence;

constexpr uint32_t kInputPressed = 8;  // word of the input record: buttons newly pressed

constexpr uint32_t kBlockHeader = 64;
constexpr uint8_t kNoSequence = 255;
constexpr uint8_t kLastLevelCode = 24;
// Indexed by the header's first byte: code 0 selects level 15 and code 6 level 5. The size must
// stay kLastLevelCode + 1, the bound tested before the lookup.
constexpr std::array<uint8_t, 25> kLevelOfCode = {15, 0,  16, 1,  2,  3,  5,  4,  8,  6,  7,  9, 11,
                                                  10, 13, 14, 12, 17, 18, 19, 20, 21, 22, 23, 25};

struct ViewVariant {
    uint32_t list;
    uint32_t aspect;
};
// Chosen by the block's second byte; a value of 8 or more falls back to entry 0. The second member
// is the address of the aspect value, not the value itself.
constexpr std::array<ViewVariant, 8> kViewVariants = {{{0x01000138, 0x80074D1C},
                                                       {0x010001E0, 0x80074D00},
                                                       {0x01000150, 0x80074D04},
                                                       {0x01000168, 0x80074D08},
                                                       {0x01000180, 0x80074D0C},
                                                       {0x01000198, 0x80074D10},
                                                       {0x010001B0, 0x80074D14},
                                                       {0x010001C8, 0x80074D18}}};

bool factor_corrected(uint32_t list) { return list == 0x01000150 || list == 0x01000168 || list == 0x010001E0; }

// Reads a byte of the block as the loader's decoder sees it.
uint8_t block_u8(const uint8_t* rdram, uint32_t a) { return kiln::read8(rdram, a); }

uint32_t decode_at(uint8_t* rdram, RegisterContext* ctx, uint32_t at, uint16_t type) {
    return call_at_u32(rdram, ctx, kScriptDecode, {at, type});
}

}  // namespace

uint32_t ScriptSlot::cursor() const { return kiln::read32(rdram, addr); }
uint32_t ScriptSlot::thing() const { return kiln::read32(rdram, addr + 4); }
float ScriptSlot::timer() const { return kiln::readf32(rdram, addr + 8); }
uint16_t ScriptSlot::type() const { return kiln::read16(rdram, addr + 0xC); }
uint16_t ScriptSlot::flags() const { return kiln::read16(rdram, addr + 0xE); }
// Low byte of the big-endian flags halfword: flags of 0x8003 give index 3.
uint8_t ScriptSlot::index() const { return kiln::read8(rdram, addr + 0xF); }
void ScriptSlot::set_cursor(uint32_t v) const { kiln::write32(rdram, addr, v); }
void ScriptSlot::set_thing(uint32_t v) const { kiln::write32(rdram, addr + 4, v); }
void ScriptSlot::set_timer(float v) const { kiln::writef32(rdram, addr + 8, v); }
void ScriptSlot::set_type(uint16_t v) const { kiln::write16(rdram, addr + 0xC, v); }
void ScriptSlot::set_flags(uint16_t v) const { kiln::write16(rdram, addr + 0xE, v); }
void ScriptSlot::free() const {
    set_cursor(0);
    set_thing(0);
}

ScriptSlot script_slot(uint8_t* rdram, uint32_t n) { return {rdram, kSlots + kSlotSize * n}; }

// Returns 0 for a type that has no interpreter, and callers must test for that before calling the
// result.
uint32_t script_interpreter(uint16_t type) {
    if (type == 0) return kScriptRunCamera;
    if (type == 1 || type == 2) return kScriptRunLevelLights;
    if (type >= 10 && type <= 24) return kScriptRunVehicle;
    if (type == 30 || type == 31) return kScriptRunPopupGun;
    if (type == 32) return kScriptRunTrain;
    if (type == 33) return kScriptRunClass28;
    if (type == 34) return kScriptRunClass31;
    if (type == 40) return kScriptRunMarker;
    if (type == 41) return kScriptRunClass59;
    if (type >= 50 && type <= 53) return kScriptRunOverlay;
    return 0;
}

// Counts the slot's timer down by one frame step and, once it is no longer positive, runs commands
// until waits make it positive again. Overshoot carries over: a timer of 0.5 with a step of 2
// becomes -1.5, and a wait of 3 leaves 1.5. Waits, the script's end and music are handled here;
// on_command gets the other opcodes, with their operands still in the decoder's registers. Returns
// true once the script has ended.
bool run_script_commands(uint8_t* rdram, RegisterContext* ctx, const ScriptSlot& slot,
                         const std::function<void(uint8_t opcode)>& on_command, const std::function<void()>& on_end) {
    const float step = kiln::readf32(rdram, kFrameStep);
    float timer = slot.timer() - step;
    slot.set_timer(timer);
    if (timer > 0.0f) return false;
    uint32_t cursor = slot.cursor();
    while (!(timer > 0.0f)) {
        const uint32_t length = decode_at(rdram, ctx, cursor, slot.type());
        const uint8_t op = kiln::read8(rdram, seq::kOpcode);
        cursor += length;
        switch (op) {
            case 0:
                // on_end runs while the cursor is still nonzero, so the slot counts as occupied
                // until the handler is done. Clearing the cursor afterwards frees it.
                slot.set_timer(timer);
                on_end();
                slot.set_cursor(0);
                return true;
            case 1:
                timer += static_cast<float>(kiln::read16(rdram, seq::kWait));
                break;
            case 2:
                timer += 1.0f;
                break;
            case 8:
                // The new type is stored at once because the next decode reads it from the slot,
                // and some command lengths depend on it. Cursor and timer are stored too, so the
                // handler sees the slot up to date.
                slot.set_type(kiln::read8(rdram, seq::kByte));
                slot.set_cursor(cursor);
                slot.set_timer(timer);
                on_command(op);
                break;
            case 47: {
                // The fade argument is 1 while the music flag is clear and 20 once an earlier
                // command has set it.
                const uint32_t fade = kiln::read8(rdram, kMusicStarted) == 0 ? 1 : 20;
                call_at(rdram, ctx, kMusicPlay, {kiln::read8(rdram, seq::kByte), fade});
                kiln::write8(rdram, kMusicStarted, 1);
                break;
            }
            default:
                on_command(op);
                break;
        }
    }
    // The local copies win here: a cursor or timer that a handler wrote to the slot is
    // overwritten.
    slot.set_timer(timer);
    slot.set_cursor(cursor);
    return false;
}

// Returns 1 if the sequence was accepted, or 0 if the header found no memory or its code is 255.
// Both refusals come before the level and mode settings are touched. Codes 25 to 254 are accepted
// but leave the level setting alone.
[[gnu::noinline, gnu::noipa]] void sequence_request(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t start = kiln::arg_u32(ctx, 0);
    const uint32_t end = kiln::arg_u32(ctx, 1);
    kiln::write8(rdram, kBuffersAllocated, 0);
    const uint32_t header = call_at_u32(rdram, ctx, kBumpAlloc8, {kBlockHeader});
    if (header == 0) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    call_at(rdram, ctx, kRomDmaRead, {start, header, kBlockHeader});
    const uint8_t code = kiln::read8(rdram, header);
    if (code == kNoSequence) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    if (code <= kLastLevelCode) kiln::write32(rdram, kLevelSetting, kLevelOfCode[code]);
    kiln::write32(rdram, kBlockRomStart, start);
    kiln::write32(rdram, kBlockRomEnd, end);
    // Must come before the next write: sequence_run_frame restores the mode from this copy.
    kiln::write32(rdram, kSavedMatchMode, kiln::read32(rdram, kGameModeSetting));
    kiln::write32(rdram, kGameModeSetting, kSequenceMode);
    if (kiln::read8(rdram, kOrigin) != 0) {
        kiln::write32(rdram, sequence::kTopRequested, 1);
        kiln::write32(rdram, kSubRequested, 3);
    }
    kiln::write8(rdram, kReload, 1);
    kiln::ret_u32(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void sequence_load_scripts(uint8_t* rdram, RegisterContext* ctx) {
    // Done once per request, which clears the flag; loading again without a new request reuses
    // both buffers.
    if (kiln::read8(rdram, kBuffersAllocated) == 0) {
        kiln::write32(rdram, kOverlayLists, call_at_u32(rdram, ctx, kBumpAlloc8, {kOverlayListBytes}));
        kiln::write32(rdram, kOverlayLists + 4, call_at_u32(rdram, ctx, kBumpAlloc8, {kOverlayListBytes}));
        for (uint32_t w : kFontLoadedWords) kiln::write32(rdram, w, 0);
        for (uint32_t k = 0; k < kTextureWordCount; ++k)
            kiln::write32(rdram, kTextureWords + kTextureWordStride * k, 0);
        kiln::write8(rdram, kBuffersAllocated, 1);
    }
    // Slots must be emptied before the scripts are started, because script_start takes the first
    // one whose cursor is 0.
    for (uint32_t n = 0; n < kSlotCount; ++n) {
        const ScriptSlot slot = script_slot(rdram, n);
        slot.set_cursor(0);
        slot.set_thing(0);
    }
    for (uint32_t k = 0; k < kMarkerCount; ++k) kiln::write16(rdram, kMarkerFlags + kMarkerSize * k, 0);
    for (uint32_t k = 0; k < kOverlayCount; ++k) kiln::write16(rdram, kOverlayFlags + kOverlaySize * k, 0);
    kiln::write8(rdram, overlay::kListHead, 0xFF);
    kiln::write8(rdram, kSavedPositionCount, 0);

    const uint32_t rom_start = kiln::read32(rdram, kBlockRomStart);
    // Both ends of the block in RDRAM, so that a block naming more scripts than it holds stops at its end.
    const uint32_t size = (kiln::read32(rdram, kBlockRomEnd) - rom_start + 1u) & ~1u;
    uint32_t block = 0;
    // After a request the block is read from the cartridge; otherwise the copy already in memory
    // is played again. If the allocation fails, 0 is remembered, and later loads stop early until
    // the next request.
    if (kiln::read8(rdram, kReload) != 0) {
        block = call_at_u32(rdram, ctx, kBumpAlloc8, {size});
        if (block != 0) call_at(rdram, ctx, kRomDmaRead, {rom_start, block, size});
        kiln::write32(rdram, kBlock, block);
        kiln::write32(rdram, kLoadedBlock, block);
        kiln::write8(rdram, kReload, 0);
    } else {
        block = kiln::read32(rdram, kLoadedBlock);
        kiln::write32(rdram, kBlock, block);
    }
    kiln::write32(rdram, kCameraRecordAddress, kCameraRecord);
    // Without a block the slots stay empty, so sequence_run_frame goes on until a button ends it.
    if (block == 0) return;

    const uint8_t variant = block_u8(rdram, block + 1);
    const ViewVariant& view = kViewVariants[variant < kViewVariants.size() ? variant : 0];
    kiln::write32(rdram, kViewList, view.list);
    kiln::write32(rdram, kAspect, kiln::read32(rdram, view.aspect));
    float factor =
        kiln::readf32(rdram, kFactorBase) + kiln::readf32(rdram, kFactorPerFov) * kiln::readf32(rdram, kFieldOfView);
    // The correction applies to variants 1, 2 and 3. It is a double, so the product is formed in
    // double and rounded to float once.
    if (factor_corrected(view.list)) {
        factor = static_cast<float>(static_cast<double>(factor) * kiln::readf64(rdram, kFactorCorrection));
    }
    kiln::writef32(rdram, kViewFactor, factor);

    const uint32_t count = static_cast<uint32_t>(block_u8(rdram, block + 2) << 8) | block_u8(rdram, block + 3);
    // Uses the exact length, not the rounded one: for 101 bytes, 102 are read but the last is
    // never taken as script data.
    const uint32_t block_end = block + (kiln::read32(rdram, kBlockRomEnd) - rom_start);
    uint32_t cursor = block + 4;
    for (uint32_t s = 0; s < count && cursor < block_end; ++s) {
        const auto type = static_cast<uint16_t>(call_at_u32(rdram, ctx, kScriptStart, {cursor}));
        kiln::write8(rdram, seq::kOpcode, 0xFF);
        // Decodes only to find where the script ends, carrying out no command. A wait of 3 bytes,
        // a one-byte command and the closing 0 give lengths 3, 1 and 0; with the step over the 0,
        // the next script starts 5 bytes on.
        for (;;) {
            const uint32_t length = decode_at(rdram, ctx, cursor, type);
            if (length == 0) break;
            cursor += length;
            if (cursor >= block_end) break;
        }
        ++cursor;
    }
}

// Claims the first free slot and returns the script's type. It returns kTypeNone if the slots are
// full or the script ends before naming a type with command 8.
[[gnu::noinline, gnu::noipa]] void script_start(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t script = kiln::arg_u32(ctx, 0);
    uint32_t n = 0;
    while (n < kSlotCount && script_slot(rdram, n).cursor() != 0) ++n;
    if (n == kSlotCount) {
        kiln::ret_u32(ctx, kTypeNone);
        return;
    }
    const ScriptSlot slot = script_slot(rdram, n);
    slot.set_type(kTypeNone);
    slot.set_thing(0);
    slot.set_cursor(script);
    // One step exactly, so that run_script_commands subtracts it to 0 and carries out the first
    // commands in the call made below.
    slot.set_timer(kiln::readf32(rdram, kFrameStep));
    kiln::write8(rdram, seq::kOpcode, 0xFF);
    kiln::write8(rdram, seq::kByte, 0);
    // Looks ahead with its own position. The slot's cursor stays at the start, so the interpreter
    // still meets the commands that precede command 8.
    uint32_t at = script;
    for (;;) {
        const uint32_t length = decode_at(rdram, ctx, at, kTypeNone);
        const uint8_t op = kiln::read8(rdram, seq::kOpcode);
        if (op == 0) {
            kiln::ret_u32(ctx, kTypeNone);
            return;
        }
        if (op == 8) break;
        at += length;
    }
    // Read before the interpreter runs, since its own decoding overwrites this register.
    const uint16_t type = kiln::read8(rdram, seq::kByte);
    const uint32_t interpreter = script_interpreter(type);
    if (interpreter != 0) call_at(rdram, ctx, interpreter, {slot.addr});
    kiln::ret_u32(ctx, type);
}

[[gnu::noinline, gnu::noipa]] void sequence_run_frame(uint8_t* rdram, RegisterContext* ctx) {
    bool keep = true;
    const bool overlays_end_it = kiln::read32(rdram, kLevelIndex) == kLevelOfSequence25;
    for (uint32_t n = 0; n < kSlotCount; ++n) {
        const ScriptSlot slot = script_slot(rdram, n);
        if (slot.cursor() == 0) continue;
        const uint16_t type = slot.type();
        const uint32_t interpreter = type < kTypeLimit ? script_interpreter(type) : 0;
        if (interpreter == 0) continue;
        call_at(rdram, ctx, interpreter, {slot.addr});
        // Judged by the type the slot had before the call, as a script may change its type while
        // it runs. The end of a type 0 script finishes the sequence, and on one level so does that
        // of an overlay script; others only free their slot.
        const bool ends_sequence = type == 0 || (type >= 50 && type <= 53 && overlays_end_it);
        if (ends_sequence && slot.cursor() == 0) keep = false;
    }
    if (keep) {
        const uint32_t input = call_at_u32(rdram, ctx, kInputReadPlayerMerged, {0});
        const uint32_t pressed = kiln::read32(rdram, input + kInputPressed);
        uint32_t result = kContinue;
        if ((pressed & kButtonA) != 0) {
            result = kEndedByA;
        } else if ((pressed & kButtonStart) != 0) {
            result = kEndedByStart;
        }
        // A button restores the mode but leaves the slots as they are; they are released only when
        // the sequence finishes by itself.
        if (result != kContinue) kiln::write32(rdram, kGameModeSetting, kiln::read32(rdram, kSavedMatchMode));
        kiln::ret_u32(ctx, result);
        return;
    }
    kiln::write32(rdram, kGameModeSetting, kiln::read32(rdram, kSavedMatchMode));
    for (uint32_t n = 0; n < kSlotCount; ++n) call_at(rdram, ctx, kScriptRelease, {script_slot(rdram, n).addr});
    kiln::ret_u32(ctx, kFinished);
}

// Undoes what a script did to its object, by type, and frees the slot. An empty slot, or one
// without an object, is left untouched, so releasing twice does nothing more.
[[gnu::noinline, gnu::noipa]] void script_release(uint8_t* rdram, RegisterContext* ctx) {
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t thing = slot.thing();
    if (slot.cursor() == 0 || thing == 0) return;
    const uint16_t type = slot.type();
    if (type >= 10 && type <= 24) {
        call_at(rdram, ctx, kObjectDestroyEffects, {thing, 0, 0xFF});
    } else if (type == 30 || type == 31) {
        call_at(rdram, ctx, kClass16HitDamage, {thing, 10000, 0});
    } else if (type == 33 || type == 34) {
        // The borrowed object goes back to the ground position saved when it was taken.
        const uint32_t n = slot.index();
        // An entry is two signed halfwords, so n = 2 reads offsets 8 and 10. The index comes from
        // the slot's flags and is checked before use.
        if (n < kSavedPositionEntries) {
            const uint32_t to = thing + (type == 33 ? 0xCu : 0x10u);
            kiln::writef32(rdram, to, static_cast<float>(kiln::reads16(rdram, kSavedPositions + 4 * n)));
            kiln::writef32(rdram, to + 4, static_cast<float>(kiln::reads16(rdram, kSavedPositions + 4 * n + 2)));
        }
    } else if (type == 40) {
        // Clears the top bit alone: 0x8005 becomes 0x0005.
        kiln::write16(rdram, thing + 0xE, static_cast<uint16_t>(kiln::read16(rdram, thing + 0xE) & 0x7FFF));
    } else if (type == 41) {
        kiln::write8(rdram, thing + 0x21, 1);
    }
    slot.set_cursor(0);
}

// Needs sequence_load_scripts to have run with a block, since that sets the camera record's
// address and the view list.
[[gnu::noinline, gnu::noipa]] void sequence_view_matrix(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = kiln::arg_u32(ctx, 0);
    const uint32_t norm = kiln::arg_u32(ctx, 1);
    const uint32_t list = kiln::arg_u32(ctx, 2);
    const uint32_t camera = kiln::read32(rdram, kCameraRecordAddress);
    call_at(rdram, ctx, kMtx4Multiply, {camera + kCameraLookAt, kPerspective, out});
    kiln::write16(rdram, norm, kiln::read16(rdram, kPerspectiveNorm));
    kiln::write32(rdram, list, kiln::read32(rdram, kViewList));
}

}  // namespace game
