/*
 * The encoder and decoder run on emulated memory, and their results are checked at two levels: the
 * text and pending state that a caller sees, and the 50-bit payload below the text. For the
 * second, the helpers call the mixing routines directly, which lets a test inspect single fields
 * or spell codes that the encoder would never write. The tests cover the round trip, the limits of
 * each field, refusal without side effects and the special case of step 27.
 */
#include "match/progress_code.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "system/codes.hpp"
#include "testing/game_world.hpp"
#include "testing/progress_code_fixture.hpp"

namespace game {
namespace {

using testing::kTypedText;

// Takes the ten characters and their NUL, 11 bytes in all, so it ends well before kElement.
constexpr uint32_t kOut = 0x80300100;
constexpr uint32_t kElement = 0x80301000;  // the menu element the screens would have set up

// The order is that of the four pending words in memory. It differs from the encoder's arguments,
// where the counter comes after both scores.
struct MissionState {
    uint32_t step, counter, score_a, score_b;
    bool operator==(const MissionState&) const = default;
};

struct ProgressWorld : testing::GameWorld {
    ProgressWorld() {
        testing::plant_progress_code_data(rdram);
        kiln::write32(rdram, kMenuElement, kElement);
        kiln::write32(rdram, kDifficultyWord, 1);
        // With the flag set, step 27 decodes as itself; the test of that step overrides it.
        kiln::write8(rdram, kStep27Kept, 1);
        label = &fake(kUiChoice3Text, "menu_difficulty_label_set");
    }
    std::string encode(uint32_t step, int32_t a, int32_t b, int32_t counter) {
        // The buffer address is the fifth argument, which the encoder takes from the stack.
        call(progress_code_encode,
             {step, static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(counter), kOut});
        return testing::read_text(rdram, kOut);
    }
    // Returns v0: 1 accepted, 0 refused. The text has to be in emulated memory first, since the
    // decoder gets only its address.
    uint32_t decode(const std::string& text) {
        testing::type_text(rdram, text);
        return call(progress_code_decode, {kTypedText});
    }
    MissionState pending() const {
        return {u32(kPendingMissionState), u32(kPendingMissionState + 4), u32(kPendingMissionState + 8),
                u32(kPendingMissionState + 12)};
    }
    // The payload a code carries, read back with the game's own unmixing.
    uint64_t payload(const std::string& code) {
        uint64_t v = 0;
        // The first character holds the highest five bits. Each character must be in the alphabet,
        // because find would otherwise add npos to the value.
        for (char c : code) v = v * 32 + testing::kTestAlphabet.find(c);
        // The 64-bit value travels as two words, the upper one first.
        kiln::call(rdram, ctx, password_unmix50, {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)});
        return kiln::result_u64(ctx);
    }
    // The code of any 50-bit payload, spelt as the encoder spells it.
    std::string code_of(uint64_t payload) {
        // Nothing is capped or checked here, so a payload with step 63 or difficulty code 3 still
        // gets a well-spelt code.
        kiln::call(rdram, ctx, password_mix50, {static_cast<uint32_t>(payload >> 32), static_cast<uint32_t>(payload)});
        const uint64_t v = kiln::result_u64(ctx);
        std::string s;
        // Ten groups of five bits, from bits 45 to 49 down to bits 0 to 4.
        for (int i = 9; i >= 0; --i) s.push_back(testing::kTestAlphabet[(v >> (5 * i)) & 31]);
        return s;
    }
    kiln::testing::FakeFunction* label;
};

// The parameters run from the lowest bits up, with score B before score A; the widths are 8, 8, 6,
// 13, 13 and 2 bits. Values are not masked, so one that is too wide would spill into the next
// field.
uint64_t fields(uint64_t check, uint64_t counter5, uint64_t step, uint64_t b100, uint64_t a100, uint64_t code) {
    return check | counter5 << 8 | step << 16 | b100 << 22 | a100 << 35 | code << 48;
}

TEST(ProgressCodes, AStateEncodedAndDecodedComesBackWithItsDifficulty) {
    ProgressWorld w;
    kiln::write32(w.rdram, kDifficultyWord, 3);
    const std::string code = w.encode(12, 1200, 3400, 30);
    ASSERT_EQ(code.size(), 10u);
    for (char c : code) EXPECT_NE(testing::kTestAlphabet.find(c), std::string::npos) << code;
    // 30 / 5 = 6, 3400 / 100 = 34, 1200 / 100 = 12, difficulty word 3 is code 2.
    EXPECT_EQ(w.payload(code), fields(kProgressCodeCheck, 6, 12, 34, 12, 2));

    // Changed between the two calls, so that the 3 found after decoding can only have come from
    // the code.
    kiln::write32(w.rdram, kDifficultyWord, 1);
    EXPECT_EQ(w.decode(code), 1u);
    EXPECT_EQ(w.pending(), (MissionState{12, 30, 1200, 3400}));
    EXPECT_EQ(w.u32(kDifficultyWord), 3u);
    ASSERT_EQ(w.label->call_count(), 1u);
    EXPECT_EQ(w.label->calls()[0].args[0], kElement + 0x230);
}

// Scores are stored in hundreds and the counter in fives, so 1299 comes back as 1200 and 7 as 5.
// The caps protect the neighbouring fields: 900000 uncapped would give 9000, more than 13 bits
// hold, and would carry into the difficulty bits.
TEST(ProgressCodes, EncodingCapsAndTruncatesEachField) {
    struct Row {
        const char* name;
        int32_t a, b, counter;
        uint64_t a100, b100, counter5;
        MissionState decoded;
    };
    const Row rows[] = {
        {"score A above the cap stores 8191", 900000, 0, 0, 8191, 0, 0, {3, 0, 819100, 0}},
        {"score B above the cap stores 8191", 0, 819199, 0, 0, 8191, 0, {3, 0, 0, 819100}},
        {"scores keep whole hundreds", 1299, 99, 0, 12, 0, 0, {3, 0, 1200, 0}},
        {"counter 7 stores 1", 0, 0, 7, 0, 0, 1, {3, 5, 0, 0}},
        {"counter above 1275 stores 255", 0, 0, 5000, 0, 0, 255, {3, 1275, 0, 0}},
    };
    for (const Row& r : rows) {
        ProgressWorld w;
        const std::string code = w.encode(3, r.a, r.b, r.counter);
        EXPECT_EQ(w.payload(code), fields(kProgressCodeCheck, r.counter5, 3, r.b100, r.a100, 0)) << r.name;
        EXPECT_EQ(w.decode(code), 1u) << r.name;
        EXPECT_EQ(w.pending(), r.decoded) << r.name;
    }
}

TEST(ProgressCodes, DifficultyWordTravelsAsTwoBits) {
    struct Row {
        int32_t word;
        uint64_t code;
        uint32_t decoded;
    };
    // Words outside 1..3 are taken as the easiest difficulty.
    const Row rows[] = {{1, 0, 1}, {2, 1, 2}, {3, 2, 3}, {0, 0, 1}, {7, 0, 1}};
    for (const Row& r : rows) {
        ProgressWorld w;
        kiln::write32(w.rdram, kDifficultyWord, static_cast<uint32_t>(r.word));
        const std::string code = w.encode(0, 0, 0, 0);
        // The difficulty is the top field, so the shift leaves it alone.
        EXPECT_EQ(w.payload(code) >> 48, r.code) << r.word;
        // 9 is a word that decoding cannot produce, so a decoder that failed to write the
        // difficulty would be noticed.
        kiln::write32(w.rdram, kDifficultyWord, 9);
        EXPECT_EQ(w.decode(code), 1u) << r.word;
        EXPECT_EQ(w.u32(kDifficultyWord), r.decoded) << r.word;
    }
}

TEST(ProgressCodes, StepsFrom32OnWriteTheImagesTextInsteadOfACode) {
    // 32 is the first step without a code, and 0xFFFFFFFF shows that the step is compared as
    // unsigned.
    for (uint32_t step : {32u, 40u, 0xFFFFFFFFu}) {
        ProgressWorld w;
        EXPECT_EQ(w.encode(step, 1200, 3400, 30), testing::kTestNoCodeText) << step;
    }
    ProgressWorld w;
    const std::string last = w.encode(31, 0, 0, 0);
    EXPECT_EQ(w.payload(last), fields(kProgressCodeCheck, 0, 31, 0, 0, 0));
}

TEST(ProgressCodes, RefusedCodesLeaveEverythingAsItWas) {
    ProgressWorld probe;
    // In the payload this state is counter 10 / 5 = 2, step 5, score B 200 / 100 = 2, score A 100
    // / 100 = 1 and difficulty code 0. The rows built with code_of change one of these fields or
    // the check, so each refusal has a single cause.
    const std::string good = probe.encode(5, 100, 200, 10);
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"nine letters", good.substr(0, 9)},
        {"eleven letters", good + "A"},
        {"empty", ""},
        {"a letter outside the alphabet", good.substr(0, 4) + "I" + good.substr(5)},
        {"a lower-case letter",
         [&] {
             std::string s = good;
             s[0] = 'a';
             return s;
         }()},
        {"wrong check field", probe.code_of(fields(kProgressCodeCheck ^ 1, 2, 5, 2, 1, 0))},
        {"step 32", probe.code_of(fields(kProgressCodeCheck, 2, 32, 2, 1, 0))},
        {"step 63", probe.code_of(fields(kProgressCodeCheck, 2, 63, 2, 1, 0))},
        {"difficulty code 3", probe.code_of(fields(kProgressCodeCheck, 2, 5, 2, 1, 3))},
    };
    for (const Row& r : rows) {
        ProgressWorld w;
        // None of these values, nor the difficulty word 2 below, matches what the good code would
        // store, so a partial write before a refusal shows up.
        const MissionState before{77, 88, 99, 111};
        kiln::write32(w.rdram, kPendingMissionState, before.step);
        kiln::write32(w.rdram, kPendingMissionState + 4, before.counter);
        kiln::write32(w.rdram, kPendingMissionState + 8, before.score_a);
        kiln::write32(w.rdram, kPendingMissionState + 12, before.score_b);
        kiln::write32(w.rdram, kDifficultyWord, 2);
        EXPECT_EQ(w.decode(r.text), 0u) << r.name;
        EXPECT_EQ(w.pending(), before) << r.name;
        EXPECT_EQ(w.u32(kDifficultyWord), 2u) << r.name;
        EXPECT_EQ(w.label->call_count(), 0u) << r.name;
    }
    ProgressWorld w;
    EXPECT_EQ(w.decode(good), 1u) << "the unchanged code is good";
    // Shows that the rows' base fields are accepted, and so that the altered field is what gets
    // them refused.
    EXPECT_EQ(w.decode(probe.code_of(fields(kProgressCodeCheck, 2, 5, 2, 1, 0))), 1u) << "so are the rows' own fields";
}

TEST(ProgressCodes, Step27ContinuesAt28UntilItsFlagIsSet) {
    for (uint8_t flag : {0, 1}) {
        ProgressWorld w;
        kiln::write8(w.rdram, kStep27Kept, flag);
        // The encoder stores 27 in both rounds; the flag acts only when the code is decoded.
        ASSERT_EQ(w.decode(w.encode(27, 0, 0, 0)), 1u);
        EXPECT_EQ(w.pending().step, flag == 0 ? 28u : 27u) << int{flag};
    }
}

}  // namespace
}  // namespace game
