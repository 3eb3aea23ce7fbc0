// Interpolation ids on a synthetic frame: the display list the hooks append to, sprite keys and their
// matrices, owners planted in the calling routines' stack frames, objects drawing over several frames,
// and models moving between frames.
#include "interpolation_ids.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "kiln/arguments.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using namespace hmcf::interpolation;
using Words = std::vector<uint32_t>;

// Invented addresses: the display-list record and its list, the routine's stack, matrices.
constexpr uint32_t kRecord = 0x80300000;
constexpr uint32_t kList = 0x80310000;
constexpr uint32_t kSp = 0x80250000;

class InterpolationIds : public ::testing::Test {
protected:
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    uint32_t read_from = kList;

    void SetUp() override {
        interpolation_testing::reset();
        kiln::write32(rdram, 0x80114500, kRecord);
        kiln::write32(rdram, kRecord + 0xC8, kList);
        ctx->r29 = kiln::sext32(kSp);
        kiln::write32(rdram, kSp + 0x5C, 0x80400000);  // the sprite routine's list limit
        kiln::write32(rdram, kSp + 0xEC, 0x80400000);  // the model routine's
    }
    void TearDown() override { interpolation_testing::reset(); }

    // The words appended since the last call.
    Words appended() {
        Words words;
        const uint32_t end = display_list_pointer(rdram);
        for (; read_from < end; read_from += 4) words.push_back(kiln::read32(rdram, read_from));
        return words;
    }
    void tag(uint32_t key, uint32_t src) {
        ctx->r21 = kiln::sext32(key);
        ctx->r17 = kiln::sext32(src);
        hook_tag_sprite_interpolation_id(rdram, ctx);
    }
    void draw(uint32_t key) {
        ctx->r2 = kiln::sext32(key);
        hook_tag_draw_interpolation_id(rdram, ctx);
    }
    uint32_t id_of(uint32_t key) {
        uint32_t id = 0;
        return interpolation_testing::current_id(key, id) ? id : 0;
    }
    void matrix(uint32_t at, std::initializer_list<float> rows9) {
        uint32_t i = 0;
        for (float v : rows9) {
            kiln::writef32(rdram, at + 0x10 * (i / 3) + 4 * (i % 3), v);
            i++;
        }
    }
};

TEST_F(InterpolationIds, SharedIdsGiveNoIdAndTheFirstGroupEnablesTheCommands) {
    tag(0x80150000, 0x80160000);
    tag(0x80150100, 0x80160000);  // the same matrix: both keys share its id
    tag(0x80150200, 0x80160100);
    draw(0x80150000);
    draw(0x80150200);
    hook_pop_matrix_group(rdram, ctx);
    hook_pop_matrix_group(rdram, ctx);  // nothing open any more
    EXPECT_EQ(appended(), (Words{0xE04C4D64, 0x10000064, 0x6400000C, 0xFFFFFFFF, 0x02031555, 0,  //
                                 0x6400000C, 0x80160100, 0x02008AAC, 0,                          //
                                 0x6400000D, 1}));
}

TEST_F(InterpolationIds, AnUntaggedKeyFallsBackToLastFramesUniqueId) {
    tag(0x80150000, 0x80160000);
    rotate_interpolation_id_maps();
    draw(0x80150000);
    EXPECT_EQ(appended(), (Words{0xE04C4D64, 0x10000064, 0x6400000C, 0x80160000, 0x02008AAD, 0}));
}

TEST_F(InterpolationIds, NoGroupWithoutRoomInTheList) {
    kiln::write32(rdram, kSp + 0x5C, kList + 1000);
    tag(0x80150000, 0x80160000);
    draw(0x80150000);
    EXPECT_TRUE(appended().empty());
}

TEST_F(InterpolationIds, SharedMatricesAreNamedByTheirOwnerAndTurnsMarkJumps) {
    constexpr uint32_t kShared = 0x8021B2E8;
    constexpr uint32_t kOwner = 0x80180000;
    kiln::write32(rdram, kSp + 0x8C, kShared);
    kiln::write32(rdram, kSp + 0xC4, kOwner);
    matrix(kShared, {1, 0, 0, 0, 2, 0, 0, 0, 1});  // row lengths do not matter
    tag(0x80150000, kShared);
    EXPECT_EQ(id_of(0x80150000), kOwner | 3);
    rotate_interpolation_id_maps();
    matrix(kShared, {0, 1, 0, -1, 0, 0, 0, 0, 1});  // a quarter turn
    tag(0x80150000, kShared);
    draw(0x80150000);
    EXPECT_EQ(appended(), (Words{0xE04C4D64, 0x10000064, 0x6400000C, kOwner | 3, 0x02008A8D, 0}));
    // An owner outside RDRAM names nothing: the matrix's own address is the id.
    kiln::write32(rdram, kSp + 0xC4, 0x00001000);
    tag(0x80150100, kShared);
    EXPECT_EQ(id_of(0x80150100), kShared);
}

