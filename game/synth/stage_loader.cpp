/*
 * Turns requests for samples into 8-byte audio commands that load and decode a wave.
 * lib_audio_stage_new_d prepares the record, lib_audio_load_param attaches a wave and installs the
 * pull handler for its type, and that handler then answers each request. Both handlers fetch bytes
 * through the DMA routine kept in the record; the compressed one does so through
 * lib_audio_adpcm_chunk, which emits one run of load and decode. Position, read address, loops
 * left and the used part of the last frame stay in the record, so a pull goes on where the one
 * before stopped. A wave has to be set before the first pull of more than 0 samples.
 */
#include "synth/stage_loader.hpp"

#include <algorithm>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "synth/heap.hpp"
#include "synth/stages.hpp"
#include "synth/synth_records.hpp"
#include "synth/voice_chain.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace synth;

namespace ld {
constexpr uint32_t kPull = 0x04;
constexpr uint32_t kDecState = 0x14;
constexpr uint32_t kLoopState = 0x18;
constexpr uint32_t kLoopStart = 0x1C;
constexpr uint32_t kLoopEnd = 0x20;
constexpr uint32_t kLoopCount = 0x24;
constexpr uint32_t kWave = 0x28;
constexpr uint32_t kBookSize = 0x2C;
constexpr uint32_t kDma = 0x30;
constexpr uint32_t kDmaState = 0x34;
constexpr uint32_t kPos = 0x38;
constexpr uint32_t kUsed = 0x3C;
// Doubles as bit 0 of the decode flags, so it must stay 0 or 1.
constexpr uint32_t kFirst = 0x40;
constexpr uint32_t kRead = 0x44;
}  // namespace ld

uint32_t put(uint8_t* rdram, uint32_t p, uint32_t w0, uint32_t w1) {
    kiln::write32(rdram, p, w0);
    kiln::write32(rdram, p + 4, w1);
    return p + 8;
}

// The result is the address from which the command list can load the bytes. It may have any
// alignment, so callers split off its low three bits.
uint32_t dma(uint8_t* rdram, RegisterContext* ctx, const kiln::RecordView& r, uint32_t address, uint32_t bytes) {
    return kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(r.u32(ld::kDma))),
                          {address, bytes, r.u32(ld::kDmaState)});
}

uint32_t chunk(uint8_t* rdram, RegisterContext* ctx, uint32_t p, int32_t bytes, uint32_t record, uint32_t in,
               uint32_t flags, uint32_t out, uint32_t samples) {
    // Three of the seven arguments go on the stack, at +0x10 to +0x18, hence 0x20 bytes.
    kiln::StackFrame frame(ctx, 0x20);
    return call_at_u32(rdram, ctx, kLibAudioAdpcmChunk,
                       {p, static_cast<uint32_t>(bytes), record, in, flags, out, samples});
}

// Without a loop all three fields become 0, and the count of 0 alone keeps both pull handlers off
// their loop path. Raw waves come through here too, so their loop records need start, end and
// count at the same offsets.
void set_loop_fields(uint8_t* rdram, const kiln::RecordView& r, uint32_t loop) {
    r.set_u32(ld::kLoopStart, loop != 0 ? kiln::read32(rdram, loop + adpcm_loop::kStart) : 0);
    r.set_u32(ld::kLoopEnd, loop != 0 ? kiln::read32(rdram, loop + adpcm_loop::kEnd) : 0);
    r.set_u32(ld::kLoopCount, loop != 0 ? kiln::read32(rdram, loop + adpcm_loop::kCount) : 0);
}

}  // namespace

