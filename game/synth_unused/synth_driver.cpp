/*
 * Builds a synthesizer with its graph of stages, and for each frame runs its clients and writes
 * the audio command list. Set-up chains a decoder, resampler and mixer for each voice into the aux
 * bus, then through an optional effect into the main bus and the output stage. A frame first calls
 * the clients that fall due within it, then pulls the output stage in batches, and last returns
 * released voices to the free list. The routines share the synthesizer record, whose address
 * lib_audio_init stores at envmix::kSynthRecord; the frame and the parameter chain read it there,
 * so it must be set before them.
 */
#include "synth_unused/synth_driver.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "synth_unused/stages.hpp"
#include "system/calls.hpp"
#include "system/lists.hpp"

namespace game {

namespace {

namespace syn {
constexpr uint32_t kClients = 0x00;
// The free, allocated and released lists each have a two-word head, which is why their offsets are
// 8 apart.
constexpr uint32_t kFree = 0x04;
constexpr uint32_t kAllocated = 0x0C;
constexpr uint32_t kReleased = 0x14;
constexpr uint32_t kNextClientTime = 0x1C;
constexpr uint32_t kCurrentTime = 0x20;
constexpr uint32_t kDma = 0x24;
constexpr uint32_t kHeap = 0x28;
// Head of a singly linked chain of spare parameter records, joined through the first word of each.
constexpr uint32_t kFreeParams = 0x2C;
constexpr uint32_t kMainBus = 0x30;
constexpr uint32_t kAuxBus = 0x34;
constexpr uint32_t kOutput = 0x38;
constexpr uint32_t kVoiceCount = 0x3C;
constexpr uint32_t kAuxBusCount = 0x40;
constexpr uint32_t kRate = 0x44;
constexpr uint32_t kBatch = 0x48;
}  // namespace syn
namespace cfg {
constexpr uint32_t kVoices = 0x04;
constexpr uint32_t kParams = 0x08;
constexpr uint32_t kDma = 0x10;
constexpr uint32_t kHeap = 0x14;
constexpr uint32_t kRate = 0x18;
constexpr uint32_t kFxType = 0x1C;  // u8
}  // namespace cfg
namespace voice {
// The decoder, resampler and mixer records lie inside the voice record, so one block of 220 bytes
// per voice holds the whole chain.
constexpr uint32_t kSize = 220;
constexpr uint32_t kOwner = 0x08;
constexpr uint32_t kChannel = 0x0C;
constexpr uint32_t kDecoder = 0x10;
constexpr uint32_t kResampler = 0x58;
constexpr uint32_t kMixer = 0x8C;
}  // namespace voice

constexpr uint32_t kBatchSamples = 160;
constexpr uint32_t kOutputStageSize = 28;
// The size takes in the effect record at +32, which leaves 44 bytes for it.
constexpr uint32_t kAuxBusSize = 76;
constexpr uint32_t kMainBusSize = 32;
constexpr uint32_t kParamRecordSize = 28;
constexpr uint32_t kEffectInBus = 32;
constexpr uint32_t kParamSource = 1;
constexpr uint32_t kParamAddSource = 2;
constexpr uint32_t kParamOutput = 6;
constexpr uint32_t kOutputAddress = 0x14;
// The halves name the two channel buffers, 0x440 and 0x580. They are 0x140 bytes apart, room for
// exactly the 160 samples of a full batch.
constexpr uint32_t kInterleaveSources = 0x04400580;

uint32_t heap_alloc(uint8_t* rdram, RegisterContext* ctx, uint32_t heap, uint32_t count, uint32_t size) {
    kiln::StackFrame frame(ctx, 0x18);
    // The fifth argument travels on the emulated stack at sp+0x10, which lies inside the 0x18-byte
    // frame opened here.
    return call_at_u32(rdram, ctx, kLibAudioHeapAlloc, {0, 0, heap, count, size});
}

// rate x microseconds / K + 0.5, truncated: the library's conversion of client times.
uint32_t samples_of(const uint8_t* rdram, uint32_t synth, uint32_t microseconds, uint32_t divisor) {
    // The product is single precision, the division and the added half are double, and the sum is
    // narrowed again before truncation; changing a width can change the result. With a rate of
    // 32000, 10000 microseconds and a divisor of 1000000, 320.5 becomes 320.
    const float product = static_cast<float>(kiln::reads32(rdram, synth + syn::kRate)) *
                          static_cast<float>(static_cast<int32_t>(microseconds));
    return static_cast<uint32_t>(
        kiln::trunc_w(static_cast<float>(static_cast<double>(product) / kiln::readf64(rdram, divisor) + 0.5)));
}

// The first client with the smallest time ahead of the current time.
uint32_t select_client(const uint8_t* rdram, uint32_t synth) {
    const uint32_t now = kiln::read32(rdram, synth + syn::kCurrentTime);
    int32_t best = 0x7FFFFFFF;
    uint32_t chosen = 0;
    for (uint32_t c = kiln::read32(rdram, synth + syn::kClients); c != 0; c = kiln::read32(rdram, c)) {
        // Subtracting first and then reading the result as signed keeps the order right when the
        // sample clock wraps: time 0x10 at clock 0xFFFFFFF0 is 32 ahead. An overdue client comes
        // out negative and so goes first.
        const auto ahead = static_cast<int32_t>(kiln::read32(rdram, c + 0x10) - now);
        // On a tie the client nearer the head of the list stays chosen.
        if (ahead < best) {
            best = ahead;
            chosen = c;
        }
    }
    return chosen;
}

}  // namespace

// Does nothing when no synthesizer is set. Otherwise it drops the client list and zeroes the
// shared address, after which lib_audio_init can build again; nothing goes back to the heap.
[[gnu::noinline, gnu::noipa]] void lib_audio_close(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x18);
    if (kiln::read32(rdram, envmix::kSynthRecord) == 0) return;
    call_at(rdram, ctx, kLibSynthClear, {record});
    kiln::write32(rdram, envmix::kSynthRecord, 0);
}

