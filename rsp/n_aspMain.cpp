// The audio microcode as plain code per command. The frame still fetches 320-byte chunks into DMEM
// and dispatches through the handler table of the task's microcode data, and keeps the scalar
// registers that the console code kept (they appear in the fatal register dump), so that table
// entries which serve no command of their own, and tables that name no entry at all, behave as the
// data says. The vector arithmetic is that of the signal processor's eight 16-bit lanes with a 48-bit
// accumulator per lane; every command reproduces it bit for bit.
#include "rsp/n_aspMain.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "kiln/rsp.hpp"
#include "platform/log.hpp"
#include "vector_unit.hpp"

namespace rsp {

namespace {

std::array<uint32_t, 32> last_registers_storage{};
bool direct_resampler_enabled = true;

// Instruction addresses at which execution can continue after a jump through a register.
enum Entry : uint32_t {
    kFirstChunk = 0x10B8,
    kNextCommand = 0x10EC,
    kLaterChunk = 0x1104,
    kChunkLoaded = 0x1144,
    kClearBuffer = 0x119C,
    kLoadBuffer = 0x11C8,
    kLoadBufferDone = 0x11F4,
    kSaveBuffer = 0x1208,
    kSaveBufferDone = 0x1234,
    kLoadCodebook = 0x1248,
    kLoadCodebookDone = 0x1264,
    kSetVolume = 0x127C,
    kSetRightRateFraction = 0x12B0,
    kInterleave = 0x12D4,
    kMove = 0x1348,
    kSetLoop = 0x1384,
    kAdpcm = 0x139C,
    kAdpcmDone = 0x1640,
    kNoOperation = 0x17D4,
    kResample = 0x17EC,
    kResampleDone = 0x1A4C,
    kEnvMixer = 0x1A64,
    kEnvMixerLoaded = 0x1A98,
    kEnvMixerDone = 0x1C6C,
    kMix = 0x1C84,
};

bool is_entry(uint32_t pc) {
    switch (pc) {
        case kFirstChunk:
        case kNextCommand:
        case kLaterChunk:
        case kChunkLoaded:
        case kClearBuffer:
        case kLoadBuffer:
        case kLoadBufferDone:
        case kSaveBuffer:
        case kSaveBufferDone:
        case kLoadCodebook:
        case kLoadCodebookDone:
        case kSetVolume:
        case kSetRightRateFraction:
        case kInterleave:
        case kMove:
        case kSetLoop:
        case kAdpcm:
        case kAdpcmDone:
        case kNoOperation:
        case kResample:
        case kResampleDone:
        case kEnvMixer:
        case kEnvMixerLoaded:
        case kEnvMixerDone:
        case kMix:
            return true;
        default:
            return false;
    }
}

// Lines of the console source that the fatal message names for each kind of jump.
constexpr int kLineDispatch = 85;
constexpr int kLineChunkContinue = 167;

constexpr uint32_t kCommandBuffer = 0x2B0;
// Places of a command in DMEM: r29 moves in steps of 8 and wraps with every access.
constexpr uint32_t kIdleFetchLimit = 0x1000 / 8;
constexpr uint32_t kChunkBytes = 320;
constexpr uint32_t kCodebook = 0x3F0;
constexpr uint32_t kBufferBase = 0x4F0;
constexpr uint32_t kStateScratch = 0xFA0;
constexpr uint32_t kLoopAddress = 0x00E;

// Fixed buffers of the commands without buffer operands.
constexpr uint32_t kMain = 0x4F0;
constexpr uint32_t kSecond = 0x660;
constexpr uint32_t kDryLeft = 0x9D0;
constexpr uint32_t kDryRight = 0xB40;
constexpr uint32_t kWetLeft = 0xCB0;
constexpr uint32_t kWetRight = 0xE20;
constexpr int kBlocks = 23;  // 184 samples, 8 per vector

// Microcode data read by the signal commands.
constexpr uint32_t kAdpcmMasks = 0x020;
constexpr uint32_t kAdpcmMultipliers = 0x028;
constexpr uint32_t kC30 = 0x030, kC40 = 0x040, kC50 = 0x050, kC60 = 0x060, kC70 = 0x070, kC80 = 0x080, kC90 = 0x090,
                   kCA0 = 0x0A0;

// Task record fields, read once at the start.
constexpr uint32_t kTaskDataPtr = kiln::kDmemTaskOffset + 0x30;
constexpr uint32_t kTaskDataSize = kiln::kDmemTaskOffset + 0x34;

// Parameter area written by set volume.
constexpr uint32_t kVolumeParams = 0xFE0;
constexpr uint32_t kLeftStart = 0xFF0;

class Frame {
public:
    Frame(uint8_t* rdram, uint8_t* dmem) : rdram_(rdram), m_(dmem) {}

    int run();
    const std::array<uint32_t, 32>& registers() const { return r_; }

private:
    // Continues at an entry named by data; false (after the fatal messages) when it is none.
    bool jump(uint32_t target, int line);
    void report_bad_jump(uint32_t target, int line) const;

    void chunk_load();
    void fetch_and_dispatch_target(uint32_t& target);
    // The next-command step; false when the list has ended.
    bool next_command();

    // DMA with the console's register use: r1 DMEM address, r2 RDRAM address, r3 length - 1.
    void dma_read(uint32_t dmem_address, uint32_t rdram_address, uint32_t length_minus_one);
    void dma_write(uint32_t dmem_address, uint32_t rdram_address, uint32_t length_minus_one);