// kWave is not written here, yet code 4 of lib_audio_load_param tests it for 0, so the record must
// come zeroed or be given a wave before a reset.
[[gnu::noinline, gnu::noipa]] void lib_audio_stage_new_d(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t dma_new = kiln::arg_u32(ctx, 1);
    const uint32_t heap = kiln::arg_u32(ctx, 2);
    call_at(rdram, ctx, kLibAudioStageInit, {r.addr, kLibAudioAdpcmPull, kLibAudioLoadParam, 0});
    // One block for the decoder's running state, one for the loop-start state; each loader has its
    // own pair, so two of them can play the same wave.
    for (uint32_t field : {ld::kDecState, ld::kLoopState}) {
        kiln::StackFrame frame(ctx, 0x18);
        r.set_u32(field, call_at_u32(rdram, ctx, kLibAudioHeapAlloc, {0, 0, heap, 1, 32}));
    }
    r.set_u32(ld::kDma,
              kiln::call_u32(rdram, ctx, ::get_function(static_cast<int32_t>(dma_new)), {r.addr + ld::kDmaState}));
    r.set_u32(ld::kUsed, 0);
    r.set_u32(ld::kFirst, 1);
    r.set_u32(ld::kRead, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_load_param(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t code = kiln::arg_u32(ctx, 1);
    const uint32_t value = kiln::arg_u32(ctx, 2);
    // Reset rewinds the wave and refills the loop count, which the pulls have counted down. With
    // no wave set, only the frame and position fields change.
    if (code == 4) {
        r.set_u32(ld::kUsed, 0);
        r.set_u32(ld::kFirst, 1);
        r.set_u32(ld::kPos, 0);
        const uint32_t w = r.u32(ld::kWave);
        if (w != 0) {
            r.set_u32(ld::kRead, kiln::read32(rdram, w + wave::kBase));
            const uint32_t loop = kiln::read32(rdram, w + wave::kLoop);
            if (kiln::read8(rdram, w + wave::kType) <= 1 && loop != 0)
                r.set_u32(ld::kLoopCount, kiln::read32(rdram, loop + adpcm_loop::kCount));
        }
    } else if (code == 5) {
        // Setting a wave leaves kUsed and kFirst alone; code 4 is what drops a half-used frame and
        // marks the next decode as the first. A type other than 0 or 1 keeps the handler and loop
        // fields from before.
        const kiln::RecordView w{rdram, value};
        r.set_u32(ld::kWave, w.addr);
        r.set_u32(ld::kPos, 0);
        r.set_u32(ld::kRead, w.u32(wave::kBase));
        const uint32_t loop = w.u32(wave::kLoop);
        const uint8_t type = w.u8(wave::kType);
        if (type == 0) {
            r.set_u32(ld::kPull, kLibAudioAdpcmPull);
            // Cuts the length in the wave record itself to whole 9-byte frames: 100 becomes 99,
            // and a second call leaves it at 99. The silence sum in lib_audio_adpcm_pull divides
            // by 9 and relies on this.
            w.set_u32(wave::kLen, w.u32(wave::kLen) / 9 * 9);
            const uint32_t book = w.u32(wave::kBook);
            r.set_u32(ld::kBookSize, 16 * kiln::read32(rdram, book + adpcm_book::kOrder) *
                                         kiln::read32(rdram, book + adpcm_book::kPredictors));
            set_loop_fields(rdram, r, loop);
            if (loop != 0) call_at(rdram, ctx, kLibBlockMove, {loop + adpcm_loop::kState, r.u32(ld::kLoopState), 32});
        } else if (type == 1) {
            r.set_u32(ld::kPull, kLibAudioRaw16Pull);
            set_loop_fields(rdram, r, loop);
        }
    }
    kiln::ret_u32(ctx, 0);
}

// With bytes at 0 or below there is no load, but the decode still runs and gives back the frame
// held in its state. That is how a pull served wholly from the last frame gets its samples.
[[gnu::noinline, gnu::noipa]] void lib_audio_adpcm_chunk(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t p = kiln::arg_u32(ctx, 0);
    const auto bytes = kiln::arg_s32(ctx, 1);
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 2)};
    const uint32_t in = kiln::arg_u32(ctx, 3);
    const uint32_t flags = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t out = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t samples = kiln::stack_arg_u32(rdram, ctx, 6);
    uint32_t a = 0;
    if (bytes > 0) {
        const uint32_t addr = dma(rdram, ctx, r, r.u32(ld::kRead), static_cast<uint32_t>(bytes));
        // The load starts on an 8-byte boundary, a bytes early, and the decoder's input offset
        // makes up for it. For 9 bytes at an address ending in 5, a is 5 and ((9 + 5) & ~7) + 8 =
        // 16 bytes are loaded.
        a = addr & 7;
        p = put(rdram, p, 0x08000000 | in, (((static_cast<uint32_t>(bytes) + a) & ~7u) + 8) & 0xFFFF);
        p = put(rdram, p, 0x04000000, addr - a);
    }
    if ((flags & 2) != 0) p = put(rdram, p, 0x0F000000, r.u32(ld::kLoopState) & 0x1FFFFFFF);
    p = put(rdram, p, 0x08000000 | ((in + a) & 0xFFFF), (out << 16) | ((2 * samples) & 0xFFFF));
    p = put(rdram, p, 0x01000000 | ((flags & 0xFF) << 16), r.u32(ld::kDecState) & 0x1FFFFFFF);
    // The caller has already passed kFirst in with flags, so this affects the next run only.
    r.set_u32(ld::kFirst, 0);
    kiln::ret_u32(ctx, p);
}

