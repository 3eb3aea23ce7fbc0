// Feeds arbitrary bytes as code, with arbitrary function starts, to the Windows unwind table builder:
// it reads instructions up to the end of each function, so no byte pattern may make it read past it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "live_unwind_win64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte counts the starts, one byte each (offsets into the code); the code follows.
    const size_t count = std::min<size_t>(data[0], size - 1);
    std::vector<size_t> starts(data + 1, data + 1 + count);
    const size_t code_size = size - 1 - count;
    // A copy of exactly the code's size, so that the sanitizer sees any read past it.
    auto code = std::make_unique<uint8_t[]>(code_size);
    std::copy(data + 1 + count, data + size, code.get());
    const auto table = N64Kiln::win64_unwind::build_function_table(code.get(), code_size, starts);
    if (!table) return 0;
    for (size_t i = 0; i < table->functions.size(); ++i) {
        const auto& function = table->functions[i];
        if (function.begin >= function.end || function.end > code_size) std::abort();
        if (i > 0 && table->functions[i - 1].end != function.begin) std::abort();
        if (function.unwind_info < table->unwind_info_offset ||
            function.unwind_info + 4 > table->unwind_info_offset + table->unwind_info.size()) {
            std::abort();
        }
    }
    return 0;
}
