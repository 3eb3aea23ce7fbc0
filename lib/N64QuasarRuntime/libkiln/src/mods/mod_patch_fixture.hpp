// Test fixture: BPS patches made by hand, small enough to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiln::mods::testing {

// A BPS patch that keeps the first `keep` bytes of the source and writes `text` after them.
inline std::string bps_patch(size_t source_size, size_t keep, const std::string& text) {
    std::string out = "BPS1";
    const auto number = [&](uint64_t n) {
        while (true) {
            const uint8_t x = n & 0x7F;
            n >>= 7;
            if (n == 0) {
                out.push_back(static_cast<char>(0x80 | x));
                break;
            }
            out.push_back(static_cast<char>(x));
            --n;
        }
    };
    number(source_size);
    number(keep + text.size());
    number(0);
    number(((keep - 1) << 2) | 0);         // read from the source
    number(((text.size() - 1) << 2) | 1);  // read from the patch
    out += text;
    out.append(12, '\0');  // the checksums, which the applier does not compare
    return out;
}

}  // namespace kiln::mods::testing