// The decoder writes the 16 samples of its state first and the new frames behind them. So a pull
// first takes what is left of the last frame, then rounds the rest up to frames of 16 samples and
// 9 bytes. kUsed keeps how far into the last frame it got; 0 means nothing is left over.
[[gnu::noinline, gnu::noipa]] void lib_audio_adpcm_pull(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t cursor_word = kiln::arg_u32(ctx, 1);
    auto n = kiln::arg_s32(ctx, 2);
    uint32_t p = kiln::stack_arg_u32(rdram, ctx, 4);
    if (n == 0) {
        kiln::ret_u32(ctx, p);
        return;
    }
    const kiln::RecordView w{rdram, r.u32(ld::kWave)};
    // Skips the order and predictor words at the front of the book; the mask makes the address a
    // physical one.
    p = put(rdram, p, 0x0B000000 | (r.u32(ld::kBookSize) & 0xFFFFFF), (w.u32(wave::kBook) + 8) & 0x1FFFFFFF);
    auto cur = static_cast<int32_t>(kiln::reads16(rdram, cursor_word));
    const uint32_t pos = r.u32(ld::kPos);
    const uint32_t ls = r.u32(ld::kLoopStart), le = r.u32(ld::kLoopEnd);
    // Ending exactly on the loop end does not wrap yet. The next pull does, with k at 0.
    const bool looped = pos + static_cast<uint32_t>(n) > le && r.u32(ld::kLoopCount) != 0;
    auto k = static_cast<int32_t>(looped ? le - pos : static_cast<uint32_t>(n));
    auto used = static_cast<int32_t>(r.u32(ld::kUsed));
    const int32_t left = used != 0 ? 16 - used : 0;
    // With used at 10, 6 samples are left; a request for 40 then needs 34 new ones, so 3 frames
    // and 27 bytes.
    int32_t t = std::max(k - left, 0);
    int32_t frames = (t + 15) >> 4;
    int32_t b = 9 * frames;
    // Moves cur past the samples already used, or past the whole state frame if none of it is
    // wanted. It reads used, so it has to run before used changes.
    auto advance_cursor = [&] { cur += used != 0 ? 2 * used : 32; };
    if (looped) {
        p = chunk(rdram, ctx, p, b, r.addr, 0, r.u32(ld::kFirst), static_cast<uint32_t>(cur), static_cast<uint32_t>(t));
        advance_cursor();
        used = static_cast<int32_t>(ls & 15);
        // The frame holding the loop start comes from the saved loop state, so reading resumes one
        // frame later. A loop start of 20 lies in frame 1: used becomes 4 and the next read is at
        // base + 18.
        r.set_u32(ld::kRead, w.u32(wave::kBase) + 9 * ((ls >> 4) + 1));
        r.set_u32(ld::kPos, ls);
        int32_t end = cur;
        // Each pass begins at the loop start again, so kRead and kPos move on only after the last
        // one. The loop end must lie beyond its start: with k at 0, n would never shrink.
        while (n > k) {
            n -= k;
            const auto out = static_cast<uint32_t>((end + 32 * (frames + 1)) & ~31);
            end += 2 * k;
            const auto count = static_cast<int32_t>(r.u32(ld::kLoopCount));
            // -1 loops for ever, and 0 must not be counted down into it.
            if (count != -1 && count != 0) r.set_u32(ld::kLoopCount, static_cast<uint32_t>(count - 1));
            k = std::min(n, static_cast<int32_t>(le - ls));
            t = std::max(k - 16 + used, 0);
            frames = (t + 15) >> 4;
            b = 9 * frames;
            p = chunk(rdram, ctx, p, b, r.addr, 0, r.u32(ld::kFirst) | 2, out, static_cast<uint32_t>(t));
            // The pass was decoded at out, a multiple of 32; its k samples, from used on, are
            // moved to end, directly behind the pass before.
            p = put(rdram, p, 0x0A000000 | ((out + 2 * static_cast<uint32_t>(used)) & 0xFFFFFF),
                    (static_cast<uint32_t>(end) << 16) | ((2 * static_cast<uint32_t>(k)) & 0xFFFF));
        }
        used = (n + used) & 15;
        r.set_u32(ld::kUsed, static_cast<uint32_t>(used));
        r.set_u32(ld::kPos, r.u32(ld::kPos) + static_cast<uint32_t>(n));
        r.set_u32(ld::kRead, r.u32(ld::kRead) + 9 * static_cast<uint32_t>(frames));
        kiln::ret_u32(ctx, p);
        return;
    }
    k = 16 * frames;
    // Bytes past the wave's end become silent samples, 16 for every 9. For 40 samples with used at
    // 0 and 9 bytes left, b is 27, over 18 and z 32: one frame is decoded to 16 samples, and 64
    // bytes are cleared behind them.
    const int32_t over = std::max(
        static_cast<int32_t>(r.u32(ld::kRead) + static_cast<uint32_t>(b) - (w.u32(wave::kBase) + w.u32(wave::kLen))),
        0);
    const int32_t z = std::min(over / 9 * 16, k + left);
    b -= over;
    bool decoded = false;
    // If the silent frames alone cover the request, nothing is decoded and kPos stands still.
    // kRead moves on in both cases, which keeps later pulls past the end too.
    if ((z & ~15) < n) {
        p = chunk(rdram, ctx, p, b, r.addr, 0, r.u32(ld::kFirst), static_cast<uint32_t>(cur),
                  static_cast<uint32_t>(k - z));
        advance_cursor();
        used = (n + used) & 15;
        r.set_u32(ld::kPos, pos + static_cast<uint32_t>(n));
        decoded = true;
    } else {
        used = 0;
    }
    r.set_u32(ld::kRead, r.u32(ld::kRead) + 9 * static_cast<uint32_t>(frames));
    if (z != 0) {
        used = 0;
        const int32_t start = decoded ? 2 * (left + k - z) : 0;
        p = put(rdram, p, 0x02000000 | (static_cast<uint32_t>(start + cur) & 0xFFFFFF), 2 * static_cast<uint32_t>(z));
    }
    r.set_u32(ld::kUsed, static_cast<uint32_t>(used));
    kiln::ret_u32(ctx, p);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_raw16_pull(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView r{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t cursor_word = kiln::arg_u32(ctx, 1);
    auto n = kiln::arg_s32(ctx, 2);
    uint32_t p = kiln::stack_arg_u32(rdram, ctx, 4);
    if (n == 0) {
        kiln::ret_u32(ctx, p);
        return;
    }
    const kiln::RecordView w{rdram, r.u32(ld::kWave)};
    auto cur = static_cast<uint32_t>(static_cast<int32_t>(kiln::reads16(rdram, cursor_word)));
    const uint32_t pos = r.u32(ld::kPos);
    const uint32_t ls = r.u32(ld::kLoopStart), le = r.u32(ld::kLoopEnd);
    if (r.u32(ld::kLoopCount) != 0 && pos + static_cast<uint32_t>(n) > le) {
        auto k = static_cast<int32_t>(le - pos);
        uint32_t a = 0;
        // k is 0 when the last pull stopped exactly at the loop end, and there is nothing to load
        // before the wrap.
        if (k > 0) {
            const uint32_t bytes = 2 * static_cast<uint32_t>(k);
            const uint32_t addr = dma(rdram, ctx, r, r.u32(ld::kRead), bytes);
            a = addr & 7;
            p = put(rdram, p, 0x08000000 | cur, (((bytes + a) & ~7u) + 8) & 0xFFFF);
            p = put(rdram, p, 0x04000000, addr - a);
        }
        cur += a;
        r.set_u32(ld::kRead, w.u32(wave::kBase) + 2 * ls);
        r.set_u32(ld::kPos, ls);
        uint32_t op = cur;
        while (n > k) {
            op += 2 * static_cast<uint32_t>(k);
            n -= k;
            const auto count = static_cast<int32_t>(r.u32(ld::kLoopCount));
            if (count != -1 && count != 0) r.set_u32(ld::kLoopCount, static_cast<uint32_t>(count - 1));
            k = std::min(n, static_cast<int32_t>(le - ls));
            uint32_t bytes = 2 * static_cast<uint32_t>(k);
            const uint32_t addr = dma(rdram, ctx, r, r.u32(ld::kRead), bytes);
            const uint32_t al = addr & 7;
            bytes += al;
            // Lifts the load target to a multiple of 8. With op at 0x152, d is 6 and the load goes
            // to 0x158; the samples, al bytes further on, are then moved back to 0x152. If op and
            // addr are both aligned, they already lie in place.
            const uint32_t d = (op & 7) != 0 ? 8 - (op & 7) : 0;
            p = put(rdram, p, 0x08000000 | ((op + d) & 0xFFFF), ((bytes & ~7u) + 8) & 0xFFFF);
            p = put(rdram, p, 0x04000000, addr - al);
            if (al != 0 || d != 0)
                p = put(rdram, p, 0x0A000000 | ((op + al + d) & 0xFFFFFF),
                        (op << 16) | ((2 * static_cast<uint32_t>(k)) & 0xFFFF));
        }
        r.set_u32(ld::kPos, r.u32(ld::kPos) + static_cast<uint32_t>(n));
        r.set_u32(ld::kRead, r.u32(ld::kRead) + 2 * static_cast<uint32_t>(n));
        kiln::ret_u32(ctx, p);
        return;
    }
    uint32_t bytes = 2 * static_cast<uint32_t>(n);
    const auto raw_over = static_cast<int32_t>(r.u32(ld::kRead) + bytes - (w.u32(wave::kBase) + w.u32(wave::kLen)));
    // Clamped to the request, because kRead keeps growing past the end. For 16 samples with 20
    // bytes left, over is 12: 20 bytes are loaded and the 12 behind them cleared.
    const int32_t over = std::clamp(raw_over, 0, static_cast<int32_t>(bytes));
    if (over < static_cast<int32_t>(bytes)) {
        bytes -= static_cast<uint32_t>(over);
        const uint32_t addr = dma(rdram, ctx, r, r.u32(ld::kRead), bytes);
        const uint32_t a = addr & 7;
        bytes += a;
        p = put(rdram, p, 0x08000000 | cur, ((bytes & ~7u) + 8) & 0xFFFF);
        p = put(rdram, p, 0x04000000, addr - a);
        cur += a;
        r.set_u32(ld::kPos, pos + static_cast<uint32_t>(n));
    }
    r.set_u32(ld::kRead, r.u32(ld::kRead) + 2 * static_cast<uint32_t>(n));
    if (over != 0)
        p = put(rdram, p, 0x02000000 | ((static_cast<uint32_t>(std::max(2 * n - over, 0)) + cur) & 0xFFFFFF),
                static_cast<uint32_t>(over));
    kiln::ret_u32(ctx, p);
}

}  // namespace game
