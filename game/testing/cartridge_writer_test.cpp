// The cartridge writer's allocator of read-only records: every record lies wholly in one of its two
// rooms, also once the segments have filled the first exactly to its end.
#include "testing/cartridge_writer.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "testing/cartridge.hpp"

namespace game {
namespace {

using namespace testing::cartridge;

// The writer as the image has it, every segment planted: the records taken after them, of any size,
// lie in a room.
TEST(CartridgeWriter, TheRecordsTakenAfterEverySegmentLieWhollyInARoom) {
    testing::CartridgeWriter w;
    for (const uint32_t words : {1u, 4u, 16u, 64u}) {
        SCOPED_TRACE(words);
        const uint32_t at = w.constant(std::vector<uint32_t>(words, 0x12345678));
        const uint32_t end = at + 4 * words;
        const bool in_first = at >= kConstantsStart && end <= kConstantsEnd;
        const bool in_second = at >= kMoreConstantsStart && end <= kMoreConstantsEnd;
        EXPECT_TRUE(in_first || in_second) << std::hex << at;
    }
}

}  // namespace
}  // namespace game
