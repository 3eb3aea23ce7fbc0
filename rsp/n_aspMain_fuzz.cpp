// Random command lists through the audio microcode with the test world's microcode data: no input
// may crash it, touch memory outside DMEM and the RDRAM reservation, or keep it from ending.
#include <cstddef>
#include <cstdint>

#include "kiln/rdram.hpp"
#include "rsp/testing/audio_world.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static rsp::testing::AudioWorld world;
    std::vector<uint32_t> words((size + 3) / 4, 0);
    for (size_t i = 0; i < size; ++i) words[i / 4] |= uint32_t{data[i]} << (24 - 8 * (i % 4));
    // Keep the list a whole number of commands so that its length is what the input says.
    if (words.size() % 2) words.push_back(0);
    world.run(words);
    return 0;
}
