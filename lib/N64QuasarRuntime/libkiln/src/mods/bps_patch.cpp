#include "kiln/mods/bps_patch.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "kiln/rom_store.hpp"

namespace kiln::mods {
namespace {

constexpr size_t kChecksumBytes = 12;

// The patch being read; every read stays inside `bytes`.
struct PatchReader {
    std::span<const uint8_t> bytes;
    size_t position = 0;

    // BPS numbers add the weight of every continued byte, so each length has one spelling. A number
    // that needs more than 64 bits cannot describe anything the applier could hold.
    std::optional<uint64_t> read_number() {
        uint64_t value = 0;
        uint64_t weight = 1;
        while (position < bytes.size()) {
            const uint8_t byte = bytes[position++];
            uint64_t part = 0;
            if (__builtin_mul_overflow(uint64_t{byte & 0x7Fu}, weight, &part) ||
                __builtin_add_overflow(value, part, &value)) {
                return std::nullopt;
            }
            if (byte & 0x80) return value;
            if (weight > (UINT64_MAX >> 7)) return std::nullopt;
            weight <<= 7;
            if (__builtin_add_overflow(value, weight, &value)) return std::nullopt;
        }
        return std::nullopt;
    }

    // Moves `cursor` by a signed offset; false when the offset is unreadable or the cursor would
    // leave the range a signed 64-bit value can hold.
    bool move_cursor(int64_t& cursor) {
        const auto offset = read_number();
        if (!offset) return false;
        const int64_t magnitude = static_cast<int64_t>(*offset >> 1);
        const int64_t delta = (*offset & 1) ? -magnitude : magnitude;
        return !__builtin_add_overflow(cursor, delta, &cursor);
    }
};

}  // namespace

BpsPatchResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                               std::vector<uint8_t>& result) {
    constexpr uint8_t kMagic[4] = {'B', 'P', 'S', '1'};
    if (patch.size() < sizeof(kMagic) || std::memcmp(patch.data(), kMagic, sizeof(kMagic)) != 0) {
        return BpsPatchResult::Invalid;
    }
    PatchReader reader{patch, sizeof(kMagic)};
    const auto source_size = reader.read_number();
    if (!source_size) return BpsPatchResult::Invalid;
    const auto target_size = reader.read_number();
    if (!target_size) return BpsPatchResult::Invalid;
    const auto metadata_size = reader.read_number();
    if (!metadata_size || *metadata_size >= patch.size() - reader.position) return BpsPatchResult::Invalid;
    reader.position += *metadata_size;
    if (*source_size != source.size()) return BpsPatchResult::SourceSizeMismatch;
    if (patch.size() - reader.position < kChecksumBytes) return BpsPatchResult::Invalid;
    const size_t actions_end = patch.size() - kChecksumBytes;

    std::vector<uint8_t> output;
    // The declared size is only a capacity hint; no ROM is larger than the cartridge window, and a
    // patch that claims more must not make the program reserve it.
    output.reserve(std::min<uint64_t>(*target_size, kMaxRomSize));
    int64_t source_cursor = 0;
    int64_t target_cursor = 0;
    while (reader.position < actions_end) {
        const auto action = reader.read_number();
        if (!action) return BpsPatchResult::Invalid;
        const uint64_t length = (*action >> 2) + 1;
        // Checked before any byte is appended, so a patch asking for terabytes fails at once.
        if (length > kMaxRomSize - output.size()) return BpsPatchResult::Invalid;
        const size_t count = static_cast<size_t>(length);
        switch (*action & 3) {
            case 0: {  // source read: the source bytes at the output's own position
                const size_t at = output.size();
                if (count > source.size() || at > source.size() - count) return BpsPatchResult::Invalid;
                output.insert(output.end(), source.begin() + at, source.begin() + at + count);
                break;
            }
            case 1: {  // target read: literal bytes that follow in the patch
                if (count > patch.size() - reader.position) return BpsPatchResult::Invalid;
                const auto from = patch.begin() + static_cast<std::ptrdiff_t>(reader.position);
                output.insert(output.end(), from, from + static_cast<std::ptrdiff_t>(count));
                reader.position += count;
                break;
            }
            case 2: {  // source copy
                if (!reader.move_cursor(source_cursor)) return BpsPatchResult::Invalid;
                if (source_cursor < 0 || static_cast<uint64_t>(source_cursor) >= source.size() ||
                    count > source.size() - static_cast<size_t>(source_cursor)) {
                    return BpsPatchResult::Invalid;
                }
                const auto from = source.begin() + source_cursor;
                output.insert(output.end(), from, from + static_cast<std::ptrdiff_t>(count));
                source_cursor += static_cast<int64_t>(count);
                break;
            }
            case 3: {  // target copy: may overlap the bytes it appends, repeating them as a pattern
                if (!reader.move_cursor(target_cursor)) return BpsPatchResult::Invalid;
                if (target_cursor < 0 || static_cast<uint64_t>(target_cursor) >= output.size()) {
                    return BpsPatchResult::Invalid;
                }
                size_t write = output.size();
                const size_t read = static_cast<size_t>(target_cursor);
                output.resize(write + count);
                size_t remaining = count;
                while (remaining > 0) {
                    // Everything from `read` up to `write` is final and a whole number of the pattern's
                    // periods, so each run copies all of it and the next run is twice as long: a fill
                    // of a quarter gigabyte from a one-byte pattern takes 28 copies, not one per byte.
                    const size_t run = std::min(remaining, write - read);
                    std::memcpy(output.data() + write, output.data() + read, run);
                    write += run;
                    remaining -= run;
                }
                target_cursor += static_cast<int64_t>(count);
                break;
            }
        }
    }
    if (reader.position != actions_end) return BpsPatchResult::Invalid;
    result = std::move(output);
    return BpsPatchResult::Ok;
}

}  // namespace kiln::mods
