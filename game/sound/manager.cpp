/*
 * Drives the game's sound output: it sets up the heap, sample DMA buffers, synthesizer and audio
 * thread, then produces one buffer of samples per pass. The thread waits for a retrace, hands over
 * the buffer finished earlier, lets the synthesizer write a command list and submits that list as
 * a task. While the list is built, the synthesizer fetches samples through the DMA callback, whose
 * buffers age by one each frame. All state sits in fixed words of game memory, so order matters:
 * the heap comes before any allocation, the scheduler before its client, and the frame callbacks
 * before the thread starts.
 */
#include "sound/manager.hpp"

#include <string>

#include "game/routines.hpp"
#include "kiln/cart_entries.hpp"
#include "kiln/gamecode.hpp"
#include "quasar/event_entries.hpp"
#include "quasar/os_entries.hpp"
#include "quasar/os_replacements.hpp"
#include "quasar/services.hpp"
#include "scheduler/library_scheduler.hpp"
#include "sound/sound_records.hpp"
#include "synth/fx_presets.hpp"
#include "synth/heap.hpp"
#include "synth/pvoice_init.hpp"
#include "synth/synth_driver.hpp"
#include "synth/synth_records.hpp"
#include "system/calls.hpp"
#include "system/os_calls.hpp"

namespace game {

namespace {

using namespace audio_manager;

// SndConfig fields read here.
namespace cfg {
constexpr uint32_t kVoices = 0x04;
constexpr uint32_t kPriority = 0x0C;
constexpr uint32_t kUpdates = 0x28;
constexpr uint32_t kOutputRate = 0x2C;
constexpr uint32_t kCommands = 0x30;
constexpr uint32_t kVideoFrames = 0x34;
constexpr uint32_t kDmaBuffers = 0x38;
constexpr uint32_t kDmaLength = 0x3C;
}  // namespace cfg

// AudioDmaBuffer (20 bytes).
namespace dma {
// A record is in one of two doubly linked lists, free or used, through the same two links. The
// used list is kept in ascending order of the start address, which the search in audio_dma_fetch
// depends on.
constexpr uint32_t kSize = 20;
constexpr uint32_t kPrev = 0x00;
constexpr uint32_t kNext = 0x04;
constexpr uint32_t kFramesLeft = 0x08;
constexpr uint32_t kStart = 0x0C;
constexpr uint32_t kBuffer = 0x10;
}  // namespace dma

// The I/O message the runtime's DMA entry reads.
namespace io {
constexpr uint32_t kSize = 24;
constexpr uint32_t kPriority = 0x02;  // u8
constexpr uint32_t kQueue = 0x04;
constexpr uint32_t kDram = 0x08;
constexpr uint32_t kDevice = 0x0C;
constexpr uint32_t kCount = 0x10;
}  // namespace io

// AudioTaskInfo (16 bytes) and the frame's command count after it.
namespace task {
constexpr uint32_t kList = 0x00;
constexpr uint32_t kLength = 0x04;
constexpr uint32_t kText = 0x08;
constexpr uint32_t kData = 0x0C;
// The synthesizer writes this word for each frame; the submit routine does not read it.
constexpr uint32_t kCount = 0x10;
}  // namespace task

// AudioOutputBuffer (8 bytes) and AudioFrameCallbacks.
constexpr uint32_t kOutputSize = 8;
constexpr uint32_t kCallbackInit = 0x00;
constexpr uint32_t kCallbackWait = 0x04;
constexpr uint32_t kCallbackSubmit = 0x08;
constexpr uint32_t kPiRead = 0;
// Frame lengths are whole multiples of this block, and corrections add or take away exactly one.
constexpr uint32_t kBlockSamples = 184;

// The driver heap's set-up leaves nothing to chance: creation takes everything it needs at once, and a
// request that does not fit stops the program naming it.
uint32_t alloc_or_stop(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes, const char* what) {
    const uint32_t block = call_at_u32(rdram, ctx, kSndAlloc, {bytes});
    if (block == 0) {
        const std::string text =
            "The sound driver's heap has no room for " + std::string(what) + " (" + std::to_string(bytes) + " bytes).";
        quasar::report_error(text.c_str());
        QUASAR_QUICK_EXIT(1);
    }
    return block;
}

// The table address is read anew on each call, so the table must stay in place as long as the
// thread runs.
uint32_t callback(const uint8_t* rdram, uint32_t slot) {
    return kiln::read32(rdram, kiln::read32(rdram, kFrameCallbacks) + slot);
}

}  // namespace

// Builds everything the thread needs and starts it last. Arguments are the configuration, the
// ticks per second used for the frame length, and the effect type. snd_heap_init must have run,
// since every allocation here comes from that heap.
[[gnu::noinline, gnu::noipa]] void audio_manager_create(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView config{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t ticks = kiln::arg_u32(ctx, 1);
    const uint32_t fx_type = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x50);
    const kiln::RecordView synth{rdram, frame.base() + 0x20};
    synth.set_u32(synth::config::kMaxPvoices, config.u32(cfg::kVoices));
    synth.set_u32(synth::config::kMaxUpdates, config.u32(cfg::kUpdates));
    synth.set_u8(synth::config::kFxType, static_cast<uint8_t>(fx_type));
    // The DMA pool is set up here because its return value, the address of audio_dma_new, is what
    // the synthesizer's configuration has to hold.
    synth.set_u32(synth::config::kDmaNew,
                  call_at_u32(rdram, ctx, kAudioDmaInit, {config.u32(cfg::kDmaBuffers), config.u32(cfg::kDmaLength)}));
    // The rate the call returns, not the requested one, goes to the synthesizer and into the frame
    // length, so both follow what the hardware really plays.
    const uint32_t rate = call_at_u32(rdram, ctx, kOsAiSetFrequency, {config.u32(cfg::kOutputRate)});
    synth.set_u32(synth::config::kOutputRate, rate);
    synth.set_u32(synth::config::kHeap, kHeap);
    call_at(rdram, ctx, kSndSynthInit, {kSynthGlobals, synth.addr});
    const uint32_t capacity =
        call_at_u32(rdram, ctx, kAudioFrameSizeInit, {config.u32(cfg::kVideoFrames), rate, ticks, 15});
    // A command takes 8 bytes.
    kiln::write32(rdram, kCommandList, alloc_or_stop(rdram, ctx, config.u32(cfg::kCommands) * 8, "the command list"));
    const uint32_t outputs = alloc_or_stop(rdram, ctx, 3 * kOutputSize, "the output records");
    kiln::write32(rdram, kOutputs, outputs);
    // The capacity is in samples, and a stereo sample of two 16-bit halves takes 4 bytes. It
    // covers the longest frame audio_frame_samples can ask for.
    for (uint32_t i = 0; i < 3; ++i)
        kiln::write32(rdram, outputs + kOutputSize * i, alloc_or_stop(rdram, ctx, capacity * 4, "an output buffer"));
    const uint32_t stack = alloc_or_stop(rdram, ctx, kStackSize, "the audio thread's stack");
    kiln::write32(rdram, kStack, stack);
    // The thread gets the stack's upper end, because the stack grows downwards.
    call_at(rdram, ctx, kOsCreateThread,
            {kThread, static_cast<uint32_t>(kThreadId), kAudioManagerThread, 0, stack + kStackSize,
             config.u32(cfg::kPriority)});
    // From here on the thread may run; it reads the command list and output addresses stored
    // above.
    call_at(rdram, ctx, kOsStartThread, {kThread});
}

[[gnu::noinline, gnu::noipa]] void audio_manager_thread(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x30);
    const kiln::RecordView info{rdram, frame.base() + 0x18};
    info.set_u32(task::kList, kiln::read32(rdram, kCommandList));
    info.set_u32(task::kText, kUcodeText);
    info.set_u32(task::kData, kUcodeData);
    // Zero marks that no frame has been produced yet, so the first pass hands no buffer to the
    // output.
    info.set_u32(task::kCount, 0);
    uint32_t index = 0;
    kiln::call(rdram, ctx, ::get_function(static_cast<int32_t>(callback(rdram, kCallbackInit))));
    for (;;) {
        kiln::call(rdram, ctx, ::get_function(static_cast<int32_t>(callback(rdram, kCallbackWait))));
        const uint32_t status = call_at_u32(rdram, ctx, kOsAiGetStatus);
        // The remaining length is in bytes; divided by 4 it is the sample count that
        // audio_frame_samples expects.
        const uint32_t queued = call_at_u32(rdram, ctx, kOsAiGetLength) >> 2;
        // The top status bit means the output's queue is full. The pass is dropped before any DMA
        // buffer is aged or a new frame is built.
        if ((status & 0x80000000u) != 0) continue;
        call_at(rdram, ctx, kAudioDmaFrameClear);
        const uint32_t pending = kiln::read32(rdram, kPendingOutput);
        // The buffer handed over is the one from the last submitted frame. If the previous pass
        // produced no commands, nothing is handed over, although the pending word still names an
        // older buffer.
        if (info.u32(task::kCount) != 0 && pending != 0)
            call_at(rdram, ctx, kOsAiSetNextBuffer,
                    {kiln::read32(rdram, pending), kiln::read32(rdram, pending + 4) * 4});
        // Three buffers rotate because the output hardware can hold two, one playing and one
        // queued, while the third is filled.
        const kiln::RecordView out{rdram, kiln::read32(rdram, kOutputs) + kOutputSize * index};
        const uint32_t samples = call_at_u32(rdram, ctx, kAudioFrameSamples, {queued});
        out.set_u32(4, samples);
        // The signal processor works with physical addresses.
        const uint32_t physical = call_at_u32(rdram, ctx, kOsVirtualToPhysical, {out.u32(0)});
        // Returns the end of the written commands and stores their count in the info record
        // through the second argument.
        const uint32_t end = call_at_u32(rdram, ctx, kLibSynthAudioFrame,
                                         {info.u32(task::kList), info.addr + task::kCount, physical, samples});
        if (info.u32(task::kCount) != 0) {
            // The length in bytes is the distance from start to end, cut to whole 8-byte commands.
            info.set_u32(task::kLength, (end - info.u32(task::kList)) & ~7u);
            kiln::call(rdram, ctx, ::get_function(static_cast<int32_t>(callback(rdram, kCallbackSubmit))), {info.addr});
            // Becomes pending only after the submit callback has returned; the next pass plays it.
            kiln::write32(rdram, kPendingOutput, out.addr);
        }
        index = (index + 1) % 3;
    }
}

