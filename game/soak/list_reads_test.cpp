// The renderer's stand-in over small hand-made lists: what it follows, what it records of what the
// lists name, and what it finds.
#include "soak/list_reads.hpp"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/rdram.hpp"

namespace game::soak::list_reads {
namespace {

using Commands = std::vector<std::pair<uint32_t, uint32_t>>;

// Lays the commands end to end, 8 bytes each, so command n of a list has its first word at `at + 8
// * n` and its second 4 bytes on. The tests below patch single words by these offsets.
void plant(uint8_t* rdram, uint32_t at, const Commands& commands) {
    for (const auto& [w0, w1] : commands) {
        kiln::write32(rdram, at, w0);
        kiln::write32(rdram, at + 4, w1);
        at += 8;
    }
}

// The lists and the data they name stand 0x10000 bytes apart, so no planted list runs into the
// next block.
constexpr uint32_t kTop = 0x80400000, kModel = 0x80410000, kBranched = 0x80420000, kVertices = 0x80430000;
constexpr uint32_t kMatrix = 0x80440000, kTexture = 0x80450000, kSegment = 0x80400000;

// A top-level list that sets segment 2, calls a model through it, and ends; the model loads a matrix,
// vertices and a texture, and branches to a list that ends.
void plant_frame(uint8_t* rdram) {
    // The model's address goes through segment 2: 0x02010000 is offset 0x10000 from the base
    // 0x00400000, which gives 0x00410000. Masking with 0x1FFFFFFF turns a KSEG0 address into the
    // physical one that commands carry.
    plant(rdram, kTop,
          {{0xDB060008, kSegment & 0x1FFFFFFF}, {0xDE000000, 0x02000000 | (kModel - kSegment)}, {0xDF000000, 0}});
    // The last command branches instead of calling, so this list needs no end of its own: the end
    // of the branched list returns straight to the top-level list.
    plant(rdram, kModel,
          {{0xDA380003, kMatrix & 0x1FFFFFFF},
           {0x01004008, kVertices & 0x1FFFFFFF},  // 4 vertices
           {0xFD100000, kTexture & 0x1FFFFFFF},   // 16-bit texels
           {0xF3000000, 0x00007000},              // 8 texels: 16 bytes
           {0xDE010000, kBranched & 0x1FFFFFFF}});
    plant(rdram, kBranched, {{0xE7000000, 0}, {0xDF000000, 0}});
}

TEST(ListReads, TheFramesOwnImagesPass) {
    for (const uint32_t image : {kFramebufferBase, kFramebufferBase + kFramebufferBytes,
                                 kFramebufferBase + 2 * kFramebufferBytes, kDepthBuffer}) {
        kiln::testing::TestRdram rdram;
        plant_frame(rdram);
        // These two commands replace the whole branched list, its end included, so a new end has
        // to follow at offset 16.
        plant(rdram, kBranched, {{0xFF10013F, image & 0x1FFFFFFF}, {0xFE000000, kDepthBuffer & 0x1FFFFFFF}});
        plant(rdram, kBranched + 16, {{0xDF000000, 0}});
        EXPECT_EQ(Reader(rdram).read(kTop).fault, "") << std::hex << image;
    }
}

TEST(ListReads, TheReaderFollowsCallsThroughSegmentsAndBranchesAndRecordsWhatTheyName) {
    kiln::testing::TestRdram rdram;
    plant_frame(rdram);
    const TaskRead read = Reader(rdram).read(kTop);
    EXPECT_EQ(read.fault, "");
    // Top-level list, model and branched list, in that order: the 3 counts the top-level end,
    // which is reached only if the reader returns from the call.
    EXPECT_EQ(read.commands, 3u + 5u + 2u);
    std::vector<std::pair<Span::Kind, uint32_t>> named;
    for (const Span& s : read.spans)
        if (s.kind != Span::List) named.emplace_back(s.kind, static_cast<uint32_t>(4 * s.words.size()));
    // Sizes are in bytes, four for each recorded word, and the order is the one in which the model
    // names its data.
    EXPECT_EQ(named, (std::vector<std::pair<Span::Kind, uint32_t>>{
                         {Span::Matrix, 64}, {Span::Vertices, 4 * 16}, {Span::Texture, 16}}));
}

TEST(ListReads, EachKindOfFaultIsNamed) {
    struct Row {
        const char* name;
        void (*damage)(uint8_t*);
        const char* found;  // the start of what the reader or the change check finds
    };
    // Offsets into the planted lists: `kBranched + 8` is the first word of the end command,
    // `kModel + 12` the vertices' address, and `kModel + 36` the branch target, the second word of
    // the fifth command (4 * 8 + 4).
    const Row rows[] = {
        {"sound", [](uint8_t*) {}, ""},
        {"a list without its end, running over zeros", [](uint8_t* r) { kiln::write32(r, kBranched + 8, 0); },
         "a list ran 200000 commands without an end"},
        {"a call of address 0", [](uint8_t* r) { kiln::write32(r, kModel + 36, 0); },
         "a list ran 200000 commands without an end"},
        {"another microcode loaded", [](uint8_t* r) { kiln::write32(r, kBranched, 0xDD000000); },
         "a list loads other microcode"},
        {"vertices past memory's end", [](uint8_t* r) { kiln::write32(r, kModel + 12, 0x00D40000); },
         "vertices read at 00D40000, off memory"},
        // Pixels run as commands: a word of 0xFF.. points the colour image into the game's data.
        {"a colour image in the game's data", [](uint8_t* r) { kiln::write32(r, kBranched, 0xFF10013F); },
         "colour image set at 00000000, none of the frame's buffers"},
        {"a depth image in the game's data",
         [](uint8_t* r) {
             // Both words are written here because the planted second word is 0; the colour image
             // row leaves it so, and its message therefore gives 00000000.
             kiln::write32(r, kBranched, 0xFE000000);
             kiln::write32(r, kBranched + 4, 0x001293E0);
         },
         "depth image set at 001293E0, none of the frame's buffers"},
    };
    for (const Row& row : rows) {
        kiln::testing::TestRdram rdram;
        plant_frame(rdram);
        // The damage must come after the planting, which would otherwise write over it.
        row.damage(rdram);
        const TaskRead read = Reader(rdram).read(kTop);
        EXPECT_EQ(read.fault.substr(0, std::string(row.found).size()), row.found) << row.name << ": " << read.fault;
    }
}

TEST(ListReads, AWordWrittenBetweenTheTwoReadsIsFoundWhereverTheListsNamedIt) {
    struct Row {
        const char* name;
        uint32_t at;
        const char* found;
    };
    // The places are chosen inside the spans, not just at their starts: the last word of the
    // 64-byte matrix (60 is 0x3C), the second 16-byte vertex, and the last word of the 16 texel
    // bytes. The finding gives the physical address of the changed word.
    const Row rows[] = {
        {"a command", kBranched, "display list at 00420000"},
        {"a matrix", kMatrix + 60, "matrix at 0044003C"},
        {"a vertex", kVertices + 16, "vertices at 00430010"},
        {"a texel", kTexture + 12, "texture at 0045000C"},
    };
    for (const Row& row : rows) {
        kiln::testing::TestRdram rdram;
        plant_frame(rdram);
        const TaskRead read = Reader(rdram).read(kTop);
        // Nothing has been written since the read, so a finding here would be a false one.
        EXPECT_EQ(first_change(rdram, read), "") << row.name;
        kiln::write32(rdram, row.at, 0x12345678);
        const std::string change = first_change(rdram, read);
        EXPECT_EQ(change.substr(0, std::string(row.found).size()), row.found) << row.name << ": " << change;
    }
}

TEST(ListReads, OnlyTheGamesFrameTasksPass) {
    OSTask frame;
    frame.set_field(OSTask::kType, OSTask::kTypeGraphics);
    frame.set_field(OSTask::kUcodeBoot, kFrameUcodeBoot);
    frame.set_field(OSTask::kUcode, kFrameUcode);
    frame.set_field(OSTask::kUcodeData, kFrameUcodeData);
    // The second of the top-level lists, so a check that took only the first would fail here.
    frame.set_field(OSTask::kDataPtr, kTopLevelLists + kTopLevelListSize);
    frame.set_field(OSTask::kDataSize, 0xA8);
    EXPECT_EQ(frame_task_fault(frame), "");
    struct Row {
        const char* name;
        uint32_t field, value;
    };
    const Row rows[] = {
        {"another microcode", OSTask::kUcode, 0x00E4DDE0},
        {"no microcode data", OSTask::kUcodeData, 0},
        {"a list that is no frame's", OSTask::kDataPtr, 0x80157F00},
        {"an empty list", OSTask::kDataSize, 0},
    };
    for (const Row& row : rows) {
        // Each row starts from a copy of the accepted task and changes one field, so that field
        // alone accounts for the fault.
        OSTask task = frame;
        task.set_field(row.field, row.value);
        EXPECT_NE(frame_task_fault(task), "") << row.name;
    }
}

}  // namespace
}  // namespace game::soak::list_reads