// A second call before lib_audio_close returns at once and leaves the existing synthesizer as it
// is.
[[gnu::noinline, gnu::noipa]] void lib_audio_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t config = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x18);
    if (kiln::read32(rdram, envmix::kSynthRecord) != 0) return;
    // Stored before the build, so that a routine which looks up the synthesizer while it is being
    // built finds the record.
    kiln::write32(rdram, envmix::kSynthRecord, record);
    call_at(rdram, ctx, kLibAudioSynthNew, {record, config});
}

// Allocates in order the output stage, aux bus, main bus, voices and parameter records, and
// connects each stage to its source by parameter calls. The buses must exist before the voices,
// because each voice's mixer is added to the aux bus inside the loop.
[[gnu::noinline, gnu::noipa]] void lib_audio_synth_new(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t synth = kiln::arg_u32(ctx, 0);
    const uint32_t config = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x48);
    auto set = [&](uint32_t off, uint32_t v) { kiln::write32(rdram, synth + off, v); };
    const uint32_t voices = kiln::read32(rdram, config + cfg::kVoices);
    const uint32_t heap = kiln::read32(rdram, config + cfg::kHeap);
    const uint32_t dma = kiln::read32(rdram, config + cfg::kDma);
    set(syn::kClients, 0);
    set(syn::kVoiceCount, voices);
    set(syn::kNextClientTime, 0);
    set(syn::kCurrentTime, 0);
    set(syn::kRate, kiln::read32(rdram, config + cfg::kRate));
    set(syn::kBatch, kBatchSamples);
    set(syn::kDma, dma);

    const uint32_t output = heap_alloc(rdram, ctx, heap, 1, kOutputStageSize);
    call_at(rdram, ctx, kLibAudioStageNewA, {output});
    set(syn::kOutput, output);

    const uint32_t aux = heap_alloc(rdram, ctx, heap, 1, kAuxBusSize);
    set(syn::kAuxBus, aux);
    set(syn::kAuxBusCount, 1);
    // One word per voice, since every voice adds its mixer to this bus as a source.
    const uint32_t aux_table = heap_alloc(rdram, ctx, heap, voices, 4);
    call_at(rdram, ctx, kLibAudioStageNewC, {aux, aux_table, voices});

    const uint32_t main_bus = heap_alloc(rdram, ctx, heap, 1, kMainBusSize);
    set(syn::kMainBus, main_bus);
    const uint32_t main_table = heap_alloc(rdram, ctx, heap, voices, 4);
    call_at(rdram, ctx, kLibAudioStageNewB, {main_bus, main_table, voices});

    // Attaching the effect reads both bus addresses from the synthesizer record, so this has to
    // follow their storing. Without an effect the aux bus feeds the main bus directly.
    if (kiln::read8(rdram, config + cfg::kFxType) != 0) {
        call_at(rdram, ctx, kLibAudioFxAttach, {synth, 0, config, heap});
    } else {
        call_at(rdram, ctx, kLibAudioParamB, {main_bus, kParamAddSource, aux});
    }

    // The heads must be cleared before the loop below links the first voice to the free list.
    for (uint32_t head : {syn::kFree, syn::kAllocated, syn::kReleased}) {
        set(head, 0);
        set(head + 4, 0);
    }
    const uint32_t records = heap_alloc(rdram, ctx, heap, voices, voice::kSize);
    for (uint32_t i = 0; i < voices; ++i) {
        const uint32_t v = records + voice::kSize * i;
        call_at(rdram, ctx, kLibListInsertAfter, {v, synth + syn::kFree});
        kiln::write32(rdram, v + voice::kOwner, 0);
        const uint32_t decoder = v + voice::kDecoder;
        call_at(rdram, ctx, kLibAudioStageNewD, {decoder, dma, heap});
        // The decoder starts with no source; the resampler and mixer are then each given the stage
        // before them.
        call_at(rdram, ctx, kLibAudioLoadParam, {decoder, kParamSource, 0});
        const uint32_t resampler = v + voice::kResampler;
        call_at(rdram, ctx, kLibAudioResamplerNew, {resampler, heap});
        call_at(rdram, ctx, kAlResampleParam, {resampler, kParamSource, decoder});
        const uint32_t mixer = v + voice::kMixer;
        call_at(rdram, ctx, kLibAudioStageNewE, {mixer, heap});
        call_at(rdram, ctx, kLibAudioEnvmixParam, {mixer, kParamSource, resampler});
        call_at(rdram, ctx, kLibAudioParamA, {aux, kParamAddSource, mixer});
        kiln::write32(rdram, v + voice::kChannel, mixer);
    }

    // With this link a single pull on the output stage draws the whole graph.
    call_at(rdram, ctx, kLibOutputParam, {output, kParamSource, main_bus});

    const uint32_t params = heap_alloc(rdram, ctx, heap, kiln::read32(rdram, config + cfg::kParams), kParamRecordSize);
    set(syn::kFreeParams, 0);
    // Each record is put in front of the one before, so with three records the chain runs 2, 1, 0
    // and ends in a zero link.
    for (uint32_t i = 0; i < kiln::read32(rdram, config + cfg::kParams); ++i) {
        const uint32_t record = params + kParamRecordSize * i;
        kiln::write32(rdram, record, kiln::read32(rdram, synth + syn::kFreeParams));
        set(syn::kFreeParams, record);
    }
    set(syn::kHeap, heap);
}