// Works out the normal frame length and its two corrected forms. For rate 32000, 1 frame, 60 ticks
// and 15 percent: n is 534, nominal 552, shortened 368, lengthened 736, threshold 82, and the
// returned capacity 82 + 552 + 184 = 818 samples. The tick count must not be zero.
[[gnu::noinline, gnu::noipa]] void audio_frame_size_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t frames = kiln::arg_u32(ctx, 0);
    const uint32_t rate = kiln::arg_u32(ctx, 1);
    const uint32_t ticks = kiln::arg_u32(ctx, 2);
    const uint32_t percent = kiln::arg_u32(ctx, 3);
    // Rounds up, so a frame is never shorter than the time it has to fill.
    const uint32_t n = (rate * frames + ticks - 1) / ticks;
    // One block is always added after rounding down, so an exact multiple grows too: 552 becomes
    // 736.
    const uint32_t nominal = (n / kBlockSamples) * kBlockSamples + kBlockSamples;
    const uint32_t threshold = (percent * nominal) / 100;
    kiln::write32(rdram, kNominal, nominal);
    kiln::write32(rdram, kShortened, nominal - kBlockSamples);
    kiln::write32(rdram, kLengthened, nominal + kBlockSamples);
    kiln::write32(rdram, kThreshold, threshold);
    kiln::ret_u32(ctx, threshold + nominal + kBlockSamples);
}

