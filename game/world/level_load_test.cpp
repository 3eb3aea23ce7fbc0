#include "world/level_load.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "sound/helpers.hpp"
#include "testing/bank_builder.hpp"
#include "testing/world_builders.hpp"
#include "world/placement.hpp"

namespace game {
namespace {

using namespace game::testing;  // NOLINT: the fixtures of this test

// Output arrays for level_bank_ranges, 0x20 bytes apart, which is room for eight words before the
// starts would run into the ends.
constexpr uint32_t kStarts = 0x80310000;
constexpr uint32_t kEnds = 0x80310020;
constexpr uint32_t kScratch = kLoadScratch;

// Blob ROM offsets within their pools, and what they hold.
constexpr uint32_t kG1 = 0x100, kG2 = 0x110, kG3 = 0x120, kG4 = 0x130;
// Blobs in a pool sit 0x10 apart because the builders declare each one 16 bytes long, two
// display-list commands, so neighbours touch without overlapping.
constexpr uint32_t kM1 = 0x200, kM2 = 0x210;
constexpr uint32_t kS1 = 0x400, kS2 = 0x410;
// This and the next value are blob-relative addresses stored in a command's second word. After the
// load that word must hold the blob's RAM address plus the offset.
constexpr uint32_t kVtxOffset = 0x10;
constexpr uint32_t kTimgOffset = 0x100;

// Most significant byte first, the byte order of bank data: 0x00000120 becomes 00 00 01 20.
std::vector<uint8_t> be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}
// Pads a placement record with zeros up to `size`. The max keeps a head that is already longer
// from being cut short.
std::vector<uint8_t> rec(std::vector<uint8_t> head, uint32_t size = 16) {
    head.resize(std::max<size_t>(head.size(), size), 0);
    return head;
}
// Type in byte 0, model number in bytes 2 and 3, mode in byte 4. The Placement test overwrites the
// model at +2, so it relies on this layout.
std::vector<uint8_t> with_model(uint8_t type, uint16_t model, uint8_t mode = 0) {
    return rec({type, 0, static_cast<uint8_t>(model >> 8), static_cast<uint8_t>(model), mode});
}
// A type 0x27 record that points at another record: kind in byte 1, slot in bytes 2 and 3, and in
// bytes 4 to 7 the target's offset within section 3. The target must therefore be added to the
// bank first, so that its offset is known.
std::vector<uint8_t> group(uint8_t kind, uint16_t slot, uint32_t offset) {
    std::vector<uint8_t> r = {0x27, kind, static_cast<uint8_t>(slot >> 8), static_cast<uint8_t>(slot)};
    for (uint8_t b : be32(offset)) r.push_back(b);
    return rec(r);
}

// Model numbers of the common bank: 4 and 14 share source model 0, 21 is the shared-material model,
// vehicle types 0 and 11 want 42 and 53, and 100 is in the bank but never wanted.
constexpr uint32_t kVehicleModelBase = 42;
// Source models 0 and 1 share geometry and state but differ in material, which lets a test tell a
// shared blob from a separate one. Number 100 names the same source as 42, so its empty entry
// after a load shows that wanting goes by model number and not by source record.
BankBuilder common_bank() {
    BankBuilder b;
    b.model({{kG1, 16, kS1, 16, kM1, 16}}, -10, -10, 10, 10);
    b.model({{kG1, 16, kS1, 16, kM2, 16}}, -20, -20, 20, 20);
    b.model({{kG2, 16, kS2, 16}}, -30, -30, 30, 30);
    b.model({{kG3, 16, kS2, 16}}, -40, -40, 40, 40);
    add_model_index_table(b, {{4, 0}, {14, 0}, {21, 1}, {42, 2}, {53, 3}, {100, 2}});
    return b;
}

// The expected counts are worked out by hand from level_banks. Area 0 gets seven pieces from bank
// 0 (plain, two of type 0x01, 0x2C, 0x03, the active group, one 0x0F) and one from bank 1, eight
// in all. A new placement there must change these numbers too.
struct LevelFixture {
    BankBuilder first, second;
    std::map<std::string, uint32_t> pieces_expected{{"area0", 8}, {"area1", 1}};
};

// Two banks of level 3: bank 0 with two areas and one placement of each case under test, bank 1
// adding to area 0.
LevelFixture level_banks() {
    LevelFixture f;
    BankBuilder& b = f.first;
    b.area_count = 3;
    const uint16_t l0 = b.model({{kG4, 16, kS1, 16, kM2, 16}}, -100, -100, 100, 100, 0, 50);
    const uint16_t l1 = b.model({{kG4, 16, kS1, 16}}, -50, -50, 50, 50, 0, 100);
    // Added ahead of the list because the two group records below need its offset.
    const uint32_t plain = b.record(with_model(0x00, l0));
    const std::vector<uint32_t> area0 = {
        plain,
        b.record(with_model(0x01, l0, 0)),
        b.record(with_model(0x01, l1, 1)),  // top 100: class 0x81
        b.record(with_model(0x2C, l0)),
        b.record(with_model(0x2A, l0)),                 // a box and no piece
        b.record(rec({0x03})),                          // class 12, whose creator adds a piece
        b.record(group(0, 5, plain)),                   // slot 5 active: the plain record again
        b.record(group(1, 5, plain)),                   // kind 1 wants it inactive: nothing
        b.record(rec({0x0F, 0, 0, 0, 0, 0, 0, 0, 6})),  // created with two players (byte +8 = 6)
        b.record(rec({0x0F, 0, 0, 0, 0, 0, 0, 0, 2})),  // not created
        b.record(rec({0x06, 2, 3})),                    // start table row 2, column 3
    };
    // An instance is x, height, y, heading and record. The x step of 100 makes each placement
    // recognisable by position: the start entry is at index 10, hence x = 1000 in the start table.
    for (uint32_t i = 0; i < area0.size(); ++i) {
        b.instances.push_back({static_cast<int16_t>(100 * i), 0, 200, 0, area0[i]});
    }
    // Height 40 plus the model's top of 100 gives the 140. This must stay the last instance: area
    // 1 starts at index area0.size(), and the Placement test takes its record with back().
    b.instances.push_back({1500, 40, 1500, 0, b.record(with_model(0x01, l1, 1))});  // top 140 in area 1: 0x82
    b.areas = {{static_cast<uint16_t>(area0.size()), 0, -4000, 0, -4000, 4000, 120, 4000},
               {1, static_cast<uint16_t>(area0.size()), 0, 0, 0, 3000, 60, 3000},
               {0, 1, 500, 0, 0, 500, 80, 900}};  // no width: the whole field; no instances though one is named
    // Bank 1 names area 0 again with other bounds. The loaded area must cover both rectangles,
    // while its height comes from this bank: 300 - 10 = 290.
    BankBuilder& c = f.second;
    c.area_count = 1;
    const uint16_t l2 = c.model({{kG4, 16, kS2, 16}}, -70, -70, 70, 70, 0, 30);
    c.instances.push_back({-1000, 0, -1000, 0x4000, c.record(with_model(0x00, l2))});
    c.areas = {{1, 0, -5000, 10, -3000, 3000, 300, 4500}};
    return f;
}

// Everything a level start needs except the level's own banks, which a test adds with put_level
// before it calls level_load_init.
struct LevelWorld : WorldBase {
    FakeCartridge cart;
    ScopedHostHook hook{HostHook::InitExpansionHeap, expansion_heap_hook};

