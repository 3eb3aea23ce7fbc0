/*
 * Runs DxbcReader over one nine-byte array and checks values, positions and the message of each
 * failing step. Positions left by one step are the starting point of the next, so the order of the
 * lines within a test matters.
 */
#include "dxbc/reader.hpp"

#include <string>

#include <gtest/gtest.h>

#include "dxbc/dxtr_error.hpp"

namespace {

// Returns the message of the DxtrError that the call throws, or "" when it returns normally.
template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const dxtr::DxtrError& e) {
        return e.message();
    }
    return "";
}

// A little-endian word, the string "ab" with its NUL at index 6, and two bytes without a
// terminator.
const uint8_t kBytes[] = {0x78, 0x56, 0x34, 0x12, 'a', 'b', 0, 'c', 'd'};

TEST(DxbcReader, ReadsLittleEndianWordsAndStopsAtTheWindow) {
    DxbcReader reader(kBytes, sizeof kBytes);
    EXPECT_EQ(reader.readU32(), 0x12345678u);
    EXPECT_EQ(reader.pos(), 4u);
    EXPECT_EQ(reader.readString(), "ab");
    EXPECT_EQ(reader.pos(), 7u);
    // Two bytes are left. The failed read and skip must not use them up, or the skip(2) below
    // would throw.
    EXPECT_EQ(error_of([&] { reader.readU32(); }), "DxbcReader::read: Unexpected end of file");
    EXPECT_EQ(error_of([&] { reader.skip(3); }), "DxbcReader::skip: Unexpected end of file");
    reader.skip(2);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(DxbcReader, CloneCountsFromTheWindowStartAndResizeKeepsThePosition) {
    DxbcReader reader(kBytes, sizeof kBytes);
    reader.skip(4);
    DxbcReader clone = reader.clone(4);
    EXPECT_EQ(clone.pos(), 0u);
    EXPECT_EQ(clone.size(), 5u);
    EXPECT_EQ(clone.readString(), "ab");
    // An offset equal to the size gives an empty window; one more is an error.
    EXPECT_EQ(reader.clone(sizeof kBytes).size(), 0u);
    EXPECT_EQ(error_of([&] { reader.clone(sizeof kBytes + 1); }), "DxbcReader::clone: Invalid offset");

    DxbcReader resized = reader.resize(6);
    EXPECT_EQ(resized.pos(), 4u);
    EXPECT_EQ(resized.size(), 6u);
    EXPECT_EQ(error_of([&] { reader.resize(sizeof kBytes + 1); }), "DxbcReader::resize: Invalid size");
}

TEST(DxbcReader, AStringWithoutANulInsideTheWindowFails) {
    // "cd" runs to the buffer's end; a window cut before the NUL of "ab" must not look beyond it either.
    DxbcReader tail = DxbcReader(kBytes, sizeof kBytes).clone(7);
    EXPECT_EQ(error_of([&] { tail.readString(); }), "DxbcReader::readString: Unexpected end of file");
    // The window holds just 'a' and 'b', although a NUL follows in the array.
    DxbcReader cut = DxbcReader(kBytes, sizeof kBytes).clone(4).resize(2);
    EXPECT_EQ(error_of([&] { cut.readString(); }), "DxbcReader::readString: Unexpected end of file");
}

// resize() keeps position 6 in a window of 2 bytes, so remaining() must yield 0 and not a wrapped
// difference.
TEST(DxbcReader, AWindowShrunkBelowThePositionHasNothingLeft) {
    DxbcReader reader(kBytes, sizeof kBytes);
    reader.skip(6);
    DxbcReader shrunk = reader.resize(2);
    EXPECT_EQ(shrunk.remaining(), 0u);
    EXPECT_EQ(error_of([&] { shrunk.readU32(); }), "DxbcReader::read: Unexpected end of file");
    EXPECT_EQ(error_of([&] { shrunk.readString(); }), "DxbcReader::readString: Unexpected end of file");
}

}  // namespace