// Keeps the output queue near its target by changing one frame at a time. With threshold 82, a
// queue of 82 to 266 samples is in the band and gives the normal length; 267 or more may shorten
// the frame, 81 or less may lengthen it.
[[gnu::noinline, gnu::noipa]] void audio_frame_samples(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queued = kiln::arg_u32(ctx, 0);
    const uint32_t threshold = kiln::read32(rdram, kThreshold);
    const bool armed = kiln::read32(rdram, kCorrectionArmed) != 0;
    uint32_t result = kiln::read32(rdram, kNominal);
    if (queued > threshold + kBlockSamples) {
        if (armed) {
            // One correction disarms the next until the queue has been seen inside the band again,
            // so a single deviation is not corrected twice before the change shows.
            kiln::write32(rdram, kCorrectionArmed, 0);
            result = kiln::read32(rdram, kShortened);
        }
    } else if (queued < threshold) {
        if (armed) {
            kiln::write32(rdram, kCorrectionArmed, 0);
            result = kiln::read32(rdram, kLengthened);
        }
    } else {
        kiln::write32(rdram, kCorrectionArmed, 1);
    }
    kiln::ret_u32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void audio_dma_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t count = kiln::arg_u32(ctx, 0);
    const uint32_t length = kiln::arg_u32(ctx, 1);
    kiln::write32(rdram, kCartHandle, call_at_u32(rdram, ctx, kCartRomHandle));
    // Room for two messages per buffer, matching the queue of 2 * count slots of 4 bytes each
    // created below.
    kiln::write32(rdram, kDmaMessages, alloc_or_stop(rdram, ctx, 2 * io::kSize * count, "the DMA messages"));
    const uint32_t slots = alloc_or_stop(rdram, ctx, 8 * count, "the DMA queue");
    kiln::write32(rdram, kDmaSlots, slots);
    const uint32_t records = alloc_or_stop(rdram, ctx, dma::kSize * count, "the DMA buffers");
    kiln::write32(rdram, kDmaRecords, records);
    for (uint32_t a = 0; a < dma::kSize * count; a += 4) kiln::write32(rdram, records + a, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const kiln::RecordView r{rdram, records + dma::kSize * i};
        // The records are chained in array order; zero ends the chain on both sides.
        r.set_u32(dma::kPrev, i == 0 ? 0 : r.addr - dma::kSize);
        r.set_u32(dma::kNext, i + 1 == count ? 0 : r.addr + dma::kSize);
        r.set_u32(dma::kBuffer, alloc_or_stop(rdram, ctx, length, "a DMA buffer"));
        r.set_u32(dma::kStart, 0xFFFFFFFFu);
    }
    // With no buffers the free list must be empty rather than point at a zero-length block.
    kiln::write32(rdram, kDmaFree, count != 0 ? records : 0);
    kiln::write32(rdram, kDmaUsed, 0);
    kiln::write32(rdram, kDmaLength, length);
    kiln::write32(rdram, kDmaOutstanding, 0);
    call_at(rdram, ctx, kOsCreateMesgQueue, {kDmaQueue, slots, 2 * count});
    kiln::ret_u32(ctx, kAudioDmaNew);
}