// Takes the source (id 1) and the output address (id 6); other ids change nothing, and the result
// is 0 either way.
[[gnu::noinline, gnu::noipa]] void lib_output_param(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stage = kiln::arg_u32(ctx, 0);
    const uint32_t id = kiln::arg_u32(ctx, 1);
    const uint32_t value = kiln::arg_u32(ctx, 2);
    if (id == kParamSource) kiln::write32(rdram, stage, value);
    if (id == kParamOutput) kiln::write32(rdram, stage + kOutputAddress, value);
    kiln::ret_u32(ctx, 0);
}

// Lets the source write its commands first, then adds four of its own that interleave the two
// channels and save them. Those four are written even when there is no source.
[[gnu::noinline, gnu::noipa]] void lib_output_pull(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stage = kiln::arg_u32(ctx, 0);
    const uint32_t buffer = kiln::arg_u32(ctx, 1);
    const uint32_t samples = kiln::arg_u32(ctx, 2);
    const uint32_t offset = kiln::arg_u32(ctx, 3);
    uint32_t at = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t source = kiln::read32(rdram, stage);
    if (source != 0) {
        at = call_at_u32(rdram, ctx, kiln::read32(rdram, source + 4), {source, buffer, samples, offset, at});
    }
    auto emit = [&](uint32_t w0, uint32_t w1) {
        kiln::write32(rdram, at, w0);
        kiln::write32(rdram, at + 4, w1);
        at += 8;
    };
    // One channel is 2 bytes a sample, so 160 samples give 0x140; the save below covers both
    // channels and doubles that to 0x280.
    emit(0x08000000, 2 * samples & 0xFFFF);
    emit(0x0D000000, kInterleaveSources);
    emit(0x08000000, 4 * samples & 0xFFFF);
    // The address goes into the command unchanged, so whoever sets it must already supply the form
    // the command needs.
    emit(0x06000000, kiln::read32(rdram, stage + kOutputAddress));
    kiln::ret_u32(ctx, at);
}