    void clear_buffer();
    void load_buffer();
    void save_buffer();
    void load_codebook();
    void set_volume();
    void set_right_rate_fraction();
    void interleave();
    void move();
    void set_loop();
    void mix();
    void adpcm();
    // The prediction of one half-frame as weights on (older, newer, g0 .. g7), in pairs for the
    // multiply-add: pairs[c][h] holds outputs 4h .. 4h + 3, each with its weights of columns 2c, 2c + 1.
    struct PredictionMatrix {
        __m128i pairs[5][2];
    };
    const PredictionMatrix& build_matrix(PredictionMatrix& matrix, uint32_t index, int16_t k3) const;
    const PredictionMatrix& cached_matrix(std::array<PredictionMatrix, 16>& matrices, std::array<bool, 16>& built,
                                          uint32_t index, int16_t k3) const;
    void resample();
    uint16_t resample_general(uint32_t in, uint32_t out, uint16_t fraction, uint16_t pitch);
    bool resample_direct(uint32_t in, uint32_t out, uint16_t fraction, uint16_t pitch);
    bool standard_resampler_constants() const;
    void env_mixer_init();
    void env_mixer_loaded();
    void env_mixer(const Vec& li, const Vec& lf, const Vec& ri, const Vec& rf, const Vec& v, bool advance_first_block);

    uint32_t w0() const { return r_[26]; }
    uint32_t w1() const { return r_[25]; }

    uint8_t* rdram_;
    Dmem m_;
    std::array<uint32_t, 32> r_{};
    uint16_t resample_next_address_ = 0;
    uint16_t resample_next_fraction_ = 0;
};

int Frame::run() {
    r_[24] = kStateScratch;
    r_[28] = m_.read32(kTaskDataPtr);
    r_[27] = m_.read32(kTaskDataSize);
    r_[5] = kFirstChunk;
    // An empty list has no first command; the console would run whatever the command buffer held.
    if (r_[27] == 0) return 1;
    chunk_load();
    uint32_t pc = kFirstChunk;
    uint32_t progress = r_[30], idle_fetches = 0;
    for (;;) {
        switch (pc) {
            case kFirstChunk:
            case kLaterChunk:
                r_[2] = 0;
                r_[29] = kCommandBuffer;
                break;
            case kChunkLoaded:
                if (!jump(r_[5], kLineChunkContinue)) return 3;
                pc = 0x1000 + (r_[5] & 0xFFF);
                continue;
            case kNextCommand:
                break;
            case kClearBuffer:
                clear_buffer();
                break;
            case kLoadBuffer:
                load_buffer();
                break;
            case kLoadBufferDone:
                break;
            case kSaveBuffer:
                save_buffer();
                break;
            case kSaveBufferDone:
                break;
            case kLoadCodebook:
                load_codebook();
                r_[30] -= 8;
                break;
            case kLoadCodebookDone:
                r_[30] -= 8;
                break;
            case kSetVolume:
                set_volume();
                break;
            case kSetRightRateFraction:
                r_[30] -= 8;
                set_right_rate_fraction();
                break;
            case kInterleave:
                interleave();
                break;
            case kMove:
                move();
                break;
            case kSetLoop:
                set_loop();
                break;
            case kMix:
                mix();
                break;
            case kAdpcm:
                adpcm();
                pc = kAdpcmDone;
                continue;
            case kResample:
                resample();
                pc = kResampleDone;
                continue;
            case kEnvMixer:
                env_mixer_init();
                pc = kEnvMixerDone;
                continue;
            case kEnvMixerLoaded:
                env_mixer_loaded();
                pc = kEnvMixerDone;
                continue;
            case kAdpcmDone:
            case kNoOperation:
            case kResampleDone:
            case kEnvMixerDone:
                r_[30] -= 8;
                r_[5] = 0;
                break;
            default:
                return 3;  // not reached: every pc has passed jump()
        }
        if (pc != kFirstChunk && pc != kLaterChunk && !next_command()) return 1;
        // Every command uses up 8 bytes of its chunk; the entries that do not (a restart of the chunk, the
        // next-command step) change no memory, so after more of them in a row than the chunk buffer has
        // places, the same commands would follow each other for ever.
        if (r_[30] != progress) {
            progress = r_[30];
            idle_fetches = 0;
        } else if (++idle_fetches > kIdleFetchLimit) {
            platform::log::error(platform::log::Channel::Audio,
                                 "audio task stopped: its commands restart the command buffer for ever (command "
                                 "{:08X} {:08X} at DMEM 0x{:03X})",
                                 r_[26], r_[25], r_[29] & 0xFFF);
            return 3;
        }
        uint32_t target = 0;
        fetch_and_dispatch_target(target);
        if (!jump(target, kLineDispatch)) return 3;
        pc = 0x1000 + (target & 0xFFF);
    }
}

bool Frame::jump(uint32_t target, int line) {
    if (is_entry(0x1000 + (target & 0xFFF))) return true;
    report_bad_jump(target, line);
    return false;
}

void Frame::report_bad_jump(uint32_t target, int line) const {
    std::fprintf(stderr, "Unhandled jump target 0x%04X in microcode n_aspMain, coming from [%s:%d]\n", target,
                 "rsp\\n_aspMain.cpp", line);
    std::fprintf(stderr,
                 "Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X r6  = %08X "
                 "r7  = %08X\n"
                 "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X r14 = %08X "
                 "r15 = %08X\n"
                 "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X r22 = %08X "
                 "r23 = %08X\n"
                 "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X r30 = %08X "
                 "r31 = %08X\n",
                 r_[0], r_[1], r_[2], r_[3], r_[4], r_[5], r_[6], r_[7], r_[8], r_[9], r_[10], r_[11], r_[12], r_[13],
                 r_[14], r_[15], r_[16], r_[17], r_[18], r_[19], r_[20], r_[21], r_[22], r_[23], r_[24], r_[25], r_[26],
                 r_[27], r_[28], r_[29], r_[30], r_[31]);
}

void Frame::chunk_load() {
    r_[30] = std::min<int32_t>(static_cast<int32_t>(r_[27]), kChunkBytes);
    r_[31] = kChunkLoaded;
    dma_read(kCommandBuffer, r_[28], r_[30] - 1);
}

void Frame::fetch_and_dispatch_target(uint32_t& target) {
    r_[26] = m_.read32(r_[29]);
    r_[25] = m_.read32(r_[29] + 4);
    r_[28] += 8;
    r_[27] -= 8;
    const uint32_t opcode = m_.read8(r_[29]);
    // The handler address is loaded as a signed halfword; only its low 12 bits choose the entry.
    r_[1] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(m_.read16((opcode * 2) & 0xFF))));
    target = r_[1];
}

