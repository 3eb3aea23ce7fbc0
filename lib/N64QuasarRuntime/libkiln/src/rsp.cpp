#include "kiln/rsp.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quasar/callbacks.hpp"

namespace kiln {
namespace {

std::atomic<decltype(RspCallbacks::get_rsp_microcode)> get_rsp_microcode{nullptr};

alignas(8) uint8_t dmem_storage[kDmemSize];
std::array<uint16_t, 512> reciprocal_table{};
std::array<uint16_t, 512> inverse_sqrt_table{};

}  // namespace

void set_rsp_callbacks(const RspCallbacks& callbacks) {
    get_rsp_microcode.store(callbacks.get_rsp_microcode, std::memory_order_release);
}

uint8_t* dmem() { return dmem_storage; }

void rsp_init() {
    // Values in 1.16 fixed point, saturated at 0xFFFF where the exact value would be 1.0.
    // Reciprocal: index i stands for the mantissa 1 + i/512.
    for (uint32_t i = 0; i < 512; ++i) {
        const uint32_t value = (1u << 25) / (512 + i);
        reciprocal_table[i] = static_cast<uint16_t>(value > 0xFFFF ? 0xFFFF : value);
    }
    // Inverse square root: index i stands for (1 + (i % 256)/256) * 2^(i / 256), which covers both
    // exponent parities.
    for (uint32_t i = 0; i < 512; ++i) {
        const uint64_t n = static_cast<uint64_t>(256 + (i & 255)) << (i >> 8);  // 256 * input
        // Largest b with b^2 * n <= 2^40, i.e. b = floor(2^16 / sqrt(n / 256)).
        auto b = static_cast<uint64_t>(std::sqrt(static_cast<double>(uint64_t{1} << 40) / static_cast<double>(n)));
        while (b * b * n > (uint64_t{1} << 40)) --b;
        while ((b + 1) * (b + 1) * n <= (uint64_t{1} << 40)) ++b;
        inverse_sqrt_table[i] = static_cast<uint16_t>(b > 0xFFFF ? 0xFFFF : b);
    }
}

const std::array<uint16_t, 512>& rsp_reciprocal_table() { return reciprocal_table; }
const std::array<uint16_t, 512>& rsp_inverse_sqrt_table() { return inverse_sqrt_table; }

bool run_rsp_task(uint8_t* rdram, const OSTask& task) {
    // A host without a lookup simply has no microcode for any task.
    const auto lookup = get_rsp_microcode.load(std::memory_order_acquire);
    RspUcodeFunction* ucode = lookup ? lookup(task) : nullptr;
    if (!ucode) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task.type());
        return false;
    }

    task.store_bytes(dmem_storage + kDmemTaskOffset);

    // Byte i of the RSP's view comes from RDRAM byte (source + i) and lands at DMEM index i ^ 3. The
    // source is 8-aligned, so (source + i) ^ 3 == source + (i ^ 3) and the bytes keep their places
    // within each word: a straight copy of the words.
    const uint32_t source = task.ucode_data() & 0xFFFFF8u;
    std::memcpy(dmem_storage, rdram + source, kDmemUcodeDataSize);

    const int exit_reason = ucode(rdram, task.ucode());
    if (exit_reason == 1) return true;
    std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task.type(), exit_reason);
    return false;
}

}  // namespace kiln