// Only the head of the client list is cleared, after which lib_audio_frame produces empty lists.
[[gnu::noinline, gnu::noipa]] void lib_synth_clear(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, kiln::arg_u32(ctx, 0) + syn::kClients, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_time_to_samples(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t synth = kiln::arg_u32(ctx, 0);
    // Clearing the low four bits rounds down to a multiple of 16 samples, so 325 becomes 320.
    kiln::ret_u32(ctx, samples_of(rdram, synth, kiln::arg_u32(ctx, 1), kLibTimeDivisor) & ~15u);
}

// Parks a voice on the released list instead of the free one. It becomes free only when
// lib_voices_collect runs at the end of a frame, after that frame's commands are built.
[[gnu::noinline, gnu::noipa]] void lib_list_move(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t synth = kiln::arg_u32(ctx, 0);
    const uint32_t v = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kLibListUnlink, {v});
    call_at(rdram, ctx, kLibListInsertAfter, {v, synth + syn::kReleased});
}

[[gnu::noinline, gnu::noipa]] void lib_voices_collect(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t synth = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x18);
    // The head is read afresh each time round because unlinking the first voice changes it; the
    // loop ends when the list is empty.
    for (uint32_t v = kiln::read32(rdram, synth + syn::kReleased); v != 0;
         v = kiln::read32(rdram, synth + syn::kReleased)) {
        call_at(rdram, ctx, kLibListUnlink, {v});
        call_at(rdram, ctx, kLibListInsertAfter, {v, synth + syn::kFree});
    }
}

[[gnu::noinline, gnu::noipa]] void lib_chain_push(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t head = kiln::read32(rdram, envmix::kSynthRecord) + syn::kFreeParams;
    // The old head must go into the record before the head is overwritten, or the rest of the
    // chain is lost. A record already at the head would end up linked to itself.
    kiln::write32(rdram, record, kiln::read32(rdram, head));
    kiln::write32(rdram, head, record);
}

// Returns 0 when the chain is empty. A record taken off has its link cleared, so it no longer
// points into the chain.
[[gnu::noinline, gnu::noipa]] void lib_chain_pop(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t head = kiln::read32(rdram, envmix::kSynthRecord) + syn::kFreeParams;
    const uint32_t record = kiln::read32(rdram, head);
    if (record != 0) {
        kiln::write32(rdram, head, kiln::read32(rdram, record));
        kiln::write32(rdram, record, 0);
    }
    kiln::ret_u32(ctx, record);
}