bool Frame::next_command() {
    r_[29] += 8;
    if (static_cast<int32_t>(r_[30]) > 0) return true;
    r_[5] = kLaterChunk;
    if (static_cast<int32_t>(r_[27]) < 1) return false;
    chunk_load();
    // The chunk's DMA returns to 0x1144, which continues at r5: always 0x1104 here.
    r_[29] = kCommandBuffer;
    r_[2] = 0;
    return true;
}

void Frame::dma_read(uint32_t dmem_address, uint32_t rdram_address, uint32_t length_minus_one) {
    r_[1] = dmem_address;
    r_[2] = rdram_address;
    r_[3] = length_minus_one;
    const uint32_t count = length_minus_one + 1;  // a length register of -1 moves nothing
    if (static_cast<int32_t>(length_minus_one) < 0) return;
    const uint32_t source = rdram_address & 0xFFFFF8u;
    m_.copy_in(dmem_address, rdram_, source, count);
}

void Frame::dma_write(uint32_t dmem_address, uint32_t rdram_address, uint32_t length_minus_one) {
    r_[1] = dmem_address;
    r_[2] = rdram_address;
    r_[3] = length_minus_one;
    const uint32_t count = length_minus_one + 1;
    if (static_cast<int32_t>(length_minus_one) < 0) return;
    m_.copy_out(dmem_address, rdram_, rdram_address & 0xFFFFF8u, count);
}

// ---- Buffers, volume and mixing ---------------------------------------------------------------------

void Frame::clear_buffer() {
    r_[30] -= 8;
    const uint32_t a = kBufferBase + (w0() & 0xFFFF);
    const uint32_t c = w1() & 0xFFFF;
    m_.zero(a, 16 * std::max<uint32_t>(1, (c + 15) / 16));
}

void Frame::load_buffer() {
    r_[30] -= 8;
    const uint32_t n = (w0() >> 12) & 0xFFF;
    if (n == 0) return;
    r_[31] = kLoadBufferDone;
    dma_read(kBufferBase + (w0() & 0xFFF), w1(), n - 1);
}

void Frame::save_buffer() {
    r_[30] -= 8;
    const uint32_t n = (w0() >> 12) & 0xFFF;
    if (n == 0) return;
    r_[31] = kSaveBufferDone;
    dma_write(kBufferBase + (w0() & 0xFFF), w1(), n - 1);
}

void Frame::load_codebook() {
    r_[31] = kLoadCodebookDone;
    dma_read(kCodebook, w1(), (w0() & 0xFFFF) - 1);
}

void Frame::set_volume() {
    r_[30] -= 8;
    const uint32_t flags = (w0() >> 16) & 0xFF;
    const auto v = static_cast<uint16_t>(w0());
    if ((flags & 4) == 0) {
        m_.write16(0xFE0, v);
        m_.write32(0xFE2, w1());
    } else if ((flags & 2) == 0) {
        m_.write16(0xFE6, v);
        m_.write16(0xFE8, static_cast<uint16_t>(w1() >> 16));
        set_right_rate_fraction();
    } else {
        m_.write16(kLeftStart, v);
        m_.write32(0xFEC, w1());
    }
}

void Frame::set_right_rate_fraction() { m_.write16(0xFEA, static_cast<uint16_t>(w1())); }

void Frame::interleave() {
    Dmem m = m_;  // a copy the compiler can keep in a register across the stores
    r_[30] -= 8;
    for (uint32_t j = 0; j < 184; j += 8) {
        const Vec left = m.load(kDryLeft + 2 * j);
        const Vec right = m.load(kDryRight + 2 * j);
        Vec lo, hi;
        interleave_lanes(left, right, lo, hi);
        m.store(kMain + 4 * j, lo);
        m.store(kMain + 4 * j + 16, hi);
    }
}

void Frame::move() {
    r_[30] -= 8;
    const uint32_t s = kBufferBase + (w0() & 0xFFFF);
    const uint32_t d = kBufferBase + (w1() >> 16);
    const uint32_t c = w1() & 0xFFFF;
    const uint32_t blocks = std::max<uint32_t>(1, (c + 15) / 16);
    for (uint32_t b = 0; b < blocks; ++b) m_.move16(s + 16 * b, d + 16 * b);
}

void Frame::set_loop() {
    r_[30] -= 8;
    m_.write8(kLoopAddress, 0);
    m_.write8(kLoopAddress + 1, static_cast<uint8_t>(w1() >> 16));
    m_.write8(kLoopAddress + 2, static_cast<uint8_t>(w1() >> 8));
    m_.write8(kLoopAddress + 3, static_cast<uint8_t>(w1()));
}