// Every caller gets the same callback, and no state per voice is set up.
[[gnu::noinline, gnu::noipa]] void audio_dma_new(uint8_t*, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kAudioDmaCallback);
}

// Turns a sample address into the physical address where the data lies or will arrive. With a
// buffer at 0x80300000 that starts at 0x1000, address 0x1010 becomes 0x80300010 before the
// conversion.
[[gnu::noinline, gnu::noipa]] void audio_dma_callback(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t address = kiln::arg_u32(ctx, 0);
    const uint32_t length = kiln::arg_u32(ctx, 1);
    const uint32_t record = call_at_u32(rdram, ctx, kAudioDmaFetch, {address, length});
    uint32_t result = address;
    // No record means the address is used as it stands.
    if (record != 0) {
        // The same mapping as in audio_dma_fetch, which changed only its own copy; the record's
        // start is in mapped addresses, so the difference needs it here too.
        if ((address >> 24) == 0xFF) address = (address & 0xFFFFFF) + kTaggedOffset;
        result = kiln::read32(rdram, record + dma::kBuffer) + (address - kiln::read32(rdram, record + dma::kStart));
    }
    kiln::ret_u32(ctx, call_at_u32(rdram, ctx, kOsVirtualToPhysical, {result}));
}

// Finds a used buffer that covers the request or starts a transfer into a free one, and returns
// its record. It does not wait for the transfer; audio_dma_frame_clear collects the completion.
[[gnu::noinline, gnu::noipa]] void audio_dma_fetch(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t address = kiln::arg_u32(ctx, 0);
    const uint32_t length = kiln::arg_u32(ctx, 1);
    uint32_t handle = 0;
    // A top byte of 0xFF selects another device handle, and the low 24 bits become an offset
    // there.
    if ((address >> 24) == 0xFF) {
        handle = kiln::read32(rdram, kTaggedHandle);
        address = (address & 0xFFFFFF) + kTaggedOffset;
    } else {
        // With this bit set, untagged addresses need no transfer; the zero makes the callback use
        // the address directly.
        if ((kiln::read32(rdram, sound::kConfigFlags) & 1) != 0) {
            kiln::ret_u32(ctx, 0);
            return;
        }
        handle = kiln::read32(rdram, kCartHandle);
    }
    const uint32_t span = kiln::read32(rdram, kDmaLength);
    uint32_t before = 0;  // the used record the new one goes in front of; 0 = at the end
    uint32_t last = 0;
    for (uint32_t r = kiln::read32(rdram, kDmaUsed); r != 0; r = kiln::read32(rdram, r + dma::kNext)) {
        const uint32_t start = kiln::read32(rdram, r + dma::kStart);
        // The list is sorted, so no later record can start at or before the address. This is also
        // the place where a new record belongs.
        if (start > address) {
            before = r;
            break;
        }
        // The whole request must fit. With a span of 0x400 and a start of 0x1000, address 0x1300
        // with length 0x100 ends at 0x1400 and fits; one byte more does not. A hit leaves the
        // record's frame count as it is.
        if (start + span >= address + length) {
            kiln::ret_u32(ctx, r);
            return;
        }
        last = r;
    }
    const uint32_t free = kiln::read32(rdram, kDmaFree);
    if (free == 0) {
        kiln::ret_u32(ctx, kiln::read32(rdram, kDmaUsed));
        return;
    }
    const kiln::RecordView r{rdram, free};
    kiln::write32(rdram, kDmaFree, r.u32(dma::kNext));
    // Linked after `last` (or first), before `before`.
    r.set_u32(dma::kPrev, last);
    r.set_u32(dma::kNext, before);
    // Without a predecessor the record becomes the new head of the used list.
    if (last != 0) {
        kiln::write32(rdram, last + dma::kNext, r.addr);
    } else {
        kiln::write32(rdram, kDmaUsed, r.addr);
    }
    if (before != 0) kiln::write32(rdram, before + dma::kPrev, r.addr);
    // Cartridge transfers need an even device address. For an odd one the buffer starts a byte
    // early, and the callback's subtraction makes up for it.
    r.set_u32(dma::kStart, address & ~1u);
    // Two frame clears release the buffer, so it lasts through the frame after the one that
    // fetched it.
    r.set_u32(dma::kFramesLeft, 2);
    const uint32_t outstanding = kiln::read32(rdram, kDmaOutstanding);
    // The number of transfers since the last clear is also the index of the next free message.
    const kiln::RecordView m{rdram, kiln::read32(rdram, kDmaMessages) + io::kSize * outstanding};
    kiln::write32(rdram, kDmaOutstanding, outstanding + 1);
    m.set_u8(io::kPriority, 0);
    m.set_u32(io::kQueue, kDmaQueue);
    m.set_u32(io::kDram, r.u32(dma::kBuffer));
    m.set_u32(io::kDevice, r.u32(dma::kStart));
    // Always reads the full buffer length, not just the requested bytes, so that following
    // requests nearby find their data here.
    m.set_u32(io::kCount, span);
    kiln::call(rdram, ctx, ::get_function(static_cast<int32_t>(kOsEPiStartDma)), {handle, m.addr, kPiRead});
    kiln::ret_u32(ctx, r.addr);
}

