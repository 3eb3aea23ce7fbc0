/*
 * Builds DXBC containers in memory, damages some of them, and checks what the DxbcModule
 * constructor makes of the bytes. Failing input mostly goes through build_error(), which turns the
 * thrown DxtrError into its message, so the expected text also tells which reader step gave up. A
 * malformed blob starts from a container that builds or from a chunk with one thing changed, which
 * leaves a single cause for the failure. The other tests read a built module through its
 * accessors: which slot a tag fills, what is kept and how long it lives.
 */
#include "dxbc/module.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/dxtr_error.hpp"
#include "dxbc/testing/assembler.hpp"

namespace {

using namespace dxbc_testing;

// The message of the DxtrError that building a module from `bytes` throws; "" when it builds.
std::string build_error(const std::vector<uint8_t>& bytes) {
    // Other exception types are not caught: a std::out_of_range from a signature's checks passes
    // through and fails the calling test, so it cannot be mistaken for a blob that builds.
    try {
        DxbcReader reader(bytes.data(), bytes.size());
        DxbcModule module(reader);
    } catch (const dxtr::DxtrError& e) {
        return e.message();
    }
    return "";
}

// `size` must not exceed bytes.size(), since the end iterator is computed without a check.
std::vector<uint8_t> prefix(const std::vector<uint8_t>& bytes, size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// The code chunk is the only and therefore the last one, so its data reach the blob's end; the
// offset and size cases below count on that.
std::vector<uint8_t> one_code_chunk() {
    return Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, {0x0100003E})).build();
}

// The prefixes are cut from a container that builds, so the missing bytes are the sole reason for
// a failure. At 35 bytes the count of 1 has been read, but only three of the entry's four bytes
// are there.
TEST(DxbcModule, ShortContainersFailInTheStepThatRunsOut) {
    const std::vector<uint8_t> full = one_code_chunk();
    const std::string readEof = "DxbcReader::read: Unexpected end of file";
    const std::string skipEof = "DxbcReader::skip: Unexpected end of file";
    // 0-3 bytes cannot hold the fourcc; 4-27 hold it but not the skipped checksum, field and size;
    // 28-31 run out in the chunk count.
    for (size_t size = 0; size < 32; ++size) {
        const std::string expected = size < 4 ? readEof : size < 28 ? skipEof : readEof;
        EXPECT_EQ(build_error(prefix(full, size)), expected) << size << " bytes";
    }
    // One offset entry needs bytes 32-35.
    EXPECT_EQ(build_error(prefix(full, 35)), readEof);
}