void Frame::mix() {
    Dmem m = m_;  // a copy the compiler can keep in a register across the stores
    r_[30] -= 8;
    const auto gain = static_cast<int16_t>(w0());
    const uint32_t in = kBufferBase + (w1() >> 16);
    const uint32_t out = kBufferBase + (w1() & 0xFFFF);
    const int16_t k = static_cast<int16_t>(m.read16(kC50 + 10));
    // Each block's input and output are loaded before the previous block is stored, which matters
    // when the two buffers overlap.
    if (gain != -32768 || k != -32768) {
        // Then x K and in g are not both 2^30, and the one multiply-add form applies in any lane order:
        // aligned buffers are used as stored.
        const __m128i kv = _mm_set1_epi16(k), gv = _mm_set1_epi16(gain);
        const bool aligned = ((in | out) & 15) == 0;
        auto load = [&](uint32_t a) { return aligned ? m.load_raw(a) : m.load_lanes(a); };
        auto store = [&](uint32_t a, __m128i v) { aligned ? m.store_raw(a, v) : m.store_lanes(a, v); };
        __m128i pending = _mm_setzero_si128();
        for (int b = 0; b < kBlocks; ++b) {
            const __m128i input = load(in + 16 * b);
            const __m128i output = load(out + 16 * b);
            if (b > 0) store(out + 16 * (b - 1), pending);
            pending = rescale_and_add_fast(output, kv, input, gv);
        }
        store(out + 16 * (kBlocks - 1), pending);
        return;
    }
    Vec pending;
    for (int b = 0; b < kBlocks; ++b) {
        const Vec input = m.load(in + 16 * b);
        const Vec output = m.load(out + 16 * b);
        if (b > 0) m.store(out + 16 * (b - 1), pending);
        pending = rescale_and_add(output, k, input, broadcast(gain));
    }
    m.store(out + 16 * (kBlocks - 1), pending);
}

// ---- ADPCM decode -----------------------------------------------------------------------------------

const Frame::PredictionMatrix& Frame::build_matrix(PredictionMatrix& matrix, uint32_t index, int16_t k3) const {
    // Row i weights (older, newer, g0 .. g7): book1[i], book2[i], then book2[i - 1 - j] for the residuals
    // before it and K3 for its own. Column 2 + j is (K3, book2[0] .. book2[6]) moved down by j rows.
    const __m128i book1 = m_.load_lanes(kCodebook + 32 * index);
    const __m128i book2 = m_.load_lanes(kCodebook + 16 + 32 * index);
    const __m128i own = _mm_insert_epi16(_mm_slli_si128(book2, 2), k3, 0);
    const __m128i columns[10] = {book1,
                                 book2,
                                 own,
                                 _mm_slli_si128(own, 2),
                                 _mm_slli_si128(own, 4),
                                 _mm_slli_si128(own, 6),
                                 _mm_slli_si128(own, 8),
                                 _mm_slli_si128(own, 10),
                                 _mm_slli_si128(own, 12),
                                 _mm_slli_si128(own, 14)};
    for (int c = 0; c < 5; ++c) {
        matrix.pairs[c][0] = _mm_unpacklo_epi16(columns[2 * c], columns[2 * c + 1]);
        matrix.pairs[c][1] = _mm_unpackhi_epi16(columns[2 * c], columns[2 * c + 1]);
    }
    return matrix;
}

const Frame::PredictionMatrix& Frame::cached_matrix(std::array<PredictionMatrix, 16>& matrices,
                                                    std::array<bool, 16>& built, uint32_t index, int16_t k3) const {
    if (!built[index]) {
        build_matrix(matrices[index], index, k3);
        built[index] = true;
    }
    return matrices[index];
}