// Runs once per produced frame, before the synthesizer fetches again: first collects all started
// transfers, then ages the used buffers.
[[gnu::noinline, gnu::noipa]] void audio_dma_frame_clear(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t outstanding = kiln::read32(rdram, kDmaOutstanding);
    for (uint32_t i = 0; i < outstanding; ++i) {
        kiln::StackFrame frame(ctx, 0x20);
        // Blocks, one receive for each started transfer. Only then may the counter go back to
        // zero, because new transfers reuse the message records from the first on.
        call_at(rdram, ctx, kOsRecvMesg, {kDmaQueue, frame.base() + 0x18, 1});
    }
    kiln::write32(rdram, kDmaOutstanding, 0);
    uint32_t r = kiln::read32(rdram, kDmaUsed);
    while (r != 0) {
        const kiln::RecordView d{rdram, r};
        // Read before the record moves, since its link is overwritten when it joins the free list.
        const uint32_t next = d.u32(dma::kNext);
        d.set_u32(dma::kFramesLeft, d.u32(dma::kFramesLeft) - 1);
        if (d.u32(dma::kFramesLeft) == 0) {
            const uint32_t prev = d.u32(dma::kPrev);
            // Unlinking from the middle or end changes the predecessor; unlinking the first record
            // moves the head.
            if (prev != 0) {
                kiln::write32(rdram, prev + dma::kNext, next);
            } else {
                kiln::write32(rdram, kDmaUsed, next);
            }
            if (next != 0) kiln::write32(rdram, next + dma::kPrev, prev);
            const uint32_t free = kiln::read32(rdram, kDmaFree);
            d.set_u32(dma::kPrev, 0);
            d.set_u32(dma::kNext, free);
            if (free != 0) kiln::write32(rdram, free + dma::kPrev, r);
            kiln::write32(rdram, kDmaFree, r);
        }
        r = next;
    }
}

