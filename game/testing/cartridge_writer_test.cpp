// The cartridge writer: its allocator of read-only records, every record wholly in one of its two
// rooms, also once the segments have filled the first exactly to its end; and its refusal of a
// segment that changes what an earlier one wrote without declaring it.
#include "testing/cartridge_writer.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "function_table.hpp"
#include "kiln/rdram.hpp"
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

// Every segment of the image plants over the others without changing a byte that another one wrote,
// but where it declares so.
TEST(CartridgeWriter, TheImagesSegmentsChangeNoOthersBytesButThoseTheyDeclare) {
    EXPECT_NO_THROW(testing::CartridgeWriter());
}

using Plant = void (*)(testing::CartridgeWriter&);
constexpr uint32_t kAt = 0x80127400;  // a word of the data that no segment of the image writes
constexpr uint32_t kRomAt = 0x600000;

void word(testing::CartridgeWriter& w) { kiln::write32(w.data(), kAt, 0x11223344); }
void zero_word(testing::CartridgeWriter& w) { kiln::write32(w.data(), kAt, 0); }
void other_word(testing::CartridgeWriter& w) { kiln::write32(w.data(), kAt, 0x11993344); }
void declared_word(testing::CartridgeWriter& w) {
    w.overrides(kAt, 4, "the second segment's word stands");
    other_word(w);
}
void word_twice(testing::CartridgeWriter& w) {
    word(w);
    other_word(w);
}
void rom_word(testing::CartridgeWriter& w) { w.rom().put_u32(kRomAt, 0x11223344); }
void other_rom_word(testing::CartridgeWriter& w) { w.rom().put_u32(kRomAt, 0x11993344); }
// Declared over bytes that no segment wrote before.
void declared_nothing(testing::CartridgeWriter& w) {
    w.overrides(kAt + 16, 4, "no earlier segment wrote here");
    kiln::write32(w.data(), kAt + 16, 1);
}
// The image copies the code section's data over the ROM the game loads it from.
void code_rom_word(testing::CartridgeWriter& w) { w.rom().put_u32(kCodeRom + 0x100, 0x11223344); }
void declared_without_reason(testing::CartridgeWriter& w) {
    w.overrides(kAt, 4, "");
    other_word(w);
}

// Two segments, "first" and "second", planted in turn: a collision stops the writer with a message
// that names both segments and where they collide; what is not one plants.
TEST(CartridgeWriter, ASegmentThatChangesAnEarlierOnesBytesUndeclaredStopsTheImage) {
    struct Case {
        const char* name;
        Plant first, second;
        std::string error;  // what the message holds; empty for none
        uint32_t word;      // the data's word after both, when they plant
    };
    const Case cases[] = {
        {"a byte of a word changed", word, other_word,
         "segment cartridge_second.cpp writes over what cartridge_first.cpp wrote at 0x80127401 to 0x80127401", 0},
        // A zero written over the untouched zeros is a write too.
        {"a word of zeros written, then changed", zero_word, word,
         "cartridge_second.cpp writes over what cartridge_first.cpp wrote at 0x80127400 to 0x80127403", 0},
        {"a word changed to zeros", word, zero_word, "cartridge_first.cpp wrote at 0x80127400 to 0x80127403", 0},
        {"a word of the ROM changed", rom_word, other_rom_word,
         "cartridge_second.cpp writes over what cartridge_first.cpp wrote at ROM 0x600001 to 0x600001", 0},
        {"an override that overrides nothing", word, declared_nothing,
         "cartridge_second.cpp declares an override of 0x80127410 (4 bytes) that no earlier segment wrote "
         "otherwise: no earlier segment wrote here",
         0},
        {"an override that says not why", word, declared_without_reason, "says not why", 0},
        {"the ROM under the code section's data", code_rom_word, word,
         "holds cartridge_first.cpp's ROM at 0x1100, where it puts the code section's data", 0},
        {"the same word written again", word, word, "", 0x11223344},
        {"a declared override", word, declared_word, "", 0x11993344},
        {"a segment that changes its own word", word_twice, word_twice, "", 0x11993344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::CartridgeWriter::Segment segments[] = {{"first", c.first}, {"second", c.second}};
        try {
            testing::CartridgeWriter w(segments);
            EXPECT_EQ(c.error, "") << "no collision found";
            EXPECT_EQ(kiln::read32(w.data(), kAt), c.word);
        } catch (const std::logic_error& e) {
            EXPECT_NE(c.error, "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace game