void Frame::adpcm() {
    Dmem m = m_;  // a copy the compiler can keep in a register across the stores
    const uint32_t state = w0() & 0xFFFFFF;
    const uint32_t flags = w1() >> 28;
    const uint32_t count = (w1() >> 16) & 0xFFF;
    const uint32_t in = kBufferBase + ((w1() >> 12) & 0xF);
    const uint32_t out = kBufferBase + (w1() & 0xFFF);

    if (flags & 1) {
        m.zero(out, 32);
    } else {
        const uint32_t source = (flags & 2) ? m.read32(kLoopAddress) : state;
        dma_read(out, source, 31);
    }
    __m128i history = m.load_lanes(out + 16);

    // Lane n of a half-frame's residuals takes its nibble with mask and multiplier n & 3.
    alignas(16) int16_t mask_lanes[8], multiplier_lanes[8];
    for (uint32_t n = 0; n < 8; ++n) {
        mask_lanes[n] = static_cast<int16_t>(m.read16(kAdpcmMasks + 2 * (n & 3)));
        multiplier_lanes[n] = static_cast<int16_t>(m.read16(kAdpcmMultipliers + 2 * (n & 3)));
    }
    const __m128i masks = _mm_load_si128(reinterpret_cast<const __m128i*>(mask_lanes));
    const __m128i multipliers = _mm_load_si128(reinterpret_cast<const __m128i*>(multiplier_lanes));
    const auto k1 = static_cast<int16_t>(m.read16(kC50 + 2));
    const auto k3 = static_cast<int16_t>(m.read16(kC50 + 6));
    // P x K1 >> 16 from P's halves: (high x K1) + (unsigned low x K1 >> 16). The first is one multiply-add
    // against (0, K1); the second is the signed high-half product, plus K1 where the low half is negative
    // as a signed value.
    const __m128i k1_high =
        _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(k1)) << 16));
    const __m128i k1_lanes = _mm_set1_epi16(k1);
    const __m128i k1_words = _mm_set1_epi32(k1);
    // With K1 a power of two, 2^s, that is P >> (16 - s).
    const bool k1_power_of_two = k1 > 0 && (k1 & (k1 - 1)) == 0;
    const __m128i k1_shift = _mm_cvtsi32_si128(16 - std::countr_zero(static_cast<uint16_t>(k1)));
    auto scale_output = [&](__m128i p) {
        if (k1_power_of_two) return _mm_sra_epi32(p, k1_shift);
        const __m128i high = _mm_madd_epi16(p, k1_high);
        const __m128i low = _mm_srai_epi32(_mm_slli_epi32(_mm_mulhi_epi16(p, k1_lanes), 16), 16);
        const __m128i unsigned_fix = _mm_and_si128(_mm_srai_epi32(_mm_slli_epi32(p, 16), 31), k1_words);
        return _mm_add_epi32(_mm_add_epi32(high, low), unsigned_fix);
    };

    const uint32_t frames = (count + 31) / 32;
    // The codebook area and what predictor indexes up to 15 reach (0x3F0-0x5EF) stay unchanged during the
    // command unless its own outputs land there; then every frame reads its coefficients afresh.
    const uint32_t written = (32 + 32 * frames);
    const bool book_stable = ((0x3F0 - out) & 0xFFF) >= written && ((out - 0x3F0) & 0xFFF) >= 0x200;
    std::array<PredictionMatrix, 16> matrices;
    std::array<bool, 16> built{};
    PredictionMatrix scratch_matrix;
    // Unless the outputs overwrite input bytes not yet decoded, all frames are read at once.
    alignas(16) uint8_t input_bytes[9 * 128 + 16];
    const bool input_stable = ((in - (out + 32)) & 0xFFF) >= 32 * frames && ((out + 32 - in) & 0xFFF) >= 9 * frames;
    if (input_stable) m.read_bytes(in, input_bytes, 9 * frames);
    for (uint32_t f = 0; f < frames; ++f) {
        const uint32_t p = in + 9 * f;
        uint8_t header;
        __m128i words;
        if (input_stable) {
            header = input_bytes[9 * f];
            words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(input_bytes + 9 * f + 1));
        } else {
            header = m.read8(p);
            uint8_t bytes[8];
            for (uint32_t i = 0; i < 8; ++i) bytes[i] = m.read8(p + 1 + i);
            words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
        }
        const uint32_t scale = header >> 4;
        const uint32_t index = header & 0xF;
        const PredictionMatrix& matrix =
            book_stable ? cached_matrix(matrices, built, index, k3) : build_matrix(scratch_matrix, index, k3);
        // The eight data bytes in DMEM order make four big-endian halfwords, each repeated for its four
        // residuals.
        words = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
        words = _mm_unpacklo_epi16(words, words);
        const __m128i shift = _mm_cvtsi32_si128(scale < 12 ? static_cast<int>(12 - scale) : 0);
        const __m128i residuals[2] = {
            _mm_sra_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_unpacklo_epi32(words, words), masks), multipliers), shift),
            _mm_sra_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_unpackhi_epi32(words, words), masks), multipliers), shift),
        };
        for (int g = 0; g < 2; ++g) {
            // Inputs in pairs for the multiply-add: (older, newer) history, then residuals 2c - 2, 2c - 1.
            // The accumulator keeps P x 65536 in 48 bits, so P wraps to 32 bits, as 32-bit lanes do.
            const __m128i r = residuals[g];
            const __m128i inputs[4] = {_mm_shuffle_epi32(r, 0x00), _mm_shuffle_epi32(r, 0x55),
                                       _mm_shuffle_epi32(r, 0xAA), _mm_shuffle_epi32(r, 0xFF)};
            __m128i low = _mm_madd_epi16(matrix.pairs[1][0], inputs[0]);
            __m128i high = _mm_madd_epi16(matrix.pairs[1][1], inputs[0]);
            for (int c = 2; c < 5; ++c) {
                low = _mm_add_epi32(low, _mm_madd_epi16(matrix.pairs[c][0], inputs[c - 1]));
                high = _mm_add_epi32(high, _mm_madd_epi16(matrix.pairs[c][1], inputs[c - 1]));
            }
            // The history's share last: only it waits for the half-frame before.
            const __m128i older_newer = _mm_shuffle_epi32(history, 0xFF);
            low = _mm_add_epi32(low, _mm_madd_epi16(matrix.pairs[0][0], older_newer));
            high = _mm_add_epi32(high, _mm_madd_epi16(matrix.pairs[0][1], older_newer));
            history = _mm_packs_epi32(scale_output(low), scale_output(high));
            m.store_lanes(out + 32 + 32 * f + 16 * g, history);
        }
    }
    r_[31] = kAdpcmDone;
    dma_write(out + 32 * frames, state, 31);
}

// ---- Resample ---------------------------------------------------------------------------------------