// The memory is zeroed before the heap takes it over, and a second call would start the heap
// afresh over the same words.
[[gnu::noinline, gnu::noipa]] void snd_heap_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t base = kiln::arg_u32(ctx, 0);
    const uint32_t length = kiln::arg_u32(ctx, 1);
    call_at(rdram, ctx, kLibSynthFillBytes, {base, 0, length});
    call_at(rdram, ctx, kLibAudioHeapInit, {kHeap, base, length});
}

// The heap call's result stays in the return register and is what alloc_or_stop checks for zero.
[[gnu::noinline, gnu::noipa]] void snd_alloc(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bytes = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kLibAudioHeapAlloc, {0, 0, kHeap, 1, bytes});
}

[[gnu::noinline, gnu::noipa]] void snd_heap(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, kHeap); }

[[gnu::noinline, gnu::noipa]] void snd_heap_used(uint8_t* rdram, RegisterContext* ctx) {
    // The heap record's first word is its base and the second its current position, so the
    // difference counts the bytes handed out.
    kiln::ret_u32(ctx, kiln::read32(rdram, kHeap + 4) - kiln::read32(rdram, kHeap));
}

// Must be set before audio_sc_client_init and audio_sc_submit_task, which both read it.
[[gnu::noinline, gnu::noipa]] void snd_set_scheduler(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kScheduler, kiln::arg_u32(ctx, 0));
}

// Only the table's address is kept; its three words are the init, wait and submit functions.
[[gnu::noinline, gnu::noipa]] void snd_set_frame_callbacks(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kFrameCallbacks, kiln::arg_u32(ctx, 0));
}