TEST(DxbcModule, MalformedContainersFailWithTheirMessages) {
    const std::vector<uint8_t> good = one_code_chunk();
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"fourcc in the wrong case",
         [&] {
             // `good` is copied because all cases share it; changing it in place would leak one
             // case's damage into the next.
             auto b = good;
             b[0] = 'd';
             return b;
         },
         "DxbcHeader::DxbcHeader: Invalid fourcc, expected 'DXBC'"},
        {"chunk table longer than the blob",
         [&] {
             // Bytes 28-31 hold the chunk count. A count of 1000 would need 4000 bytes of offsets,
             // so the header reserves nothing and reads entries until the blob runs out.
             auto b = good;
             put_u32(b, 28, 1000);
             return b;
         },
         "DxbcReader::read: Unexpected end of file"},
        {"chunk offset past the end",
         [&] {
             // An offset may equal the blob size but not exceed it, so size + 1 is the smallest
             // value that clone() itself refuses.
             auto b = good;
             put_u32(b, chunk_offset_entry(0), static_cast<uint32_t>(b.size() + 1));
             return b;
         },
         "DxbcReader::clone: Invalid offset"},
        {"chunk offset equal to the blob size",
         [&] {
             // Here clone() accepts the offset and returns an empty window; the failure comes one
             // step later, when the tag's four bytes are read.
             auto b = good;
             put_u32(b, chunk_offset_entry(0), static_cast<uint32_t>(b.size()));
             return b;
         },
         "DxbcReader::read: Unexpected end of file"},
        {"chunk header cut short",
         [&] {
             // Seven bytes are one short of a chunk header: the tag takes four, and the size word
             // finds three.
             auto b = good;
             put_u32(b, chunk_offset_entry(0), static_cast<uint32_t>(b.size() - 7));
             return b;
         },
         "DxbcReader::read: Unexpected end of file"},
        {"chunk size one past what follows",
         [&] {
             auto b = good;
             // The size field follows the four tag bytes, and the data start eight bytes into the
             // chunk. What follows is b.size() - offset - 8 bytes, so adding 1 gives the smallest
             // size that resize() refuses.
             const uint32_t offset = get_u32(b, chunk_offset_entry(0));
             put_u32(b, offset + 4, static_cast<uint32_t>(b.size() - offset - 8 + 1));
             return b;
         },
         "DxbcReader::resize: Invalid size"},
        {"program length beyond the chunk",
         [] { return Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, {0x0100003E}, 4)).build(); },
         "DxbcReader::read: Unexpected end of file"},
        {"program length below its two header tokens",
         [] { return Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, {0x0100003E}, 1)).build(); },
         "DxbcReader::read: Unexpected end of file"},
        {"program length of 0xFFFFFFFF tokens",
         [] {
             // The byte count is computed in 64 bits, (0xFFFFFFFF - 2) * 4 = 17179869172, and
             // compared with the chunk before any storage is sized from it.
             return Container()
                 .chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, {0x0100003E}, 0xFFFFFFFF))
                 .build();
         },
         "DxbcReader::read: Unexpected end of file"},
        {"code chunk without its length",
         [] {
             // Four bytes cover the skipped version and the program type, so reading the length
             // word finds nothing left.
             return Container().chunk("SHDR", {0x50, 0, 5, 0}).build();
         },
         "DxbcReader::read: Unexpected end of file"},
        {"signature element past the chunk",
         [] {
             // An ISGN element takes six words, 24 bytes. With 20 bytes after the 8-byte signature
             // header, five words are read and the sixth, the masks, fails.
             auto data = signature_chunk("ISGN", {{"POSITION"}});
             data.resize(8 + 20);
             return Container().chunk("ISGN", data).build();
         },
         "DxbcReader::read: Unexpected end of file"},
        {"semantic name offset past the chunk",
         [] {
             // The element starts at byte 8 of the chunk data, and without a stream field its
             // first word is the name offset.
             auto data = signature_chunk("OSGN", {{"SV_Target"}});
             put_u32(data, 8, static_cast<uint32_t>(data.size() + 1));
             return Container().chunk("OSGN", data).build();
         },
         "DxbcReader::clone: Invalid offset"},
        {"semantic name without its NUL inside the chunk",
         [] {
             // The last byte of the data is the name's NUL. The search for it is bounded by the
             // chunk's window, so it does not run on into whatever follows.
             auto data = signature_chunk("ISGN", {{"TEXCOORD"}});
             data.pop_back();
             return Container().chunk("ISGN", data).build();
         },
         "DxbcReader::readString: Unexpected end of file"},
        {"signature count beyond the chunk",
         [] {
             // Byte 0 holds the element count. It is far more than the chunk can hold, so nothing
             // is reserved and elements are read until the data end.
             auto data = signature_chunk("ISGN", {{"A"}});
             put_u32(data, 0, 0x7FFFFFFF);
             return Container().chunk("ISGN", data).build();
         },
         "DxbcReader::read: Unexpected end of file"},
    };
    for (const Case& c : cases) EXPECT_EQ(build_error(c.make()), c.message) << c.name;
}

// With a count of 0 the loop over the offsets never runs, so the slots stay null. The declared
// registers are filled by compile(), which is not called.
TEST(DxbcModule, AnEmptyChunkTableBuildsAnEmptyModule) {
    const std::vector<uint8_t> bytes = Container().build();
    DxbcReader reader(bytes.data(), bytes.size());
    DxbcModule module(reader);
    EXPECT_TRUE(module.header().chunkOffsets().empty());
    EXPECT_EQ(module.codeChunk(), nullptr);
    EXPECT_EQ(module.inputSignature(), nullptr);
    EXPECT_EQ(module.outputSignature(), nullptr);
    EXPECT_EQ(module.patchConstantSignature(), nullptr);
    EXPECT_EQ(module.declaredRegisters(), nullptr);
}

// The RDEF chunk matches none of the tags the module keeps: its data are ignored, yet its offset
// still counts in the header, hence two offsets.
TEST(DxbcModule, KeepsTheProgramTypeAndTokensButNeitherChecksumNorSize) {
    auto bytes = Container()
                     .chunk("RDEF", {1, 2, 3})
                     .chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, {0x01000002, 0x0100003E}))
                     .build();
    bytes[4] = 0xAB;                 // checksum
    put_u32(bytes, 24, 0xFFFFFFFF);  // total size
    DxbcReader reader(bytes.data(), bytes.size());
    DxbcModule module(reader);
    ASSERT_NE(module.codeChunk(), nullptr);
    EXPECT_EQ(module.codeChunk()->programType(), DxbcProgramType::ComputeShader);
    EXPECT_EQ(std::vector<uint32_t>(module.codeChunk()->tokens().begin(), module.codeChunk()->tokens().end()),
              (std::vector<uint32_t>{0x01000002, 0x0100003E}));
    EXPECT_EQ(module.header().chunkOffsets().size(), 2u);
}