void Frame::resample() {
    const uint32_t state = w0() & 0xFFFFFF;
    const bool init = (w1() >> 30) != 0;
    const auto pitch = static_cast<uint16_t>(w1() >> 14);
    const uint32_t in = kBufferBase + ((w1() >> 2) & 0xFFF);
    const uint32_t out = (w1() & 3) ? kSecond : kMain;

    Vec window{};
    uint16_t fraction = 0;
    if (!init) {
        dma_read(kStateScratch, state, 15);
        window = m_.load(kStateScratch);
        fraction = m_.read16(kStateScratch + 8);
    }
    // The window of output 0 starts four samples before the input.
    for (uint32_t t = 0; t < 4; ++t) m_.write16(in - 8 + 2 * t, static_cast<uint16_t>(window.e[t]));

    const uint16_t next =
        resample_direct(in, out, fraction, pitch) ? resample_next_address_ : resample_general(in, out, fraction, pitch);
    for (uint32_t t = 0; t < 4; ++t) m_.write16(kStateScratch + 2 * t, m_.read16(next + 2 * t));
    m_.write16(kStateScratch + 8, resample_next_fraction_);
    r_[31] = kResampleDone;
    dma_write(kStateScratch, state, 15);
}

// Every step of the general form, through the accumulator, for microcode data of any shape. Returns the
// window address of the output after the last one; its fraction goes to resample_next_fraction_.
uint16_t Frame::resample_general(uint32_t in, uint32_t out, uint16_t fraction, uint16_t pitch) {
    const Vec c30 = m_.load(kC30), c40 = m_.load(kC40), c50 = m_.load(kC50);
    const Vec c60 = m_.load(kC60), c70 = m_.load(kC70), c80 = m_.load(kC80), c90 = m_.load(kC90);
    const Vec d = vsub(vsub(c30, c40), c40);

    Acc acc;
    Vec frac = acc.vmudm(c40, broadcast(fraction));
    Vec integer = acc.vmadm(d, broadcast(pitch));
    frac = acc.vmadn(c40, broadcast(c50.e[0]));

    const auto base = static_cast<int16_t>(in - 8);
    Vec addresses, coefficients;
    auto locate = [&] {
        acc.vmudn(c40, broadcast(base));
        addresses = acc.vmadn(integer, broadcast(c50.e[2]));
        const Vec x = acc.vmudl(frac, broadcast(0x40));
        acc.vmudn(x, broadcast(c50.e[4]));
        coefficients = acc.vmadn(c40, broadcast(0xB0));
        m_.store(0xFB0, addresses);
        m_.store(0xFC0, coefficients);
    };
    locate();

    for (int b = 0; b < kBlocks; ++b) {
        Vec taps[4], weights[4];
        for (int k = 0; k < 8; ++k) {
            const auto a = static_cast<uint16_t>(addresses.e[k]);
            const auto t = static_cast<uint16_t>(coefficients.e[k]);
            for (int n = 0; n < 4; ++n) {
                taps[n].e[k] = static_cast<int16_t>(m_.read16(a + 2u * n));
                weights[n].e[k] = static_cast<int16_t>(m_.read16(t + 2u * n));
            }
        }
        acc.vmudm(c40, broadcast(frac.e[7]));
        acc.vmadh(c40, broadcast(integer.e[7]));
        integer = acc.vmadm(c30, broadcast(pitch));
        frac = acc.vmadn(c40, broadcast(c50.e[0]));
        locate();

        Vec y;
        for (int k = 0; k < 8; ++k) {
            const int32_t e0 = vmulf1(taps[0].e[k], weights[0].e[k]);
            const int32_t e1 = vmulf1(taps[1].e[k], weights[1].e[k]);
            const int32_t e2 = vmulf1(taps[2].e[k], weights[2].e[k]);
            const int32_t e3 = vmulf1(taps[3].e[k], weights[3].e[k]);
            y.e[k] = clamp16(clamp16(e0 + e1) + clamp16(e2 + e3));
        }
        Vec result;
        for (int k = 0; k < 8; ++k) {
            const int h = k < 4 ? 0 : 4;
            const int64_t sum = int64_t{static_cast<uint16_t>(c60.e[k])} * y.e[h] +
                                int64_t{static_cast<uint16_t>(c70.e[k])} * y.e[h + 1] +
                                int64_t{static_cast<uint16_t>(c80.e[k])} * y.e[h + 2] +
                                int64_t{static_cast<uint16_t>(c90.e[k])} * y.e[h + 3];
            result.e[k] = lowclamp(wrap48(sum));
        }
        m_.store(out + 16 * b, result);
    }
    resample_next_fraction_ = static_cast<uint16_t>(frac.e[0]);
    return static_cast<uint16_t>(addresses.e[0]);
}

bool Frame::standard_resampler_constants() const {
    auto holds = [&](uint32_t at, __m128i expected) {
        return _mm_movemask_epi8(_mm_cmpeq_epi16(m_.load_lanes(at), expected)) == 0xFFFF;
    };
    return holds(kC30, _mm_setr_epi16(2, 4, 6, 8, 10, 12, 14, 16)) && holds(kC40, _mm_set1_epi16(1)) &&
           holds(kC60, _mm_setr_epi16(1, 0, 0, 0, 1, 0, 0, 0)) && holds(kC70, _mm_setr_epi16(0, 1, 0, 0, 0, 1, 0, 0)) &&
           holds(kC80, _mm_setr_epi16(0, 0, 1, 0, 0, 0, 1, 0)) && holds(kC90, _mm_setr_epi16(0, 0, 0, 1, 0, 0, 0, 1)) &&
           m_.read16(kC50) == 0 && m_.read16(kC50 + 4) == 2 && m_.read16(kC50 + 8) == 8;
}