// Creates one queue for retrace messages and one for finished tasks, both inside the client
// record, and registers only the first with the scheduler. The queues must exist before that, as
// messages may arrive from then on.
[[gnu::noinline, gnu::noipa]] void audio_sc_client_init(uint8_t* rdram, RegisterContext* ctx) {
    using namespace sc_client;
    const uint32_t client = alloc_or_stop(rdram, ctx, kSize, "the scheduler client");
    kiln::write32(rdram, kSchedulerClient, client);
    call_at(rdram, ctx, kOsCreateMesgQueue, {client + kRetraceQueue, client + kRetraceSlots, kQueueLength});
    call_at(rdram, ctx, kOsCreateMesgQueue, {client + kDoneQueue, client + kDoneSlots, kQueueLength});
    call_at(rdram, ctx, kLibSchedAddClient, {kiln::read32(rdram, kScheduler), client, client + kRetraceQueue});
}

[[gnu::noinline, gnu::noipa]] void audio_sc_wait_retrace(uint8_t* rdram, RegisterContext* ctx) {
    using namespace sc_client;
    const uint32_t queue = kiln::read32(rdram, kSchedulerClient) + kRetraceQueue;
    kiln::StackFrame frame(ctx, 0x20);
    // Two separate slots, so that the dropped message does not overwrite the one tested at the
    // loop's end.
    const uint32_t slot = frame.base() + 0x18;
    const uint32_t dropped = frame.base() + 0x1C;
    uint32_t message = 0;
    // Other message kinds are consumed and waited past. Each turn discards at most one further
    // message that is already queued.
    do {
        call_at(rdram, ctx, kOsRecvMesg, {queue, slot, os::kBlock});
        message = kiln::read32(rdram, slot);
        // A frame that fell behind catches up: the message after this one is old already.
        call_at(rdram, ctx, kOsRecvMesg, {queue, dropped, os::kNoBlock});
    } while (kiln::read16(rdram, message) != kRetraceMessage);
}

[[gnu::noinline, gnu::noipa]] void audio_sc_submit_task(uint8_t* rdram, RegisterContext* ctx) {
    using namespace sc_client;
    const uint32_t info = kiln::arg_u32(ctx, 0);
    const uint32_t client = kiln::read32(rdram, kSchedulerClient);
    kiln::StackFrame frame(ctx, 0x20 + 0x58);
    const uint32_t sc_task = frame.base() + 0x20;
    // Task fields not set below stay zero; the stack memory would otherwise hold old values.
    for (uint32_t i = 0; i < 0x58; i += 4) kiln::write32(rdram, sc_task + i, 0);
    kiln::write32(rdram, sc_task + lib_task::kFlags, lib_task::kRspPending);
    const uint32_t os_task = sc_task + lib_task::kTask;
    kiln::write32(rdram, os_task + 0x00, kAudioTaskType);
    kiln::write32(rdram, os_task + 0x08, kBootCode);
    kiln::write32(rdram, os_task + 0x10, kiln::read32(rdram, info + task::kText));
    kiln::write32(rdram, os_task + 0x18, kiln::read32(rdram, info + task::kData));
    kiln::write32(rdram, os_task + 0x30, kiln::read32(rdram, info + task::kList));
    kiln::write32(rdram, os_task + 0x34, kiln::read32(rdram, info + task::kLength));
    // The scheduler reports completion to this queue, the one waited on at the end.
    kiln::write32(rdram, sc_task + lib_task::kDoneQueue, client + kDoneQueue);
    const uint32_t commands = call_at_u32(rdram, ctx, kLibPtrPlus120, {kiln::read32(rdram, kScheduler)});
    // The task is sent by address, not copied into the message.
    call_at(rdram, ctx, kOsSendMesg, {commands, sc_task, os::kBlock});
    // The task lives in this routine's stack frame, so it must not return before the task is done.
    // The zero pointer discards the message; its arrival is all that counts.
    call_at(rdram, ctx, kOsRecvMesg, {client + kDoneQueue, 0, os::kBlock});
}

}  // namespace game