// Chunks are visited in table order and a later SHDR or SHEX replaces the earlier one. The last
// two tags differ from SHEX in case alone and must not replace it.
TEST(DxbcModule, TheLaterOfTwoCodeChunksWinsAndTagsAreCaseSensitive) {
    const auto bytes = Container()
                           .chunk("SHDR", code_chunk(DxbcProgramType::PixelShader, {1}))
                           .chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, {2, 3}))
                           .chunk("shex", code_chunk(DxbcProgramType::VertexShader, {4}))
                           .chunk("SHEx", code_chunk(DxbcProgramType::HullShader, {5}))
                           .build();
    DxbcReader reader(bytes.data(), bytes.size());
    DxbcModule module(reader);
    ASSERT_NE(module.codeChunk(), nullptr);
    EXPECT_EQ(module.codeChunk()->programType(), DxbcProgramType::ComputeShader);
    EXPECT_EQ(module.codeChunk()->tokens().size(), 2u);
}

TEST(DxbcModule, AChunkSizeReachingExactlyTheEndIsAccepted) {
    // The last chunk's data end at the blob's last byte; the builder writes exact sizes.
    const auto bytes = one_code_chunk();
    const uint32_t offset = get_u32(bytes, chunk_offset_entry(0));
    // First makes sure the blob really has this shape; otherwise the check below could pass
    // without touching the limit.
    ASSERT_EQ(offset + 8 + get_u32(bytes, offset + 4), bytes.size());
    EXPECT_EQ(build_error(bytes), "");
}

TEST(DxbcModule, SignatureTagsFillTheirSlots) {
    struct Case {
        const char* tag;
        // A pointer to the accessor lets one loop body check the tags against their different
        // slots.
        const std::shared_ptr<const DxbcSignature>& (DxbcModule::*slot)() const;
    };
    const Case cases[] = {
        {"ISGN", &DxbcModule::inputSignature},         {"ISG1", &DxbcModule::inputSignature},
        {"OSGN", &DxbcModule::outputSignature},        {"OSG1", &DxbcModule::outputSignature},
        {"OSG5", &DxbcModule::outputSignature},        {"PCSG", &DxbcModule::patchConstantSignature},
        {"PSG1", &DxbcModule::patchConstantSignature},
    };
    for (const Case& c : cases) {
        const auto bytes =
            Container().chunk(c.tag, signature_chunk(c.tag, {{"SV_Position", 0, 1, 3, 5, 0xF, 0}})).build();
        DxbcReader reader(bytes.data(), bytes.size());
        DxbcModule module(reader);
        const auto& signature = (module.*c.slot)();
        ASSERT_NE(signature, nullptr) << c.tag;
        ASSERT_EQ(signature->elements().size(), 1u) << c.tag;
        EXPECT_EQ(signature->elements()[0].semanticName, "SV_Position") << c.tag;
        EXPECT_EQ(signature->elements()[0].registerId, 5u) << c.tag;
        // Counting the non-null slots shows that the tag filled its own slot and no other one as
        // well.
        const int filled = (module.inputSignature() != nullptr) + (module.outputSignature() != nullptr) +
                           (module.patchConstantSignature() != nullptr);
        EXPECT_EQ(filled, 1) << c.tag;
    }
}

// The byte vector, the reader and the module are all gone when the token is read. The shared
// pointer keeps the chunk, and the chunk owns a copy of its tokens.
TEST(DxbcModule, ChunksOutliveTheModuleWhileReferenced) {
    std::shared_ptr<const DxbcCodeChunk> code;
    {
        auto bytes = one_code_chunk();
        DxbcReader reader(bytes.data(), bytes.size());
        DxbcModule module(reader);
        code = module.codeChunk();
    }
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->tokens()[0], 0x0100003Eu);
}

// Component type 4 is one past the last known code. It raises std::out_of_range rather than a
// DxtrError, so build_error() cannot be used here.
TEST(DxbcModule, AnInvalidComponentTypeIsOutOfRange) {
    const auto bytes = Container().chunk("ISGN", signature_chunk("ISGN", {{"A", 0, 0, 4, 0, 0xF, 0}})).build();
    DxbcReader reader(bytes.data(), bytes.size());
    EXPECT_THROW(DxbcModule module(reader), std::out_of_range);
}

}  // namespace
