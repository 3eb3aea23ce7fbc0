/*
 * Runs the wave routines and class29_start on simulated memory and checks the words they leave
 * behind. The fixture lays out a small display list with two vertices behind it and a wave record
 * whose scales and wavelength are 1, so a vertex's third coordinate plus the phase can be read
 * directly as a 16-bit angle. Faked extent and pool routines fix the copy's size and address,
 * which makes the expected words exact. Each test builds its own world, because several of them
 * count on untouched memory reading as zero.
 */
#include "level_objects/wave.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/class29.hpp"
#include "level_objects/objects_test_world.hpp"

namespace game {
namespace {

using namespace wave;
using Words = std::vector<uint32_t>;

constexpr uint32_t kList = 0x80400000;
constexpr uint32_t kCopy = 0x80500000;
constexpr uint32_t kRecord = 0x80410000;
constexpr uint32_t kVertices = kList + 0x20;  // behind the list's four commands

struct WaveWorld : testing::ObjectsWorld {
    WaveWorld() {
        // The extent is in bytes: 0x20 for four commands of 8 bytes plus 2 x 16 for the vertices
        // gives 0x40. A longer list or a third vertex needs a larger value here.
        extent = &fake(0x80079570, "dl_max_vertex_extent").returns(0x40);
        pool = &fake(0x8007B190, "vtxpool_alloc").returns(kCopy);
        set_f(kListScale, 1.0f);
        set_f(kVerticesScale, 1.0f);
        // A wave along the third coordinate: direction 0 gives sin 0, cos 1.
        kiln::write16(rdram, kRecord + kDirection, 0);
        set_f(kRecord + kWavelength, 1.0f);
        set_f(kRecord + kPhase, 0.0f);
        set_f(kRecord + kAmplitude, 100.0f);
        for (uint32_t v = 0; v < 2; ++v) {
            const uint32_t a = kVertices + 16 * v;
            kiln::write16(rdram, a + 0, static_cast<uint16_t>(7 + v));
            kiln::write16(rdram, a + 2, static_cast<uint16_t>(50 + v));
            // Vertex 0 gets 0 and vertex 1 gets 16384 of the 65536 steps in a turn, so at phase 0
            // their sines are 0 and 1.
            kiln::write16(rdram, a + 4, static_cast<uint16_t>(16384 * v));  // a quarter turn apart
            kiln::write32(rdram, a + 8, 0x11223344 + v);
            kiln::write32(rdram, a + 12, 0x55667788 + v);
        }
    }
    // Writes just the given words, so a list shorter than four commands leaves a gap before
    // kVertices; the vertices do not move up.
    void list(const Words& words) {
        for (uint32_t i = 0; i < words.size(); ++i) kiln::write32(rdram, kList + 4 * i, words[i]);
    }
    Words copy(uint32_t count) const {
        Words out;
        for (uint32_t i = 0; i < count; ++i) out.push_back(u32(kCopy + 4 * i));
        return out;
    }
    kiln::testing::FakeFunction* extent;
    kiln::testing::FakeFunction* pool;
};

TEST(Wave, TheCopyRebasesItsVerticesAndLiftsOnlyTheirSecondCoordinate) {
    WaveWorld w;
    // The G_VTX word 0x01002004 carries its vertex count in bits 12 to 19, here 2. Its address
    // must move with the copy: 0x80400020 lies 0x20 into the list and becomes 0x80500020. The
    // other commands hold no address and must come through unchanged.
    w.list({0xE7000000, 0, 0x01002004, kVertices, 0x05000204, 0, 0xDF000000, 0});
    EXPECT_EQ(w.call(wave_copy_display_list, {kList, kRecord}), kCopy);
    // The pool is asked for units of 8 bytes, so an extent of 0x40 becomes a request for 8.
    EXPECT_EQ(w.pool->calls()[0].args[0], 0x40u / 8);
    EXPECT_EQ(w.copy(8), (Words{0xE7000000, 0, 0x01002004, kCopy + 0x20, 0x05000204, 0, 0xDF000000, 0}));
    // Vertex 0 is at angle 0 (sin 0: no lift); vertex 1's third coordinate 16384 is a quarter turn: +100.
    EXPECT_EQ(w.s16(kCopy + 0x20 + 2), 50);
    EXPECT_EQ(w.s16(kCopy + 0x30 + 2), 51 + 100);
    EXPECT_EQ(w.s16(kCopy + 0x30 + 0), 8);
    EXPECT_EQ(w.u32(kCopy + 0x30 + 8), 0x11223345u);
    EXPECT_EQ(w.u32(kCopy + 0x30 + 12), 0x55667789u);
    EXPECT_EQ(w.s16(kVertices + 16 + 2), 51) << "the source stays";
}

TEST(Wave, EdgeListsCopyAsGiven) {
    struct Case {
        const char* name;
        Words list;
        float amplitude;
        Words copy;
    };
    // Both words of the closing command belong to the copy, which is why 0x1234 behind G_ENDDL is
    // expected too.
    for (const Case& c : {Case{"a list that starts with G_ENDDL", {0xDF000000, 0x1234}, 100.0f, {0xDF000000, 0x1234}},
                          Case{"a G_VTX of no vertices is only rebased",
                               {0x01000000, kVertices, 0xDF000000, 0},
                               100.0f,
                               {0x01000000, kCopy + 0x20, 0xDF000000, 0}},
                          Case{"amplitude 0 copies the vertices exactly",
                               {0x01002004, kVertices, 0xDF000000, 0},
                               0.0f,
                               {0x01002004, kCopy + 0x20, 0xDF000000, 0}}}) {
        // A fresh world for each case keeps one case's copied vertices from showing up in the next
        // case's check for zeros.
        WaveWorld w;
        w.set_f(kRecord + kAmplitude, c.amplitude);
        w.list(c.list);
        EXPECT_EQ(w.call(wave_copy_display_list, {kList, kRecord}), kCopy) << c.name;
        EXPECT_EQ(w.copy(static_cast<uint32_t>(c.copy.size())), c.copy) << c.name;
        // True when the first command is a G_VTX with a count above zero: 0x01002004 gives opcode
        // 1 and count 2, while 0x01000000 gives count 0. In that second case the vertex area of
        // the copy has to stay zero even though the address was rebased.
        const bool copied_vertices = (c.list[0] >> 12 & 0xFF) != 0 && c.list[0] >> 24 == 1;
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t expected = copied_vertices ? w.u32(kVertices + 4 * i) : 0;
            EXPECT_EQ(w.u32(kCopy + 0x20 + 4 * i), expected) << c.name << " word " << i;
        }
    }
}

// A lift the conversion cannot hold becomes 0x7FFFFFFF, which the sum with the coordinate wraps:
// 50 + 0x7FFFFFFF keeps 49 in its low half, 51 + 0x7FFFFFFF keeps 50.
TEST(Wave, ALiftPastTheIntegersWrapsIntoTheCoordinate) {
    for (float amplitude : {std::nanf(""), 1e12f}) {
        WaveWorld w;
        // The phase takes vertex 0 to a quarter turn, where the sine is 1. At phase 0 its sine
        // would be 0, and 1e12 x 0 would leave the coordinate at 50 without reaching the overflow.
        w.set_f(kRecord + kPhase, 16384.0f);  // both vertices off the wave's zeros
        w.set_f(kRecord + kAmplitude, amplitude);
        w.list({0x01002004, kVertices, 0xDF000000, 0});
        EXPECT_EQ(w.call(wave_copy_display_list, {kList, kRecord}), kCopy);
        EXPECT_EQ(w.s16(kCopy + 0x20 + 2), 49) << amplitude;
        // The array routine must wrap the same way. It writes its single vertex to the start of
        // the copy, over the commands there, so the result is read at kCopy + 2.
        w.call(wave_displace_vertices, {kVertices, kCopy, 1, kRecord});
        EXPECT_EQ(w.s16(kCopy + 2), 49) << amplitude;
    }
}

TEST(Wave, AFullVertexPoolGivesNoCopy) {
    WaveWorld w;
    // Replaces the address set by the fixture. Besides the 0 result, the test wants the usual
    // destination left unwritten.
    w.pool->returns(0);
    w.list({0xDF000000, 0});
    EXPECT_EQ(w.call(wave_copy_display_list, {kList, kRecord}), 0u);
    EXPECT_EQ(w.u32(kCopy), 0u);
}

TEST(Wave, VertexArraysTakeThePhaseAndNothingForNoCount) {
    WaveWorld w;
    const uint32_t out = 0x80420000;
    w.set_f(kRecord + kPhase, 16384.0f);  // vertex 0 moves to a quarter turn, vertex 1 to a half
    w.set_f(kRecord + kAmplitude, -30.0f);
    // -1 arrives as 0xFFFFFFFF, so this case fails if the count is compared as unsigned.
    for (int32_t count : {0, -1}) {
        w.call(wave_displace_vertices, {kVertices, out, static_cast<uint32_t>(count), kRecord});
        EXPECT_EQ(w.u32(out), 0u) << count;
    }
    w.call(wave_displace_vertices, {kVertices, out, 2, kRecord});
    EXPECT_EQ(w.s16(out + 2), 50 - 30);
    EXPECT_EQ(w.s16(out + 16 + 2), 51) << "sin of a half turn is 0";
    EXPECT_EQ(w.u32(out + 16 + 12), 0x55667789u);
}

TEST(Class29Start, HandsTheHitMarkModelsCommandOverOnlyWhenTheModelIsLoaded) {
    WaveWorld w;
    auto& spawn = w.fake(0x800F757C, "class29_spawn");
    // The model word is still zero here, which stands for a model that is not loaded.
    w.call(class29_start);
    EXPECT_EQ(spawn.call_count(), 0u);
    const uint32_t model = 0x80430000;
    kiln::write32(w.rdram, hit_mark::kModelWord, model);
    // Two steps lead to the argument: the model's first word points to model + 0x10, and the word
    // stored there, 0x80440008, is what the spawn must receive.
    kiln::write32(w.rdram, model, model + 0x10);
    kiln::write32(w.rdram, model + 0x10, 0x80440008);
    w.call(class29_start);
    ASSERT_EQ(spawn.call_count(), 1u);
    EXPECT_EQ(spawn.calls()[0].args[0], 0x80440008u);
}

}  // namespace
}  // namespace game