    LevelWorld() {
        cart.install(fakes);
        fake(kLevelDlPatch, "dl_build_effect");
        // Vehicle type k wants model 42 + k.
        for (uint32_t k = 0; k < 15; ++k) {
            // All seven words from 0x54 to 0x6C get the same number, so the wanted model does not
            // depend on which of them is read. Type 11 gives 42 + 11 = 53.
            for (uint32_t off = 0x54; off <= 0x6C; off += 4) {
                kiln::write32(rdram, level_models::kRecords + level_models::kRecordSize * k + off,
                              kVehicleModelBase + k);
            }
        }
        // One command of interest per blob, followed by the end command 0xDF: a vertex load to
        // rebase, a texture address to rebase, and a geometry-mode command to patch.
        cart.put(kGeometryPoolRom + kG1, display_list({{0x01020040, kVtxOffset}, {0xDF000000, 0}}));
        cart.put(kMaterialPoolRom + kM1, display_list({{0xFD100000, kTimgOffset}, {0xDF000000, 0}}));
        cart.put(kStatePoolRom + kS1, display_list({{0xD9000000, 0}, {0xDF000000, 0}}));
        cart.put(kCommonBankRom, common_bank().compressed());
        // The level number selects the cartridge offsets that put_level fills, and the player
        // count decides which of the two 0x0F placements is created. Changing either changes what
        // the tests find.
        kiln::write32(rdram, kLevelIndex, 3);
        kiln::write32(rdram, kGameModeSetting, 10);
        kiln::write8(rdram, kPlayerCount, 2);
        // The creators that add a piece, as class 12's and class 32's do.
        for (const char* creator : {"class12_spawn", "class22_spawn"}) {
            // Adds exactly one piece per call, matching the one that placement_needs_piece counts
            // for such a record. Without it the area's fill counter would end below its count.
            stand_in(creator).does([](uint8_t* r, RegisterContext* ctx) {
                const uint32_t s = static_cast<uint32_t>(ctx->r5), pos = static_cast<uint32_t>(ctx->r6);
                const uint32_t heading = static_cast<uint32_t>(ctx->r7);
                // The fifth argument lies on the caller's stack, so it is read before the new
                // frame moves the stack pointer.
                const uint32_t area = kiln::read32(r, static_cast<uint32_t>(ctx->r29) + 0x10);
                kiln::StackFrame frame(ctx, 0x28);
                kiln::call(r, ctx, level_piece_add, {s, 0, pos, heading, area, 0, 0xF0, 1});
            });
        }
        // Slot 5 alone is active, so a group of kind 0 on it spawns its target and a group of kind
        // 1 does not.
        stand_in("placement_slot_active").does([](uint8_t*, RegisterContext* ctx) { ctx->r2 = ctx->r4 == 5 ? 1 : 0; });
        // The level's own objects are their classes' tests' matter: the load is checked where it
        // hands them over.
        stand_in("class9_spawn_level");
    }
    // The offsets are those the loader looks up for level 3, the level set in the constructor.
    // With another level index the loader would read elsewhere in the cartridge.
    void put_level(const LevelFixture& f) {
        cart.put(0x40A178, f.first.compressed());
        cart.put(0x40FAF8, f.second.compressed());
    }
    // While loading, 0xFFFFFFFF marks a number nobody wants and 0 a wanted one without a record
    // yet. After a complete load both unwanted and missing models read 0.
    uint32_t model_entry(uint32_t m) { return u32(kModelTable + 4 * m); }
    uint32_t scratch_word(uint32_t off) { return u32(kScratch + off); }
    // Stays 0 when the load is refused, which is how the failure tests recognise a level that was
    // not loaded. The area and piece helpers below are meaningful only once it is set.
    uint32_t block() { return u32(kNodeTable); }
    uint32_t area_rec(uint32_t i) { return block() + level_block::kAreas + level_block::kAreaSize * i; }
    // An area's pieces are consecutive, in the order they were spawned, starting at the address
    // kept in its area record.
    uint32_t piece_at(uint32_t area, uint32_t n) { return u32(area_rec(area) + area::kFirstPiece) + piece::kSize * n; }
};

// Needs no banks, since level_bank_ranges only fills the two arrays. The result depends on level,
// flag and game mode together: level 24 gives one bank without the flag and two with it.
TEST(LevelBanks, TheTableNamesEachLevelsBanks) {
    GameWorld w;
    struct Row {
        uint32_t level, flag;
        int32_t mode;
        uint32_t count;
        std::vector<uint32_t> starts, ends;
    };
    const std::vector<Row> rows = {
        {24, 0, 0, 1, {0xB046B550}, {0xB046B6A4}},
        {24, 1, 0, 2, {0xB03F9B60, 0xB046B6A8}, {0xB03FCCB0, 0xB046CE5C}},
        {17, 0, 0, 2, {0xB045B5E8, 0xB045EB00}, {0xB045EB00, 0xB045F54D}},
        {23, 0, 10, 2, {0xB046B500, 0xB046B550}, {0xB046B54A, 0xB046B6A4}},
        {0, 0, 10, 2, {0xB03F9B60, 0xB03FDA70}, {0xB03FCCB0, 0xB03FEA2A}},
        {1, 0, 10, 2, {0xB03FEA30, 0xB0402B18}, {0xB040259E, 0xB0403929}},
        {26, 1, 0, 2, {0xB046CE60, 0xB046E828}, {0xB046E821, 0xB046ED1A}},
        {25, 1, 0, 1, {0xB046B550}, {0xB046B6A4}},
    };
    // With the flag set, levels 17 to 23 all give the same pair of banks, the pair level 24 gives
    // in the rows below.
    for (uint32_t level = 17; level <= 23; ++level) {
        kiln::write32(w.rdram, kGameModeSetting, 0);
        EXPECT_EQ(w.call(level_bank_ranges, {level, 1, kStarts, kEnds}), 2u) << level;
        EXPECT_EQ(kiln::testing::read_words(w.rdram, kStarts, 2), (std::vector<uint32_t>{0xB03F9B60, 0xB046B6A8}));
    }
    for (const Row& row : rows) {
        // Set anew for each row, because the world is shared and the previous row's mode would
        // otherwise still apply.
        kiln::write32(w.rdram, kGameModeSetting, static_cast<uint32_t>(row.mode));
        EXPECT_EQ(w.call(level_bank_ranges, {row.level, row.flag, kStarts, kEnds}), row.count) << row.level;
        EXPECT_EQ(kiln::testing::read_words(w.rdram, kStarts, row.count), row.starts) << row.level;
        EXPECT_EQ(kiln::testing::read_words(w.rdram, kEnds, row.count), row.ends) << row.level;
    }
    // Marker words show that level 27 returns a count of 0 and also leaves the starts array
    // untouched.
    kiln::testing::plant_words(w.rdram, kStarts, {0xAAAA, 0xBBBB});
    EXPECT_EQ(w.call(level_bank_ranges, {27, 0, kStarts, kEnds}), 0u);
    EXPECT_EQ(kiln::testing::read_words(w.rdram, kStarts, 2), (std::vector<uint32_t>{0xAAAA, 0xBBBB}));
}

// The fixture holds one placement per case, so a failing line points to the rule it stands for.
// The checks go from the common models through blobs, areas, pieces and cells to the spawned
// objects.
TEST(LevelLoad, ASyntheticTwoBankLevelLoadsEndToEnd) {
    LevelWorld w;
    const LevelFixture f = level_banks();
    w.put_level(f);
    w.call(level_load_init);

    // Common models: wanted entries point at their records, shared sources share one.
    const uint32_t models = 0x80400000;
    // Records are 16 bytes each and lie in source-model order from the start of the heap, so
    // source 3, wanted as number 53, is at +48.
    EXPECT_EQ(w.model_entry(4), models);
    EXPECT_EQ(w.model_entry(14), models) << "two model numbers, one record";
    EXPECT_EQ(w.model_entry(21), models + 16);
    EXPECT_EQ(w.model_entry(42), models + 32) << "vehicle type 0";
    EXPECT_EQ(w.model_entry(53), models + 48) << "vehicle type 11 with the mode word 10";
    EXPECT_EQ(w.model_entry(100), 0u) << "in the bank but never wanted";
    EXPECT_EQ(w.model_entry(34), 0u) << "wanted but not in the bank";
    // A leftover unwanted mark would be taken for a pointer by code that only tests an entry for
    // 0.
    for (uint32_t m = 0; m < kModelTableCount; ++m) ASSERT_NE(w.model_entry(m), 0xFFFFFFFFu) << m;

    // Blobs: the geometry list shared by two subparts is read once; commands are rebased and patched.
    EXPECT_EQ(w.cart.reads_from(kCartBase + kGeometryPoolRom + kG1), 1u);
    // The path is model record, first word to its part, then the part's pointer to its subparts.
    // Models 4 and 21 lead to two different subparts naming the same geometry blob.
    const uint32_t sub_a = w.u32(w.u32(models) + model::kPartSubparts);
    const uint32_t sub_b = w.u32(w.u32(models + 16) + model::kPartSubparts);
    const uint32_t geometry = w.u32(sub_a + model::kGeometry);
    EXPECT_EQ(w.u32(sub_b + model::kGeometry), geometry);
    EXPECT_EQ(w.u32(geometry + 4), geometry + kVtxOffset) << "G_VTX rebased";
    const uint32_t material = w.u32(sub_a + model::kMaterial);
    EXPECT_EQ(w.u32(material + 4), material + kTimgOffset) << "G_SETTIMG rebased";
    // The low 24 bits of this command are the mode bits to keep. The blob's mask of 0 would clear
    // every one of them; the patched 0xFFFBFF clears only bit 0x400.
    EXPECT_EQ(w.u32(w.u32(sub_a + model::kState)), 0xD9FFFBFFu) << "geometry mode with a zero second word";
    // Only source model 1, reached as number 21, registers its material. An entry holds the RAM
    // address and then the blob's pool offset, by which a level bank's use of the same material
    // can be matched.
    EXPECT_EQ(w.u32(kSharedMaterialCount), 1u);
    EXPECT_EQ(w.u32(kSharedMaterials + 4), kM2);
    EXPECT_EQ(w.u32(kSharedMaterials), w.u32(sub_b + model::kMaterial));

    // The level block: two areas, the first widened by bank 1.
    const uint32_t block = w.block();
    // A fatal check, because the reads that follow all start from this address.
    ASSERT_NE(block, 0u);
    EXPECT_EQ(kiln::read8(w.rdram, block + level_block::kAreaCount), 3u);
    const uint32_t a2 = w.area_rec(2);
    // Area 2's left and right edges are both 500, so the loader replaces the whole rectangle by
    // -9000 to 9000, and its cell is 18000 wide.
    EXPECT_EQ((std::vector<int16_t>{w.s16(a2), w.s16(a2 + 2), w.s16(a2 + 4), w.s16(a2 + 6)}),
              (std::vector<int16_t>{-9000, -9000, 9000, 9000}));
    EXPECT_EQ(w.u32(a2 + area::kPieceCount), 0u) << "a count of 0 skips the named instance";
    EXPECT_EQ(w.u32(cell_at(2) + cell::kWidth) & 0xFFFF, 18000u);
    const uint32_t a0 = w.area_rec(0);
    // Each edge takes the wider of the two banks: left is the lower of -4000 and -5000, bottom
    // stays -4000 against -3000, right stays 4000 against 3000, top rises from 4000 to 4500.
    EXPECT_EQ((std::vector<int16_t>{w.s16(a0), w.s16(a0 + 2), w.s16(a0 + 4), w.s16(a0 + 6)}),
              (std::vector<int16_t>{-5000, -4000, 4000, 4500}));
    EXPECT_EQ(w.s16(a0 + area::kInner + 4), 4000) << "the inner rectangle starts as a copy";
    EXPECT_EQ(w.u32(a0 + area::kHeight), 290u) << "300 - 10 from bank 1";

    // Pieces: the fill counters reach what placement_needs_piece counted.
    for (uint32_t i = 0; i < 2; ++i) {
        // Counting and spawning are separate passes over the same placements and must agree. A
        // count too low makes level_piece_add refuse pieces, and one too high leaves unfilled
        // records inside the area.
        const uint32_t counted = w.scratch_word(scratch::kAreaPieces + 4 * i);
        EXPECT_EQ(w.scratch_word(scratch::kAreaFilled + 4 * i), counted) << i;
        EXPECT_EQ(w.u32(w.area_rec(i) + area::kPieceCount), counted) << i;
    }
    EXPECT_EQ(w.scratch_word(scratch::kAreaPieces), f.pieces_expected.at("area0"));
    EXPECT_EQ(w.scratch_word(scratch::kAreaPieces + 4), f.pieces_expected.at("area1"));
    // Piece numbers follow the fixture's list with the placements that add nothing left out: 2 is
    // the marked box, 3 the 0x2C record, and 7, after bank 0's seven, comes from bank 1.
    const uint32_t records = w.scratch_word(scratch::kModelRecords);
    EXPECT_EQ(w.u32(w.piece_at(0, 0) + piece::kModel), records) << "bank 0's model 0";
    EXPECT_EQ(kiln::read8(w.rdram, w.piece_at(0, 0) + piece::kViewMask), 0xF0u);
    EXPECT_EQ(kiln::read8(w.rdram, w.piece_at(0, 2) + piece::kSizeClass), 0x81u) << "marked, top 100";
    EXPECT_EQ(kiln::read8(w.rdram, w.piece_at(0, 3) + piece::kKind), 4u) << "type 0x2C";
    EXPECT_EQ(kiln::read8(w.rdram, w.piece_at(1, 0) + piece::kSizeClass), 0x82u) << "top 140 in area 1";
    EXPECT_EQ(w.u32(w.piece_at(0, 7) + piece::kModel), records + 16 * 2) << "bank 1's model after bank 0's two";
    EXPECT_EQ(w.s16(records + 32 + model::kRect + 4), 70);
    // Pieces and cells: the rectangle of a placed piece holds its corners.
    EXPECT_EQ(w.s16(w.piece_at(0, 0) + piece::kRect), -100);
    // Top edge: the instance's y of 200 plus the model's 100.
    EXPECT_EQ(w.s16(w.piece_at(0, 0) + piece::kRect + 6), 300);

    // Cells: one per area, and the four boxes (types 0x01 twice, 0x2A, area 1's 0x01), not 0x2C's.
    EXPECT_NE(w.u32(cell_at(0) + cell::kGrid), 0u);
    EXPECT_NE(w.u32(cell_at(1) + cell::kGrid), 0u);
    // Boxes took entities 0 to 3 in order, so the next free one is 4, and the last taken, 3,
    // belongs to area 1.
    EXPECT_EQ(kiln::read16(w.rdram, kCellFreeHead), 4u);
    EXPECT_EQ(kiln::read16(w.rdram, entity_at(3) + entity::kCell), 1u) << "area 1's box in cell 1";

    // Objects and header entries.
    EXPECT_EQ(w.stand_in("class12_spawn").call_count(), 1u);
    EXPECT_EQ(w.stand_in("class22_spawn").call_count(), 1u) << "byte +8 = 6 only, with two players";
    const uint32_t start =
        block + level_block::kStartTable + 2 * level_block::kStartRowSize + 3 * level_block::kStartSize;
    // Row 2 and column 3 come from the record's bytes 1 and 2, the position from the instance at
    // index 10.
    EXPECT_EQ(kiln::readf32(w.rdram, start), 1000.0f);
    EXPECT_EQ(kiln::readf32(w.rdram, start + 4), 200.0f);
    ASSERT_EQ(w.stand_in("class9_spawn_level").call_count(), 1u);
    // The record handed over is the one model 21 uses.
    EXPECT_EQ(w.stand_in("class9_spawn_level").calls()[0].args[0], models + 16);
}

TEST(LevelLoad, TheScrambleCheatShufflesTheModelsButKeepsThemAndModel21) {
    LevelWorld w;
    w.put_level(level_banks());
    kiln::write8(w.rdram, kCheatScrambleModels, 1);
    kiln::write32(w.rdram, 0x80114C80, 99);
    w.call(level_load_init);
    std::vector<uint32_t> after;
    for (uint32_t m = 0; m < 263; ++m) {
        if (w.model_entry(m) != 0) after.push_back(w.model_entry(m));
    }
    // Sorting removes the order, so the comparison proves that entries were only exchanged: none
    // lost, none added, and the record shared by 4 and 14 still there twice.
    std::sort(after.begin(), after.end());
    const uint32_t models = 0x80400000;
    EXPECT_EQ(after, (std::vector<uint32_t>{models, models, models + 16, models + 32, models + 48}));
    EXPECT_EQ(w.model_entry(21), models + 16);
}

// Each password flag beside the scramble cheat's leaves every model where the level put it: the
// invincible player drives its own vehicle, not a shuffled one.
TEST(LevelLoad, OnlyTheScrambleCheatsByteShufflesTheModels) {
    // Builds a new world for each flag so that nothing carries over. The word at 0x80114C80 is the
    // same in each run, which leaves the flag byte as the only difference.
    auto entries = [](uint32_t flag) {
        LevelWorld w;
        w.put_level(level_banks());
        if (flag != 0) kiln::write8(w.rdram, flag, 1);
        kiln::write32(w.rdram, 0x80114C80, 99);
        w.call(level_load_init);
        std::vector<uint32_t> e;
        for (uint32_t m = 0; m < 263; ++m) e.push_back(w.model_entry(m));
        return e;
    };
    const std::vector<uint32_t> plain = entries(0);
    // Thirteen neighbouring bytes, of which exactly one may change the table.
    for (uint32_t flag = 0x80125AB0; flag <= 0x80125ABC; ++flag) {
        if (flag == kCheatScrambleModels) {
            EXPECT_NE(entries(flag), plain) << std::hex << flag;
        } else {
            EXPECT_EQ(entries(flag), plain) << std::hex << flag;
        }
    }
}

TEST(LevelLoad, AFailedCommonBankLeavesTheUnwantedEntriesAndLoadsNoLevel) {
    LevelWorld w;
    w.put_level(level_banks());
    // Replaces the bank the constructor put there, so it has to come before the load.
    w.cart.put(kCommonBankRom, std::vector<uint8_t>(kCommonBankRoom, 0));  // a size word of 0
    w.call(level_load_init);
    // The failure leaves the table as the wanting pass wrote it: 100 still carries the unwanted
    // mark and 4 is wanted but has no record.
    EXPECT_EQ(w.model_entry(100), 0xFFFFFFFFu);
    EXPECT_EQ(w.model_entry(4), 0u);
    EXPECT_EQ(w.u32(kNodeTable), 0u);
    EXPECT_EQ(w.stand_in("class9_spawn_level").call_count(), 0u);
}

// Each row breaks one rule in bank 0 and leaves bank 1 intact. A refusal shows as no level block
// and no call of the level's spawner.
TEST(LevelLoad, BanksWhoseSizesOrSectionsDoNotFitAreRefused) {
    struct Row {
        const char* name;
        // Changes the builder's fields before the bytes are made, so the bank is still well formed
        // apart from that value.
        std::function<void(BankBuilder&)> damage;
        // Damage to the decompressed bytes, where the builder cannot write it.
        std::function<void(std::vector<uint8_t>&)> edit = [](std::vector<uint8_t>&) {};
    };
    const std::vector<Row> rows = {
        {"seven areas", [](BankBuilder& b) { b.area_count = 7; }},
        {"an instance past the bank", [](BankBuilder& b) { b.areas[0].count = 200; }},
        {"a record offset past section 3", [](BankBuilder& b) { b.instances[0].record = 0x100000; }},
        {"a part past the parts", [](BankBuilder& b) { b.models[0].first_part = 40; }},
        {"a subpart past the subparts", [](BankBuilder& b) { b.parts[0].second = 40; }},
        {"a blob of 16 MB", [](BankBuilder& b) { b.subparts[0].geometry_size = 0x1000000; }},
        // Its area count would lie past its end, where bank 1 is decoded next: bank 1's bytes would
        // become bank 0's areas and instances.
        {"a header giving the bank no bytes", [](BankBuilder&) {},
         [](std::vector<uint8_t>& bytes) { std::fill_n(bytes.begin(), 32, 0); }},
    };
    for (const Row& row : rows) {
        LevelWorld w;
        LevelFixture f = level_banks();
        row.damage(f.first);
        w.put_level(f);
        std::vector<uint8_t> first = f.first.bytes();
        row.edit(first);
        // Overwrites the bank from put_level with the edited bytes, compressed again. For rows
        // without an edit the content is the same as before.
        w.cart.put(0x40A178, lzari_compress(first));
        w.call(level_load_init);
        EXPECT_EQ(w.u32(kNodeTable), 0u) << row.name;
        EXPECT_EQ(w.stand_in("class9_spawn_level").call_count(), 0u) << row.name;
    }
}

TEST(LevelLoad, ABankDecodedPastTheBufferIsRefusedAndNothingIsWrittenThere) {
    LevelWorld w;
    LevelFixture f = level_banks();
    // A second bank that claims more than the buffer has left after the first.
    std::vector<uint8_t> big(kDecodeBufferSize, 0x11);
    // The second bank alone would fill the entire buffer, and part of that is already taken by the
    // first, so it cannot fit.
    w.put_level(f);
    w.cart.put(0x40FAF8, lzari_compress(big));
    w.call(level_load_init);
    EXPECT_EQ(w.u32(kNodeTable), 0u);
    // The common models lie right after the buffer; a decode running on would overwrite them.
    EXPECT_EQ(w.model_entry(4), 0x80400000u);
    // The first word of the first model record must still be a pointer close to the heap's start.
    // An overrun would have left 0x11111111 here and in the next word.
    const uint32_t part = w.u32(0x80400000);
    EXPECT_GT(part, 0x80400000u);
    EXPECT_LT(part, 0x80401000u);
    EXPECT_NE(w.u32(0x80400004), 0x11111111u);
}

TEST(Placement, HelpersWorkOverTheLoadedLevelAndKeepToItsPieces) {
    LevelWorld w;
    const LevelFixture f = level_banks();
    w.put_level(f);
    w.call(level_load_init);
    const uint32_t records = w.scratch_word(scratch::kModelRecords);
    // 0xFFFF stands for no model and gives a null record.
    EXPECT_EQ(w.call(bank_model_record, {kScratch, 0, 0xFFFF}), 0u);
    EXPECT_EQ(w.call(bank_model_record, {kScratch, 1, 0}), records + 32) << "bank 1's base is bank 0's count";

    constexpr uint32_t kOut = 0x80312000;
    const uint32_t marked = f.first.instances.back().record;
    // Results are 12 bytes each, with the position first and the area number at +0xA. The marker
    // at +12 below is therefore where a second result would begin.
    EXPECT_EQ(w.call(placement_instances_find, {kScratch, 0, marked, kOut, 4}), 1u);
    EXPECT_EQ(kiln::readf32(w.rdram, kOut), 1500.0f);
    EXPECT_EQ(kiln::read8(w.rdram, kOut + 0xA), 1u) << "found in area 1";
    const uint32_t plain = f.first.instances.front().record;
    kiln::write32(w.rdram, kOut + 12, 0xCCCCCCCC);
    EXPECT_EQ(w.call(placement_instances_find, {kScratch, 0, plain, kOut, 1}), 1u);
    EXPECT_EQ(w.u32(kOut + 12), 0xCCCCCCCCu) << "never more than the maximum";

    // Every area's pieces are taken: a further piece is refused and nothing past them changes.
    const uint32_t next_area_first = w.u32(w.area_rec(1) + area::kFirstPiece);
    // A word in area 1's first piece, watched while a ninth piece is offered to area 0, which
    // already holds its eight.
    const uint32_t before = w.u32(next_area_first + piece::kModel);
    constexpr uint32_t kPosition = 0x80312100;
    kiln::testing::plant_floats(w.rdram, kPosition, {10.0f, 10.0f, 0.0f});
    EXPECT_EQ(w.call(level_piece_add, {kScratch, records, kPosition, 0, 0, 0, 0xF0, 1}), 0u);
    EXPECT_EQ(w.u32(next_area_first + piece::kModel), before);
    EXPECT_EQ(w.scratch_word(scratch::kAreaFilled), w.scratch_word(scratch::kAreaPieces));

    // No model, no box: a box type naming 0xFFFF places no cell entity.
    const uint16_t free_head = kiln::read16(w.rdram, kCellFreeHead);
    // Instances name records by offset, so the address is that offset plus the records address in
    // bank 0's descriptor. Instance 1 is of type 0x01, which normally places a box.
    const uint32_t no_model = f.first.instances[1].record + w.u32(w.scratch_word(scratch::kBanks) + bank::kRecords);
    kiln::write16(w.rdram, no_model + 2, 0xFFFF);
    w.call(placement_spawn, {no_model, kScratch, kPosition, 0, 0, 0});
    EXPECT_EQ(kiln::read16(w.rdram, kCellFreeHead), free_head);

    // A turned piece's rectangle still runs from low to high and holds its corners.
    constexpr uint32_t kRect = 0x80312200, kMatrix = 0x80312300;
    // Heading 0x2000 is an eighth of a turn. The half-width becomes 100 cos 45 + 50 sin 45, about
    // 70.7 + 35.4 = 106, so the right edge is near 1106.
    kiln::testing::plant_halfwords(w.rdram, kRect, {static_cast<uint16_t>(-100), static_cast<uint16_t>(-50), 100, 50});
    w.call(piece_transform_build,
           {kRect, kRect + 8, kiln::f32_bits(1000.0f), kiln::f32_bits(2000.0f), 0, 0x2000, kMatrix});
    const int16_t x0 = w.s16(kRect + 8), y0 = w.s16(kRect + 10), x1 = w.s16(kRect + 12), y1 = w.s16(kRect + 14);
    EXPECT_LE(x0, x1);
    EXPECT_LE(y0, y1);
    EXPECT_NEAR(x1 - 1000, 106, 1) << "(100 + 50) / sqrt 2";
    EXPECT_NEAR(2000 - y0, 106, 1);
}

TEST(LevelAreas, EdgesOfAnAreaAreInside) {
    LevelWorld w;
    w.put_level(level_banks());
    w.call(level_load_init);
    auto inside = [&](float x, float y) {
        // The coordinates travel in the floating-point registers and the area in the third integer
        // argument, so f12 and f14 are set before the call.
        w.ctx->f12.fl = x;
        w.ctx->f14.fl = y;
        return w.call(area_contains_point, {0, 0, 0});
    };
    // Area 0's top right corner as widened by bank 1, with the lower left corner next. Half a unit
    // past the right edge is already outside, so the point must not be truncated to an integer
    // before comparing: 4000.5 would become 4000 and count as inside.
    EXPECT_EQ(inside(4000.0f, 4500.0f), 1u);
    EXPECT_EQ(inside(-5000.0f, -4000.0f), 1u);
    EXPECT_EQ(inside(4000.5f, 0.0f), 0u);
}

}  // namespace
}  // namespace game