// With the constants of the console's own microcode data, output n sits at the 16.16 position
// f + 2pn, its four samples at in - 8 + 2 x (position >> 16) and its coefficients in table entry
// (position >> 10) & 63; no step saturates. This computes the same outputs directly, eight at a time,
// from copies of the window and the table in element order. The general form reads DMEM as it goes,
// so the copies stand for it only while the window reaches neither the scratch vectors at 0xFB0-0xFCF
// that it rewrites nor the outputs.
bool Frame::resample_direct(uint32_t in, uint32_t out, uint16_t fraction, uint16_t pitch) {
    Dmem m = m_;  // a copy the compiler can keep in a register across the stores
    if (!direct_resampler_enabled || !standard_resampler_constants()) return false;
    const uint32_t step = 2u * pitch;
    auto position = [&](uint32_t n) { return fraction + step * n; };
    const uint32_t first = (in - 8) & 0xFFF;
    const uint32_t span = 2 * (position(191) >> 16) + 8;
    auto meets = [&](uint32_t at, uint32_t bytes) {
        return ((at - first) & 0xFFF) < span || ((first - at) & 0xFFF) < bytes;
    };
    if (meets(0xFB0, 0x20) || meets(out, 16 * kBlocks)) return false;

    // At most 2 x 0xFFFF x 191 + 0xFFFF >> 16 = 382, plus the four samples of the window.
    alignas(16) int16_t window[392];
    alignas(16) int16_t table[256];
    m.read_elements(first, window, span / 2);
    m.read_elements(0xB0, table, 256);
    // Four samples or coefficients of two outputs: the first in the low half, the second in the high.
    auto two_fours = [](const int16_t* one, const int16_t* other) {
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(one));
        return _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(low), reinterpret_cast<const __m64*>(other)));
    };
    // The positions of a block's eight outputs, a vector at a time; their window and table indexes go
    // through memory to address the loads.
    __m128i positions_low = _mm_setr_epi32(static_cast<int32_t>(position(0)), static_cast<int32_t>(position(1)),
                                           static_cast<int32_t>(position(2)), static_cast<int32_t>(position(3)));
    __m128i positions_high = _mm_add_epi32(positions_low, _mm_set1_epi32(static_cast<int32_t>(4 * step)));
    const __m128i block_step = _mm_set1_epi32(static_cast<int32_t>(8 * step));
    for (uint32_t b = 0; b < kBlocks; ++b) {
        // Positions stay below 2^25, so the indexes fit signed halfwords.
        alignas(16) uint16_t samples_at[8], weights_at[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(samples_at),
                        _mm_packs_epi32(_mm_srli_epi32(positions_low, 16), _mm_srli_epi32(positions_high, 16)));
        const __m128i entries = _mm_packs_epi32(_mm_srli_epi32(positions_low, 10), _mm_srli_epi32(positions_high, 10));
        _mm_store_si128(reinterpret_cast<__m128i*>(weights_at),
                        _mm_slli_epi16(_mm_and_si128(entries, _mm_set1_epi16(63)), 2));
        positions_low = _mm_add_epi32(positions_low, block_step);
        positions_high = _mm_add_epi32(positions_high, block_step);
        // Products of outputs k and k + 4 share a register, with k = 1, 0, 3, 2, so that the transpose
        // below puts the eight outputs in DMEM's element order, ready to store.
        __m128i e[4];
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t k = j ^ 1;
            const __m128i samples = two_fours(window + samples_at[k], window + samples_at[k + 4]);
            const __m128i weights = two_fours(table + weights_at[k], table + weights_at[k + 4]);
            e[j] = vmulf(samples, weights);
        }
        const __m128i t01 = _mm_unpacklo_epi16(e[0], e[1]), t45 = _mm_unpackhi_epi16(e[0], e[1]);
        const __m128i t23 = _mm_unpacklo_epi16(e[2], e[3]), t67 = _mm_unpackhi_epi16(e[2], e[3]);
        const __m128i low_taps = _mm_unpacklo_epi32(t01, t23), high_taps = _mm_unpackhi_epi32(t01, t23);
        const __m128i low_taps_later = _mm_unpacklo_epi32(t45, t67);
        const __m128i high_taps_later = _mm_unpackhi_epi32(t45, t67);
        // Tap n of the eight outputs; pairs first, then the two pair sums, each with saturation.
        const __m128i tap0 = _mm_unpacklo_epi64(low_taps, low_taps_later);
        const __m128i tap1 = _mm_unpackhi_epi64(low_taps, low_taps_later);
        const __m128i tap2 = _mm_unpacklo_epi64(high_taps, high_taps_later);
        const __m128i tap3 = _mm_unpackhi_epi64(high_taps, high_taps_later);
        m.store_raw(out + 16 * b, _mm_adds_epi16(_mm_adds_epi16(tap0, tap1), _mm_adds_epi16(tap2, tap3)));
    }
    // The scratch vectors as the general form leaves them: window and coefficient addresses of the
    // eight outputs after the last one.
    Vec addresses, coefficients;
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t p = position(184 + k);
        addresses.e[k] = static_cast<int16_t>(in - 8 + 2 * (p >> 16));
        coefficients.e[k] = static_cast<int16_t>(0xB0 + 8 * ((p >> 10) & 63));
    }
    m_.store(0xFB0, addresses);
    m_.store(0xFC0, coefficients);
    resample_next_address_ = static_cast<uint16_t>(addresses.e[0]);
    resample_next_fraction_ = static_cast<uint16_t>(position(184));
    return true;
}

// ---- Envelope mixer ---------------------------------------------------------------------------------

