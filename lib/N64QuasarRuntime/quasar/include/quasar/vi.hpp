// The emulated video interface.
//
// The VI Thread ticks 60 times a second on absolute deadlines counted from the runtime's start time.
// On every tick it latches the video state the game has set since the previous tick (mode,
// framebuffer, special features, blanking, event registration), computes the VI registers from it
// and hands the registers of the previous tick to the Gfx Thread as a screen update, so a framebuffer
// swapped in between two ticks reaches the renderer with the second tick after the swap. Once a game
// runs it posts the VI message every retrace-count ticks (none while the last one still waits for a
// game thread to take it in, as a raised interrupt line) and the AI message on every tick; before
// that it alternates two placeholder framebuffers so the renderer keeps presenting the launcher.
//
// The setters write the pending state, which the next tick makes current.
#pragma once

#include <cstdint>

// Offsets of the OSViMode record (80 bytes, console layout) that the VI reads. Field 0 offsets are
// relative to kField0.
struct OSViMode {
    static constexpr uint32_t kSize = 80;
    static constexpr uint32_t kType = 0x00;  // u8, not read
    static constexpr uint32_t kControl = 0x04;
    static constexpr uint32_t kWidth = 0x08;
    static constexpr uint32_t kBurst = 0x0C;
    static constexpr uint32_t kVSync = 0x10;
    static constexpr uint32_t kHSync = 0x14;
    static constexpr uint32_t kLeap = 0x18;
    static constexpr uint32_t kHStart = 0x1C;
    static constexpr uint32_t kXScale = 0x20;
    // Field 1 at 0x3C has the same layout and is never read.
    static constexpr uint32_t kField0 = 0x28;
    static constexpr uint32_t kOriginOffset = 0x00;
    static constexpr uint32_t kYScale = 0x04;
    static constexpr uint32_t kVStart = 0x08;
    static constexpr uint32_t kVBurst = 0x0C;
    static constexpr uint32_t kVIntr = 0x10;
};

namespace quasar {

// Bit of the VI flags that blanks the picture.
constexpr uint32_t kViBlankFlag = 0x20;

// Placeholder frames shown before a game runs: two 320x240 16-bit framebuffers, used alternately
// starting with the first.
constexpr uint32_t kPlaceholderFramebuffer0 = 0x80700000u;
constexpr uint32_t kPlaceholderFramebuffer1 = 0x80725800u;
constexpr uint32_t kPlaceholderControl = 0x311E;

// Physical address of a KSEG0/KSEG1 address (0x80000000-0xBFFFFFFF loses its top three bits); any
// other value comes back unchanged.
constexpr uint32_t virtual_to_physical(uint32_t address) {
    return (address >= 0x80000000u && address <= 0xBFFFFFFFu) ? (address & 0x1FFFFFFFu) : address;
}

// ---- Setters (game threads) --------------------------------------------------------------------
// The mode record at that N64 address becomes the pending mode, and its control word the pending
// control word. The record is read at each tick, so it must stay in place.
void set_video_mode(uint8_t* rdram, uint32_t mode);
void set_next_framebuffer(uint32_t framebuffer);
// Edits the pending control word: 0x01/0x02 gamma on/off, 0x04/0x08 gamma dither on/off, 0x10/0x20
// divot on/off, 0x40/0x80 dither filter on/off (off restores the pending mode's bits 0x300).
void set_vi_special_features(uint32_t flags);
// Blanks the picture (h_start 0) from the next tick on, or shows it again.
void set_vi_black(bool black);
// The VI message goes to `queue` every `retrace_count` ticks (0 stops it). The running countdown is
// kept: the new count applies once it next runs out.
void set_vi_event(uint32_t queue, uint32_t message, uint32_t retrace_count);

// ---- Getters -----------------------------------------------------------------------------------
uint32_t get_next_framebuffer();
uint32_t get_current_framebuffer();

// ---- For tests -------------------------------------------------------------------------------------
namespace vi_testing {
// How the VI Thread times its ticks. HostClock: on the host clock's sixtieths of a second, as the
// program runs. Stepped: only when a test steps it, so that a test's own frame clock drives the
// retraces, two runs see them at the same points of the game's work, and a run takes the time its
// frames cost rather than the console's. Set before the VI Thread starts.
enum class ViPacing { HostClock, Stepped };
void set_pacing(ViPacing pacing);
// Stepped pacing: fires `ticks` ticks and returns once the VI Thread has fired the last of them, its
// messages posted; returns at once when the VI Thread is stopping. Any thread but the VI Thread.
void step(uint32_t ticks);
}  // namespace vi_testing

}  // namespace quasar