TEST_F(InterpolationIds, ObjectsDrawingTheSameCountGetIdsByPosition) {
    constexpr uint32_t kObject = 0x80170000;
    const auto draw_object = [&](uint32_t count) {
        ctx->r4 = kiln::sext32(kObject);
        hook_begin_object_id_scope(rdram, ctx);
        for (uint32_t n = 0; n < count; n++) tag(0x80150000 + 0x40 * n, kSp + 0x100 + 0x40 * n);
        hook_end_object_id_scope(rdram, ctx);
    };
    // (0x80170000 << 5) & 0x0FFFFFE0 = 0x02E00000.
    const struct {
        const char* name;
        std::vector<uint32_t> counts;  // the two frames before
        bool ids;
    } cases[] = {{"3, 3 then 3", {3, 3}, true}, {"2, 3 then 3", {2, 3}, false}, {"only one frame before", {3}, false}};
    for (const auto& c : cases) {
        interpolation_testing::reset();
        for (uint32_t count : c.counts) {
            draw_object(count);
            rotate_interpolation_id_maps();
        }
        draw_object(3);
        for (uint32_t n = 0; n < 3; n++) {
            const uint32_t expected = c.ids ? 0x12E00000 + 2 * n : kSp + 0x100 + 0x40 * n;
            EXPECT_EQ(id_of(0x80150000 + 0x40 * n), expected) << c.name << " " << n;
        }
    }
}

TEST_F(InterpolationIds, ModelsAreMatchedByPredictedPosition) {
    const ModelMatch first = compute_model_interpolation_id(0, 0, 0, 0, 10, 10, 0);
    EXPECT_EQ(first.id, 0x5F000001u);
    // 70 units a frame in a straight line: the first step is within 128 units of a new record, the next
    // ones land on the prediction.
    for (float x : {70.0f, 140.0f, 210.0f}) {
        rotate_interpolation_id_maps();
        const ModelMatch m = compute_model_interpolation_id(0, x, 0, 0, 10, 10, 0);
        EXPECT_EQ(m.id, first.id) << x;
        EXPECT_TRUE(m.matched);
    }
    rotate_interpolation_id_maps();
    EXPECT_EQ(compute_model_interpolation_id(0, 480, 0, 0, 10, 10, 0).id, 0x5F000002u);  // 200 past the prediction

    // Two models equally far from one record: the first drawn takes it.
    rotate_interpolation_id_maps();
    const ModelMatch a = compute_model_interpolation_id(1, 0, 0, 0, 10, 10, 0);
    rotate_interpolation_id_maps();
    EXPECT_EQ(compute_model_interpolation_id(1, 50, 0, 0, 10, 10, 0).id, a.id);
    EXPECT_NE(compute_model_interpolation_id(1, -50, 0, 0, 10, 10, 0).id, a.id);

    // A size more than twice as large is another model.
    rotate_interpolation_id_maps();
    rotate_interpolation_id_maps();
    const ModelMatch small = compute_model_interpolation_id(2, 0, 0, 0, 10, 10, 0);
    rotate_interpolation_id_maps();
    EXPECT_NE(compute_model_interpolation_id(2, 0, 0, 0, 21, 10, 0).id, small.id);
}

TEST_F(InterpolationIds, ModelGroupsCarryTheTurnFlag) {
    constexpr uint32_t kModel = 0x80190000;
    kiln::writef32(rdram, kModel + 0x18, 10);
    kiln::writef32(rdram, kModel + 0x1C, 10);
    ctx->r16 = kiln::sext32(kModel);
    ctx->r17 = 0;
    hook_tag_model_interpolation_id(rdram, ctx);
    hook_pop_model_group(rdram, ctx);
    EXPECT_EQ(appended(), (Words{0xE04C4D64, 0x10000064, 0x6400000C, 0x5F000001, 0x0200008D, 0, 0x6400000D, 1}));

    const struct {
        const char* name;
        uint16_t angle;
        uint32_t parameters;
    } cases[] = {{"a turn of 8191", 8191, 0x020000AD}, {"a turn of 8192", 8191 + 8192, 0x0200008D}};
    for (const auto& c : cases) {
        rotate_interpolation_id_maps();
        kiln::write16(rdram, kModel + 0xA, c.angle);
        hook_tag_model_interpolation_id(rdram, ctx);
        hook_clear_model_group_id(rdram, ctx);
        hook_tag_model_interpolation_id(rdram, ctx);  // a second model in the open group
        hook_pop_model_group(rdram, ctx);
        const Words words = appended();
        ASSERT_EQ(words.size(), 16u) << c.name;
        EXPECT_EQ(words[3], 0x5F000001u) << c.name;
        EXPECT_EQ(words[4], c.parameters) << c.name;
        EXPECT_EQ((Words{words[6], words[7], words[8], words[9]}), (Words{0x6400000C, 0xFFFFFFFF, 0x02031554, 0}));
        EXPECT_EQ(words[10], 0x6400000Cu);
        EXPECT_EQ(words[12], 0x0200008Cu);  // a new model: no turn, no push
    }
    // A row past 3 and a position that is not finite give nothing.
    ctx->r17 = 4;
    hook_tag_model_interpolation_id(rdram, ctx);
    ctx->r17 = 0;
    kiln::write32(rdram, kModel + 0xC, 0x7FC00000);
    hook_tag_model_interpolation_id(rdram, ctx);
    EXPECT_TRUE(appended().empty());
}

}  // namespace