void Frame::env_mixer_init() {
    const bool init = (w0() >> 16) & 1;
    if (!init) {
        r_[31] = kEnvMixerLoaded;
        dma_read(kStateScratch, w1() & 0xFFFFFF, 79);
        env_mixer_loaded();
        return;
    }
    const Vec v = m_.load(kVolumeParams);
    const auto start_left = static_cast<int16_t>(m_.read16(kLeftStart));
    const auto start_right = static_cast<int16_t>(w0());
    const Vec c40 = m_.load(kC40), ca0 = m_.load(kCA0);
    Acc acc;
    auto ramp = [&](int16_t rate_int, int16_t rate_frac, int16_t start, Vec& integer, Vec& fraction) {
        acc.vmudl(broadcast(rate_frac), ca0);
        acc.vmadn(ca0, broadcast(rate_int));
        integer = acc.vmadh(c40, broadcast(start));
        fraction = acc.vmadn(Vec{}, Vec{});
    };
    Vec li, lf, ri, rf;
    ramp(v.e[1], v.e[2], start_left, li, lf);
    ramp(v.e[4], v.e[5], start_right, ri, rf);
    env_mixer(li, lf, ri, rf, v, false);
}

void Frame::env_mixer_loaded() {
    Vec li = m_.load(kStateScratch), lf = m_.load(kStateScratch + 16);
    Vec ri = m_.load(kStateScratch + 32), rf = m_.load(kStateScratch + 48);
    const Vec v = m_.load(kVolumeParams);
    env_mixer(li, lf, ri, rf, v, true);
}

void Frame::env_mixer(const Vec& li, const Vec& lf, const Vec& ri, const Vec& rf, const Vec& v,
                      bool advance_first_block) {
    Dmem m = m_;  // a copy the compiler can keep in a register across the stores
    const __m128i k5 = _mm_set1_epi16(static_cast<int16_t>(m.read16(kC50 + 10)));
    // Every rate, target and gain is the same in all lanes, so the ramps are kept in DMEM's element order,
    // the order of the buffers, and put back at the end.
    __m128i left = swap_halfwords(to_m128(li)), left_fraction = flip_top_bits(swap_halfwords(to_m128(lf)));
    __m128i right = swap_halfwords(to_m128(ri)), right_fraction = flip_top_bits(swap_halfwords(to_m128(rf)));
    const __m128i left_target = _mm_set1_epi16(v.e[0]), left_int = _mm_set1_epi16(v.e[1]);
    const __m128i left_frac = _mm_set1_epi16(v.e[2]), right_target = _mm_set1_epi16(v.e[3]);
    const __m128i right_int = _mm_set1_epi16(v.e[4]), right_frac = _mm_set1_epi16(v.e[5]);
    const __m128i dry = _mm_set1_epi16(v.e[6]), wet = _mm_set1_epi16(v.e[7]);
    const bool left_rises = v.e[1] >= 0, right_rises = v.e[4] >= 0;
    const uint32_t buffers[4] = {kDryLeft, kWetLeft, kDryRight, kWetRight};
    auto mix_block = [&](int b, const __m128i(&gains)[4]) {
        const KInputPairs k_in = pair_k_with_input(k5, m.load_raw(kMain + 16 * b));
        for (int o = 0; o < 4; ++o) {
            // A VMULF result is never -32768, so the fast form applies.
            const uint32_t at = buffers[o] + 16 * b;
            m.store_raw(at, rescale_and_add_fast(m.load_raw(at), k_in, gains[o]));
        }
    };
    int b = 0;
    bool at_targets = false;
    for (; b < kBlocks && !at_targets; ++b) {
        if (b > 0 || advance_first_block) {
            if (left_rises)
                advance_flipped<true>(left_fraction, left, left_frac, left_int);
            else
                advance_flipped<false>(left_fraction, left, left_frac, left_int);
            if (right_rises)
                advance_flipped<true>(right_fraction, right, right_frac, right_int);
            else
                advance_flipped<false>(right_fraction, right, right_frac, right_int);
        }
        left = left_rises ? _mm_min_epi16(left, left_target) : _mm_max_epi16(left, left_target);
        right = right_rises ? _mm_min_epi16(right, right_target) : _mm_max_epi16(right, right_target);
        const __m128i gains[4] = {vmulf(left, dry), vmulf(left, wet), vmulf(right, dry), vmulf(right, wet)};
        mix_block(b, gains);
        at_targets = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(left, left_target),
                                                     _mm_cmpeq_epi16(right, right_target))) == 0xFFFF;
    }
    if (b < kBlocks) {
        // Both volumes sit at their targets in every lane. A rate that moves towards the target from
        // there leaves it at the target, so the gains stay as they are; only the fractions move on.
        const __m128i gains[4] = {vmulf(left, dry), vmulf(left, wet), vmulf(right, dry), vmulf(right, wet)};
        for (; b < kBlocks; ++b) {
            left_fraction = _mm_add_epi16(left_fraction, left_frac);
            right_fraction = _mm_add_epi16(right_fraction, right_frac);
            mix_block(b, gains);
        }
    }
    m.store_raw(kStateScratch, left);
    m.store_raw(kStateScratch + 16, flip_top_bits(left_fraction));
    m.store_raw(kStateScratch + 32, right);
    m.store_raw(kStateScratch + 48, flip_top_bits(right_fraction));
    m.store(kVolumeParams, v);
    r_[31] = kEnvMixerDone;
    dma_write(kStateScratch, w1() & 0xFFFFFF, 79);
}

}  // namespace

int n_aspMain(uint8_t* rdram, uint32_t /*ucode_address*/) {
    Frame frame(rdram, kiln::dmem());
    const int result = frame.run();
    last_registers_storage = frame.registers();
    return result;
}

const std::array<uint32_t, 32>& aspmain_testing::last_registers() { return last_registers_storage; }
void aspmain_testing::set_direct_resampler(bool enabled) { direct_resampler_enabled = enabled; }

}  // namespace rsp
