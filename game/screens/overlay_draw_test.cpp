/*
 * Runs overlay_draw_all on a simulated game memory and checks the words it writes and the
 * arguments it passes on. DrawWorld puts fakes in place of the routines it calls; they append
 * marked commands through the same write pointer, so list() can read the result back from the
 * buffer's start to that pointer. A test adds overlays, adjusts them through the returned records,
 * draws, and then looks at the pointer, the buffers and the recorded calls. One test swaps the
 * fake image drawing for the game's own, to compare real sizes with the bound.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "screens/overlays.hpp"
#include "screens/sequences.hpp"
#include "sprites/sprites.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using namespace overlay;

// The buffers lie 0x10000 bytes apart, so the 0x2000 marked bytes that a test places behind the
// first list do not reach the second buffer.
constexpr uint32_t kBufferA = 0x80500000;
constexpr uint32_t kBufferB = 0x80510000;
// The source that add() gives an overlay, read as text by types 50 and 51 and as an image by type
// 52.
constexpr uint32_t kText = 0x80480000;
constexpr uint32_t kModeMark = 0xE7000000;  // what the mode set-up stand-in appends, with its mode
constexpr uint32_t kTextMark = 0xE4000000;  // what the text and sprite stand-ins append

// The fakes are made as members, before the constructor body gives them their behaviour. A test
// may replace that behaviour afterwards, as the wrapped-text test does with its return value.
struct DrawWorld : testing::GameWorld {
    // Read when the fake runs, so a test can change it after building the world. Values below 8
    // count as 8.
    uint32_t text_bytes = 8;  // what a text or sprite draw appends
    int16_t text_width = 21;
    std::vector<uint32_t> edge_records;

    kiln::testing::FakeFunction& call_second = fake(0x8007AD1C, "dl_append_call_second");
    // The number of stack arguments is what remains after the four register arguments: six of ten
    // here, three of seven for plain text and two of six for sprites.
    kiln::testing::FakeFunction& wrapped = fake(0x8009700C, "text_draw_wrapped").records_stack_args(6);
    kiln::testing::FakeFunction& text = fake(0x80096F48, "text_draw").records_stack_args(3);
    kiln::testing::FakeFunction& sprite = fake(0x8007C9B8, "sprite_draw_paletted").records_stack_args(2);
    kiln::testing::FakeFunction& mode = fake(0x8007BDFC, "dl_append_mode_setup");
    testing::ScopedHostHook edge{HostHook::RecordEdgeRect, &record_edge};
    // The edge hook is a plain function without a captured object and finds its world through this
    // pointer. The world built last receives the records, so two worlds should not be in use at
    // once.
    static DrawWorld* current;

    DrawWorld() {
        current = this;
        kiln::write32(rdram, sequence::kOverlayLists, kBufferA);
        kiln::write32(rdram, sequence::kOverlayLists + 4, kBufferB);
        // Starts with an empty draw list; add() takes kEnd as the sign that its overlay becomes
        // the head.
        kiln::write8(rdram, kListHead, kEnd);
        // The mode goes into the low bits of the marker, so an expected list can name it: mode 3
        // reads back as kModeMark | 3.
        mode.does([](uint8_t* r, RegisterContext* c) { put(r, kModeMark | kiln::arg_u32(c, 1), 0); });
        const auto draw = [this](uint8_t* r, RegisterContext*) { put(r, kTextMark, text_bytes); };
        // Zero stands for a text that is still appearing, so the frame timer is left running by
        // default.
        wrapped.does(draw).returns(0);
        text.does(draw);
        sprite.does(draw);
        // Returns the width without its sign extension: -21 arrives as 0xFFEB, and the drawing
        // code has to narrow it to 16 signed bits to get -21 back.
        fake(0x800973E0, "text_width").does([this](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, static_cast<uint16_t>(text_width));
        });
    }
    static void record_edge(uint8_t*, RegisterContext* c) {
        current->edge_records.push_back(static_cast<uint32_t>(c->r17));
    }
    // Appends a command and moves the write pointer by `bytes` (at least the command).
    static void put(uint8_t* r, uint32_t w0, uint32_t bytes) {
        const uint32_t at = kiln::read32(r, kWritePointer);
        kiln::write32(r, at, w0);
        kiln::write32(r, at + 4, bytes);
        // Just the first 8 bytes are written, however far the pointer moves. A large `bytes`
        // therefore imitates an overlong draw without touching the memory behind the list.
        kiln::write32(r, kWritePointer, at + (bytes < 8 ? 8 : bytes));
    }
    // An overlay of script slot `n` of `type`, visible, opaque white, at the end of the draw list.
    OverlayRecord add(uint32_t k, uint32_t n, uint16_t type) {
        const ScriptSlot slot = script_slot(rdram, n);
        // Any nonzero cursor marks the script as still running; overlay_draw_all does not follow
        // the address.
        slot.set_cursor(0x80470000);
        slot.set_type(type);
        const OverlayRecord r = overlay_record(rdram, k);
        r.set_flags(kInUse | kVisible);
        for (uint32_t c = 0; c < 4; ++c) r.set_colour(c, 0xFF);
        r.set_source(kText);
        r.set_slot_index(static_cast<uint8_t>(n));
        r.set_next(kEnd);
        // Walks to the tail and links the new record there, so the draw order is the order of the
        // add() calls and not that of the indices. Record k must not be in the list yet: adding
        // the tail a second time would link it to itself, and the next walk would not end.
        uint8_t last = kiln::read8(rdram, kListHead);
        if (last == kEnd) {
            kiln::write8(rdram, kListHead, static_cast<uint8_t>(k));
        } else {
            while (overlay_record(rdram, last).next() != kEnd) last = overlay_record(rdram, last).next();
            overlay_record(rdram, last).set_next(static_cast<uint8_t>(k));
        }
        return r;
    }
    std::vector<uint32_t> list(uint32_t buffer) {
        std::vector<uint32_t> words;
        // The end comes from the shared write pointer, so `buffer` has to be the one drawn last.
        const uint32_t end = kiln::read32(rdram, kWritePointer);
        for (uint32_t a = buffer; a < end; a += 4) words.push_back(kiln::read32(rdram, a));
        return words;
    }
};
DrawWorld* DrawWorld::current = nullptr;

// Even without overlays the list holds two commands, four words in all. The selector goes from 0
// to 1 and back, which sends the second call to the other buffer.
TEST(OverlayDrawAll, AnEmptyListStillCallsTheViewSetUpAndEndsAndTheBuffersAlternate) {
    DrawWorld w;
    w.call(overlay_draw_all);
    EXPECT_EQ(w.list(kBufferA), (std::vector<uint32_t>{0xDE000000, 0x01000138, 0xDF000000, 0}));
    ASSERT_EQ(w.call_second.call_count(), 1u);
    EXPECT_EQ(w.call_second.calls()[0].args[0], kBufferA);
    EXPECT_EQ(kiln::read16(w.rdram, kListSelector), 1);
    w.call(overlay_draw_all);
    EXPECT_EQ(w.call_second.calls()[1].args[0], kBufferB);
    EXPECT_EQ(kiln::read16(w.rdram, kListSelector), 0);
}

// The far corners show that the size is added before clipping: x = -10 and width 50 end at 40, not
// at 50. With both corners off the top left, the rectangle shrinks to nothing at the origin but
// its commands are still written.
TEST(OverlayDrawAll, RectanglesClipNegativeCornersToZeroAndPassTheirRecordToTheEdgeHook) {
    struct Case {
        const char* name;
        int16_t x, y;
        uint16_t width, height;
        uint32_t ulx, uly, lrx, lry;
    };
    const Case cases[] = {
        {"inside", 10, 20, 50, 30, 10, 20, 60, 50},
        {"left of the screen", -10, 20, 50, 30, 0, 20, 40, 50},
        {"above the screen", 10, -5, 50, 30, 10, 0, 60, 25},
        {"wholly off the top-left", -100, -100, 50, 50, 0, 0, 0, 0},
        {"past the right and bottom", 300, 200, 40, 60, 300, 200, 340, 260},
    };
    for (const Case& c : cases) {
        DrawWorld w;
        const OverlayRecord r = w.add(3, 5, 53);
        r.set_x(c.x);
        r.set_y(c.y);
        r.set_width(c.width);
        r.set_height(c.height);
        // Red 0x10 and alpha 0x80, with green and blue left at 0xFF by add(), make the colour word
        // 0x10FFFF80 expected below.
        r.set_colour(0, 0x10);
        r.set_colour(3, 0x80);
        w.call(overlay_draw_all);
        // For a rectangle the mode set-up comes before the colour, the reverse of the order used
        // for texts and images.
        const std::vector<uint32_t> expected = {0xDE000000,
                                                0x01000138,
                                                kModeMark | 3,
                                                0,
                                                0xFA000000,
                                                0x10FFFF80,
                                                0xF6000000 | c.lrx << 14 | c.lry << 2,
                                                c.ulx << 14 | c.uly << 2,
                                                0xDF000000,
                                                0};
        EXPECT_EQ(w.list(kBufferA), expected) << c.name;
        EXPECT_EQ(w.edge_records, (std::vector<uint32_t>{r.addr})) << c.name;
    }
}

TEST(OverlayDrawAll, TextStartsAtTheAlignedX) {
    struct Case {
        uint16_t align;
        int16_t width;
        int32_t x;
    };
    // x = 100; centred takes half the width rounded towards minus infinity: 21 >> 1 = 10, -21 >> 1 = -11.
    for (Case c : {Case{0, 21, 100}, Case{1, 21, 79}, Case{2, 21, 90}, Case{3, 21, 100}, Case{2, -21, 111}}) {
        DrawWorld w;
        w.text_width = c.width;
        const OverlayRecord r = w.add(0, 0, 50);
        r.set_x(100);
        r.set_y(40);
        r.set_flags(static_cast<uint16_t>(r.flags() | c.align));
        kiln::write32(w.rdram, 0x80074F48, kiln::f32_bits(0.5f));
        w.call(overlay_draw_all);
        ASSERT_EQ(w.text.call_count(), 1u);
        const auto call = w.text.calls()[0];
        EXPECT_EQ(static_cast<int32_t>(call.args[3]), c.x) << c.align << " " << c.width;
        // The stack holds y and then the text scale twice, for both directions; the record's own
        // scale is not used for type 50.
        EXPECT_EQ(call.stack_args, (std::vector<uint32_t>{40, kiln::f32_bits(0.5f), kiln::f32_bits(0.5f)}));
    }
}

// The indices are deliberately out of order: the list runs 4, 2, 9, 1, 7, 0. A walk by index would
// draw record 0 first, and the x of 33 would then turn up in the first call instead of the second.
TEST(OverlayDrawAll, SkipsEndedHiddenTransparentAndEmptyOverlaysInListOrder) {
    DrawWorld w;
    w.add(4, 0, 52);                               // drawn
    w.add(2, 1, 52).set_colour(3, 0);              // transparent
    const OverlayRecord hidden = w.add(9, 2, 52);  // hidden
    hidden.set_flags(kInUse);
    w.add(1, 3, 52).set_source(0);  // nothing to draw
    w.add(7, 4, 52);                // its script has ended
    // Has to follow add(), which sets a nonzero cursor.
    script_slot(w.rdram, 4).set_cursor(0);
    w.add(0, 5, 52).set_x(33);  // drawn
    w.call(overlay_draw_all);
    ASSERT_EQ(w.sprite.call_count(), 2u);
    EXPECT_EQ(w.sprite.calls()[0].args[1], kText);
    EXPECT_EQ(w.sprite.calls()[1].args[2], 33u);
}

TEST(OverlayDrawAll, AnOverlayWhoseImageIsNotInRdramIsNotDrawn) {
    for (uint32_t source : {0x00001000u, 0xA0000000u, 0xFFFFFFFFu}) {
        DrawWorld w;
        w.add(0, 0, 52).set_source(source);
        w.add(1, 1, 50).set_source(source);
        w.call(overlay_draw_all);
        EXPECT_EQ(w.sprite.call_count() + w.text.call_count(), 0u) << source;
        // Four words are the view set-up and the end command alone, so the source is checked
        // before any colour or mode is written.
        EXPECT_EQ(w.list(kBufferA).size(), 4u) << source;
    }
}

TEST(OverlayDrawAll, ImagesChooseTheirRenderModeByFormatAndAlpha) {
    struct Case {
        uint8_t format, alpha;
        uint32_t mode;
    };
    // The opaque case of format 4 still expects mode 2, which shows that the format is looked at
    // before the alpha.
    for (Case c : {Case{3, 0x80, 2}, Case{4, 0xFF, 2}, Case{0, 0xFF, 1}, Case{1, 0x80, 4}}) {
        DrawWorld w;
        w.add(0, 0, 52).set_colour(3, c.alpha);
        kiln::write8(w.rdram, kText, c.format);
        w.call(overlay_draw_all);
        ASSERT_EQ(w.mode.call_count(), 1u);
        EXPECT_EQ(w.mode.calls()[0].args[1], c.mode) << int{c.format} << " " << int{c.alpha};
    }
}

TEST(OverlayDrawAll, AFinishedWrappedTextStopsItsFrameTimer) {
    // Runs both results: 0 leaves the timer at 3.0 and 1 sets it to 0.
    for (uint32_t finished : {0u, 1u}) {
        DrawWorld w;
        w.wrapped.returns(finished);
        const OverlayRecord r = w.add(0, 0, 51);
        r.set_frame_timer(3.0f);
        r.set_frame(12);
        r.set_width(200);
        w.call(overlay_draw_all);
        EXPECT_EQ(r.frame_timer(), finished != 0 ? 0.0f : 3.0f);
        ASSERT_EQ(w.wrapped.call_count(), 1u);
        // Stack arguments start at the fifth one: y, two scales, width, alignment and frame. Width
        // is therefore index 3 and frame index 5.
        EXPECT_EQ(w.wrapped.calls()[0].stack_args[3], 200u);
        EXPECT_EQ(w.wrapped.calls()[0].stack_args[5], 12u);
    }
}

TEST(OverlayDrawAll, OverlaysThatFitAreDrawnAndNothingIsWrittenPastTheList) {
    // The game's own image drawing, so that what an image writes is what the console's routine writes.
    struct Case {
        const char* name;
        uint32_t strips;  // of each of the three images
        uint32_t images;  // images in the list
    };
    // Each image: colour 8 + mode 8 + palette set-up 8 + strips x 80 (a block load of 7, a rectangle of 3).
    const Case cases[] = {
        // 8 + 2 x 7144 = 14296 used; a third image would end at 21440, past the 18400 bytes.
        {"a third image would pass the end", 89, 2},
        // 8 + 2 x 7224 = 14456 used; the rectangle of 24 bytes still fits.
        {"a small rectangle after two large images", 90, 2},
    };
    constexpr uint32_t kImage = 0x80490000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawWorld w;
        // The same address is faked again, now running the game's routine while still counting
        // calls.
        auto& sprite = w.fake(0x8007C9B8, "sprite_draw_paletted").does(sprite_draw_paletted);
        kiln::write8(w.rdram, kImage + image::kFormat, 0);  // RGBA: a palette set-up of one command
        kiln::write8(w.rdram, kImage + image::kSize, 2);
        // Strips of one by one texel make the width equal the number of strips, so the size of an
        // image's commands can be set exactly.
        kiln::write16(w.rdram, kImage + image::kWidth, static_cast<uint16_t>(c.strips));
        kiln::write16(w.rdram, kImage + image::kHeight, 1);
        kiln::write16(w.rdram, kImage + image::kStripWidth, 1);
        kiln::write16(w.rdram, kImage + image::kStripHeight, 1);
        kiln::write32(w.rdram, kImage + image::kTexels, 0x80491000);
        for (uint32_t k = 0; k < 3; ++k) w.add(k, k, 52).set_source(kImage);
        // The rectangle comes after the image that does not fit, which proves that the walk goes
        // on past a refused overlay.
        w.add(3, 3, 53);
        // What lies after the list: the other buffer, in the game.
        for (uint32_t a = kBufferA + kListBytes; a < kBufferA + kListBytes + 0x2000; a += 4)
            kiln::write32(w.rdram, a, 0x5A5A5A5A);
        w.call(overlay_draw_all);
        // The 24 bytes are the colour, mode and palette commands. With 89 strips an image takes 24
        // + 7120 = 7144 bytes.
        const uint32_t image_bytes = 24 + 80 * c.strips;
        const uint32_t end = kiln::read32(w.rdram, kWritePointer);
        EXPECT_EQ(sprite.call_count(), c.images);
        // The first 8 is the view set-up, 24 the rectangle's three commands and the last 8 the end
        // command: 14328 bytes in the first case.
        EXPECT_EQ(end, kBufferA + 8 + c.images * image_bytes + 24 + 8) << "the rectangle is drawn";
        // The rectangle has neither position nor size, so the fill command carries no coordinate
        // bits.
        EXPECT_EQ(kiln::read32(w.rdram, end - 16), 0xF6000000u);
        EXPECT_EQ(kiln::read32(w.rdram, end - 8), 0xDF000000u);
        uint32_t written_past = 0;
        // Counts changed bytes behind the list, word by word; an overrun would show here even if
        // the pointer had been put back.
        for (uint32_t a = kBufferA + kListBytes; a < kBufferA + kListBytes + 0x2000; a += 4)
            written_past += kiln::read32(w.rdram, a) != 0x5A5A5A5A ? 4 : 0;
        EXPECT_EQ(written_past, 0u);
    }
}

TEST(OverlayDrawAll, AnOverlayThatWritesMoreThanItsRoutinesCanIsTakenBackAndTheListStillEnds) {
    // Stand-ins that write more than the console's image drawing could (as a routine a mod replaced may):
    // what passes the list is taken back.
    struct Case {
        const char* name;
        uint32_t bytes;  // what each image's draw appends
        uint32_t drawn;  // images kept in the list
    };
    const Case cases[] = {
        // 8 + 2 x (8 colour + 8 mode + 7000) = 14040; the third and fourth pass the list.
        {"two of 7000 fit", 7000, 2},
        // 8 + 3 x 5016 = 15056; the fourth passes the list.
        {"three of 5000 fit", 5000, 3},
    };
    for (const Case& c : cases) {
        DrawWorld w;
        // The setting applies to the sprite fake as well as to the text fakes.
        w.text_bytes = c.bytes;
        for (uint32_t k = 0; k < 4; ++k) w.add(k, k, 52);
        w.call(overlay_draw_all);
        const uint32_t end = kiln::read32(w.rdram, kWritePointer);
        // Each kept image takes its draw plus 16 bytes for colour and mode. With 7000 the third
        // would reach 21056, so the pointer returns to 14040 and the end command brings it to
        // 14048.
        EXPECT_EQ(end, kBufferA + 8 + c.drawn * (c.bytes + 16) + 8) << c.name;
        EXPECT_EQ(kiln::read32(w.rdram, end - 8), 0xDF000000u) << c.name;
        EXPECT_LE(end - kBufferA, kListBytes) << c.name;
        // All four are called because the bound is taken from the image and not from what the fake
        // appends. The overrun is noticed after the draw.
        EXPECT_EQ(w.sprite.call_count(), 4u) << c.name;
    }
}

}  // namespace
}  // namespace game
