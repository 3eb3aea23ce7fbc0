// Scripted sequences: a block of byte-coded scripts read from the cartridge plays a camera flight with
// level objects, lights and 2D overlays acting on cue, while the match mode is 10. This file holds the
// frame of that mechanism: the request, the load that starts every script into the table of 50 script
// slots, the per-frame runner with its exits, the release of a slot and the view matrix handed to the
// frame renderer. The interpreters of the script types are reached by address. Main thread only.
//
// Guards the console did not have: a request or a load whose heap allocation fails refuses the
// sequence instead of reading the cartridge into address 0; the loader stops at the end of the block
// when the block names more scripts than it holds; with all 50 slots in use a script is refused (its
// type comes back as 0xFFFF); a type-33 or type-34 slot whose saved-position index lies past the
// 16-entry table restores nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "kiln/recomp.hpp"
#include "match/level_tables.hpp"
#include "screens/overlays.hpp"

namespace game {

namespace sequence {
constexpr uint32_t kSavedMatchMode = 0x803A6664;  // s32
constexpr uint32_t kBlockRomStart = 0x803A702C;
constexpr uint32_t kBlockRomEnd = 0x803A69FC;
constexpr uint32_t kBlock = 0x803A6660;
constexpr uint32_t kLoadedBlock = 0x803A6674;
constexpr uint32_t kReload = 0x80121CE3;            // byte
constexpr uint32_t kBuffersAllocated = 0x80121CE4;  // byte
constexpr uint32_t kRepeat = 0x80121CE1;            // byte
constexpr uint32_t kMusicStarted = 0x80121CE5;      // byte
constexpr uint32_t kViewList = 0x80121CDC;          // segmented address
constexpr uint32_t kAspect = 0x80121CD8;            // f32
constexpr uint32_t kFieldOfView = 0x80121CD4;       // f32
constexpr uint32_t kViewFactor = 0x80236068;        // f32
constexpr uint32_t kCameraRecordAddress = 0x803A66B8;
constexpr uint32_t kCameraRecord = 0x80235F78;
constexpr uint32_t kCameraLookAt = 0x48;           // offset of the look-at matrix in the camera record
constexpr uint32_t kPerspective = 0x803A6678;      // 16 f32
constexpr uint32_t kPerspectiveNorm = 0x803A701E;  // u16
constexpr uint32_t kOverlayLists = 0x803A6FCC;     // 2 words
constexpr uint32_t kOverlayListBytes = 18400;
constexpr uint32_t kSlots = 0x803A66C0;
constexpr uint32_t kSlotCount = 50;
constexpr uint32_t kSlotSize = 16;
constexpr uint32_t kMarkerFlags = 0x803A6FE6;  // u16 every 16 bytes, 4 markers
constexpr uint32_t kMarkerCount = 4;
constexpr uint32_t kMarkerSize = 16;
constexpr uint32_t kOverlayFlags = 0x803A6A58;  // u16 every 88 bytes, 16 overlays
constexpr uint32_t kOverlayCount = 16;
constexpr uint32_t kOverlaySize = 88;
constexpr uint32_t kSavedPositionCount = 0x80121CD1;  // byte
constexpr uint32_t kSavedPositions = 0x803A6F88;      // 16 pairs of s16
constexpr uint32_t kSavedPositionEntries = 16;
constexpr uint32_t kFontLoadedWords[] = {0x8011686C, 0x80116888, 0x801168A4, 0x801168C0};
constexpr uint32_t kTextureWords = 0x80117880;  // 14 words every 28 bytes
constexpr uint32_t kTextureWordCount = 14;
constexpr uint32_t kTextureWordStride = 28;
// Constants of the game image for the view factor.
constexpr uint32_t kFactorBase = 0x80074D24;        // f32
constexpr uint32_t kFactorPerFov = 0x80074D20;      // f32
constexpr uint32_t kFactorCorrection = 0x80074D28;  // f64
constexpr uint32_t kTopRequested = 0x802195D8;

constexpr int32_t kSequenceMode = 10;
constexpr uint16_t kTypeNone = 0xFFFF;
constexpr uint16_t kTypeLimit = 54;
constexpr uint32_t kLevelOfSequence25 = 25;

// The player-1 buttons that end a sequence when newly pressed.
constexpr uint32_t kButtonA = 0x8000;
constexpr uint32_t kButtonStart = 0x1000;

// Results of sequence_run_frame.
constexpr uint32_t kContinue = 0;
constexpr uint32_t kFinished = 1;
constexpr uint32_t kEndedByA = 2;
constexpr uint32_t kEndedByStart = 3;
}  // namespace sequence

// A slot of the script table.
struct ScriptSlot {
    uint8_t* rdram;
    uint32_t addr;
    uint32_t cursor() const;
    uint32_t thing() const;
    float timer() const;
    uint16_t type() const;
    uint16_t flags() const;
    uint8_t index() const;  // the low byte of the flags: the saved-position index of types 33 and 34
    void set_cursor(uint32_t v) const;
    void set_thing(uint32_t v) const;
    void set_timer(float v) const;
    void set_type(uint16_t v) const;
    void set_flags(uint16_t v) const;
    // Frees the slot: no script, no thing.
    void free() const;
};
ScriptSlot script_slot(uint8_t* rdram, uint32_t n);

// The interpreter loop that every script type shares: counts the slot's wait down by one frame step and,
// once it has run out, decodes commands from the slot's cursor until the wait is positive again. Waits,
// the type command and music are handled here; every other command goes to `on_command` with its
// opcode, the operands in the decoder's registers. The end command calls `on_end`, frees the slot and
// stops. Returns true when the script ended in this call.
bool run_script_commands(uint8_t* rdram, RegisterContext* ctx, const ScriptSlot& slot,
                         const std::function<void(uint8_t opcode)>& on_command, const std::function<void()>& on_end);

// The interpreter of a script type, or 0 for a type without one.
uint32_t script_interpreter(uint16_t type);

// 0x800D520C: a0 = cartridge address of a block, a1 = of its end. v0 = 1 accepted, 0 refused.
void sequence_request(uint8_t* rdram, RegisterContext* ctx);
// 0x800D4DE0: loads (or reuses) the block and starts every script in it.
void sequence_load_scripts(uint8_t* rdram, RegisterContext* ctx);
// 0x800D4B58: a0 = address of a script. v0 = its type, 0xFFFF when it ended before naming one or was
// refused for want of a slot.
void script_start(uint8_t* rdram, RegisterContext* ctx);
// 0x800D5508: v0 = 0 continue, 1 finished, 2 A pressed, 3 Start pressed.
void sequence_run_frame(uint8_t* rdram, RegisterContext* ctx);
// 0x800D53D4: a0 = address of a slot; frees it and undoes its hold on its thing.
void script_release(uint8_t* rdram, RegisterContext* ctx);
// 0x800D250C: a0 = 4x4 float matrix to fill, a1 = u16 for the perspective normalisation, a2 = word for
// the view set-up display list.
void sequence_view_matrix(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