// Returns the end of the command list and stores the number of commands at the address in the
// second argument. Without clients it stores 0, returns the start of the list and leaves the clock
// where it was.
[[gnu::noinline, gnu::noipa]] void lib_audio_frame(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    const uint32_t count_word = kiln::arg_u32(ctx, 1);
    uint32_t output = kiln::arg_u32(ctx, 2);
    auto samples = kiln::arg_s32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x38);
    const uint32_t synth = kiln::read32(rdram, envmix::kSynthRecord);
    auto get = [&](uint32_t off) { return kiln::read32(rdram, synth + off); };
    auto set = [&](uint32_t off, uint32_t v) { kiln::write32(rdram, synth + off, v); };
    if (get(syn::kClients) == 0) {
        kiln::write32(rdram, count_word, 0);
        return kiln::ret_u32(ctx, list);
    }
    uint32_t client = select_client(rdram, synth);
    set(syn::kNextClientTime, kiln::read32(rdram, client + 0x10));
    // Runs clients until the next one lies at or beyond the end of the frame. With the clock at
    // 1000 and 320 samples, a client at 1200 runs and one at 1320 waits. The clock stands still
    // here, so the callback must return an interval long enough to move its client's time on, or
    // the same client stays due.
    while (static_cast<int32_t>(get(syn::kNextClientTime) - get(syn::kCurrentTime)) < samples) {
        set(syn::kNextClientTime, get(syn::kNextClientTime) & ~15u);
        const uint32_t microseconds = call_at_u32(rdram, ctx, kiln::read32(rdram, client + 0x08), {client});
        // The interval is added to the client's own due time, not to the clock, so a late call
        // does not delay later ones. This time stays unrounded; only the synthesizer's copy is cut
        // to a multiple of 16.
        kiln::write32(
            rdram, client + 0x10,
            kiln::read32(rdram, client + 0x10) + samples_of(rdram, synth, microseconds, kLibClientTimeDivisor));
        client = select_client(rdram, synth);
        set(syn::kNextClientTime, kiln::read32(rdram, client + 0x10));
    }
    set(syn::kNextClientTime, get(syn::kNextClientTime) & ~15u);

    // The pull routine expects the address of a halfword, so a zero is placed in this routine's
    // own emulated stack frame.
    const uint32_t dmem_zero = frame.base() + 0x30;
    kiln::write16(rdram, dmem_zero, 0);
    uint32_t at = list;
    const uint32_t stage = get(syn::kOutput);
    while (samples > 0) {
        // A request for 400 samples is built as batches of 160, 160 and 80.
        const int32_t batch = std::min(static_cast<int32_t>(get(syn::kBatch)), samples);
        kiln::write32(rdram, at, 0x07000000);
        kiln::write32(rdram, at + 4, 0);
        at += 8;
        // The output address has to be set before the pull, whose last command saves to it.
        call_at(rdram, ctx, kiln::read32(rdram, stage + 0x08), {stage, kParamOutput, output});
        at = call_at_u32(rdram, ctx, kiln::read32(rdram, stage + 0x04),
                         {stage, dmem_zero, static_cast<uint32_t>(batch), get(syn::kCurrentTime), at});
        samples -= batch;
        // Two channels of 2 bytes each make 4 bytes a sample, so a full batch moves the output on
        // by 640 bytes.
        output += 4 * static_cast<uint32_t>(batch);
        set(syn::kCurrentTime, get(syn::kCurrentTime) + static_cast<uint32_t>(batch));
    }
    kiln::write32(rdram, count_word, (at - list) / 8);
    // Runs after the last pull, so voices released by this frame's clients join the free list only
    // once the frame is built.
    call_at(rdram, ctx, kLibVoicesCollect, {synth});
    kiln::ret_u32(ctx, at);
}

[[gnu::noinline, gnu::noipa]] void lib_audio_fx_attach(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t synth = kiln::arg_u32(ctx, 0);
    const auto bus_index = static_cast<int16_t>(kiln::arg_u32(ctx, 1));
    const uint32_t config = kiln::arg_u32(ctx, 2);
    const uint32_t heap = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x20);
    // The index is taken as a signed halfword and steps in whole bus records; lib_audio_synth_new
    // allocates one bus and passes index 0.
    const uint32_t bus = kiln::read32(rdram, synth + syn::kAuxBus) + kAuxBusSize * static_cast<uint32_t>(bus_index);
    const uint32_t effect = bus + kEffectInBus;
    call_at(rdram, ctx, kLibAudioFxNew, {effect, config, heap});
    // The effect reads from the very bus record that contains it, and the main bus then takes the
    // effect as its source in place of that bus. The effect must be built first, since these calls
    // work on its record.
    call_at(rdram, ctx, kLibAudioParamStore, {effect, kParamSource, bus});
    call_at(rdram, ctx, kLibAudioParamB, {kiln::read32(rdram, synth + syn::kMainBus), kParamAddSource, effect});
    kiln::ret_u32(ctx, effect);
}

}  // namespace game
