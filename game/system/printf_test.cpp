/*
 * Runs the formatted printing, string and division routines on a planted RDRAM and compares the
 * results with fixed strings or with the host C library. The fixture plants the tables the
 * routines read, lays arguments out as a variadic call would, and calls either lib_sprintf, to
 * check the finished text, or lib_fmt_engine with a host output routine, to check how a field is
 * cut into pieces. Those output routines share one global list of pieces, which is emptied before
 * each engine run. Where the game's rules differ from C, the expected text is written out or the
 * case is skipped.
 */
#include "system/printf.hpp"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "system/table_test_world.hpp"

namespace {

// The variable exists only so that its initialiser runs the call during static initialisation,
// before any test starts; the attribute keeps the unused name from raising a warning.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using kiln::testing::TestContext;
using kiln::testing::TestRdram;
namespace fmt = game::fmt;

// The areas lie 0x10000 bytes apart, so the 4096 bytes filled at kDest before a call cannot reach
// the format or the planted strings.
constexpr uint32_t kDest = 0x80500000;
constexpr uint32_t kFormat = 0x80510000;
constexpr uint32_t kStrings = 0x80520000;
// Nothing is planted in RDRAM at these two addresses. SetUp registers host functions under them,
// and the tests pass the address as the engine's output routine.
constexpr uint32_t kRecorderAddress = 0x80600000;  // an output routine that records its pieces
constexpr uint32_t kStopperAddress = 0x80600100;   // one that stops after two pieces

// Global because the output routines are plain functions with a fixed signature and cannot reach
// the fixture.
std::vector<std::string> pieces;
void record_piece(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t arg = kiln::arg_u32(ctx, 0);
    const uint32_t text = kiln::arg_u32(ctx, 1);
    const uint32_t count = kiln::arg_u32(ctx, 2);
    std::string s(count, '\0');
    kiln::copy_from_rdram(rdram, text, s.data(), count);
    pieces.push_back(s);
    // The next argument is the old one plus the count, as a destination pointer would advance.
    // Starting from 0x1000 it stays non-zero for the pieces recorded here, so the engine goes on.
    kiln::ret_u32(ctx, arg + count);
}
// The piece is recorded before the list is measured, so the second one still appears in the list
// although the engine is told to stop there.
void stop_after_two(uint8_t* rdram, RegisterContext* ctx) {
    record_piece(rdram, ctx);
    if (pieces.size() >= 2) kiln::ret_u32(ctx, 0);
}

// A string argument given as host text: lay_out plants the text in RDRAM and passes its address.
struct Str {
    std::string text;
};
// An address passed as it is, for %p, for the targets of %n and for a null string.
struct Ptr {
    uint32_t addr;
};
using Arg = std::variant<int32_t, uint32_t, int64_t, uint64_t, double, Str, Ptr>;

class Printf : public ::testing::Test {
protected:
    void SetUp() override {
        kiln::testing::plant_string(rdram, fmt::kQualifierChars, "hlL");
        kiln::testing::plant_string(rdram, fmt::kFlagChars, " +-#0");
        // The order follows the flag characters planted above: ' ' is 1, '+' is 2, '-' is 4, '#'
        // is 8 and '0' is 16. Changing one list without the other would give a character the wrong
        // flag.
        kiln::testing::plant_words(rdram, fmt::kFlagWords, {1, 2, 4, 8, 16});
        kiln::testing::plant_bytes(rdram, fmt::kWidthPadding, std::vector<uint8_t>(32, ' '));
        kiln::testing::plant_bytes(rdram, fmt::kZeroPadding, std::vector<uint8_t>(32, '0'));
        kiln::testing::plant_string(rdram, fmt::kDigits, "0123456789abcdef");
        kiln::testing::plant_string(rdram, fmt::kDigitsUpper, "0123456789ABCDEF");
        // Entry i holds 10 to the power 2^i, so an exponent is a sum of entries: 10^13 is 1e8 *
        // 1e4 * 1e1, entries 3, 2 and 0.
        kiln::testing::plant_doubles(rdram, fmt::kPowersOfTen, {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256});
        kiln::testing::plant_string(rdram, fmt::kNanText, "NaN");
        kiln::testing::plant_string(rdram, fmt::kInfinityText, "Inf");
        kiln::testing::plant_string(rdram, fmt::kNoDigitsText, "0");
        kiln::testing::plant_doubles(rdram, fmt::kEightDigitScale, {1e8});

        // Registered under its game address because the engine receives its output routine as an
        // address, not as a host function.
        kiln::add_loaded_function(static_cast<int32_t>(game::kLibSprintfAppend), game::lib_sprintf_append);
        kiln::add_loaded_function(static_cast<int32_t>(kRecorderAddress), record_piece);
        kiln::add_loaded_function(static_cast<int32_t>(kStopperAddress), stop_after_two);
        pieces.clear();
    }

    // Lays the arguments out as a variadic call after (destination, format) does: words 4-aligned,
    // 64-bit values and doubles 8-aligned, offsets 8 and 12 in a2 and a3, the rest on the stack.
    void lay_out(const std::vector<Arg>& args, std::vector<uint32_t>& regs) {
        const uint32_t sp = static_cast<uint32_t>(ctx->r29);
        // Offsets 0 and 4 belong to the destination and the format, which travel in a0 and a1.
        uint32_t offset = 8;
        uint32_t next_string = kStrings;
        auto word = [&](uint32_t v) {
            kiln::write32(rdram, sp + offset, v);
            offset += 4;
        };
        auto dword = [&](uint64_t v) {
            // Rounding up can leave a hole. After one word the offset is 12, so a double goes to
            // 16 and the slot of a3 at 12 keeps its old contents.
            offset = (offset + 7) & ~7u;
            kiln::write64(rdram, sp + offset, v);
            offset += 8;
        };
        for (const Arg& a : args) {
            // A variant holds one alternative, so one of these tests succeeds per argument. The
            // C++ type written in the test decides the size laid out: 1 takes four bytes, while
            // 1.0 or an int64_t takes eight.
            if (auto* i = std::get_if<int32_t>(&a)) word(static_cast<uint32_t>(*i));
            if (auto* u = std::get_if<uint32_t>(&a)) word(*u);
            if (auto* l = std::get_if<int64_t>(&a)) dword(static_cast<uint64_t>(*l));
            if (auto* ul = std::get_if<uint64_t>(&a)) dword(*ul);
            if (auto* d = std::get_if<double>(&a)) dword(std::bit_cast<uint64_t>(*d));
            if (auto* p = std::get_if<Ptr>(&a)) word(p->addr);
            if (auto* s = std::get_if<Str>(&a)) {
                kiln::testing::plant_string(rdram, next_string, s->text);
                word(next_string);
                // The step is at least the length plus 9, which leaves room for the NUL, and keeps
                // the next string 8-aligned: "tank" gives (4 + 16) & ~7 = 16.
                next_string += static_cast<uint32_t>(s->text.size() + 16) & ~7u;
            }
        }
        // Read back only after the whole list is written, so a 64-bit value at offset 8 is split
        // over a2 and a3, high word first. With fewer arguments these are leftover stack words,
        // which the format does not consume.
        regs = {kiln::read32(rdram, sp + 8), kiln::read32(rdram, sp + 12)};
    }

    std::string sprintf(const std::string& format, const std::vector<Arg>& args = {}) {
        kiln::testing::plant_string(rdram, kFormat, format);
        std::vector<uint32_t> regs;
        lay_out(args, regs);
        // The non-zero filler makes sure that a NUL found at the returned index was written by
        // this call and not left by an earlier one. Expected output has to stay below 4096
        // characters.
        kiln::testing::plant_bytes(rdram, kDest, std::vector<uint8_t>(4096, 0x7F));
        const uint32_t sp = static_cast<uint32_t>(ctx->r29);
        kiln::call(rdram, ctx, game::lib_sprintf, {kDest, kFormat, regs[0], regs[1]});
        const auto n = static_cast<uint32_t>(ctx->r2);
        // The routine must give back the stack pointer it was called with; lay_out uses it as the
        // base for the next call's arguments.
        EXPECT_EQ(static_cast<uint32_t>(ctx->r29), sp);
        EXPECT_EQ(kiln::read8(rdram, kDest + n), 0) << "the result is the index of the NUL";
        std::string out(n, '\0');
        kiln::copy_from_rdram(rdram, kDest, out.data(), n);
        return out;
    }

    // The pieces the engine hands to its output routine, and its count.
    std::vector<std::string> engine_pieces(const std::string& format, const std::vector<Arg>& args, uint32_t output,
                                           uint32_t* count = nullptr) {
        kiln::testing::plant_string(rdram, kFormat, format);
        std::vector<uint32_t> regs;
        lay_out(args, regs);
        pieces.clear();
        const uint32_t sp = static_cast<uint32_t>(ctx->r29);
        // The engine takes the address of the arguments rather than registers, so it gets sp + 8
        // and regs goes unused. The output argument starts at 0x1000 because 0 means stop.
        const uint32_t n = kiln::call_u32(rdram, ctx, game::lib_fmt_engine, {output, 0x1000, kFormat, sp + 8});
        if (count != nullptr) *count = n;
        return pieces;
    }

    TestRdram rdram;
    TestContext ctx;
};

// The arguments go to the host unconverted, so their C types must match the format. Output must
// fit in 511 characters: vsnprintf returns the full length even when it cuts the text, and that
// length sizes the string.
std::string host_format(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return std::string(buf, static_cast<size_t>(n));
}

using Pieces = std::vector<std::string>;

TEST_F(Printf, FieldPiecesOfTheWorkedExamples) {
    // Width 5 less the sign and two digits leaves two places. They become spaces before the sign,
    // spaces after the digits, or with the 0 flag zeros between sign and digits.
    EXPECT_EQ(engine_pieces("%5d", {-42}, kRecorderAddress), (Pieces{"  ", "-", "42"}));
    EXPECT_EQ(engine_pieces("%-5d", {-42}, kRecorderAddress), (Pieces{"-", "42", "  "}));
    EXPECT_EQ(engine_pieces("%05d", {-42}, kRecorderAddress), (Pieces{"-", "00", "42"}));
    EXPECT_EQ(engine_pieces("%.3d", {7}, kRecorderAddress), (Pieces{"00", "7"}));
    // Zero with precision 0 has no digits, and the output routine is not called at all for an
    // empty field.
    EXPECT_EQ(engine_pieces("%.0d", {0}, kRecorderAddress), Pieces{});
    EXPECT_EQ(engine_pieces("%#x", {0}, kRecorderAddress), (Pieces{"0x", "0"}));
    EXPECT_EQ(engine_pieces("%5%", {}, kRecorderAddress), (Pieces{"    ", "%"}));
    EXPECT_EQ(engine_pieces("%f", {1.5}, kRecorderAddress), (Pieces{"1.5", "00000"}));
    // Six decimals are due and the digits supply four, so two zeros are sent as a piece of their
    // own, ahead of the exponent.
    EXPECT_EQ(engine_pieces("%e", {12345.0}, kRecorderAddress), (Pieces{"1.2345", "00", "e+04"}));
    // A decimal exponent of -4 is the last that %g prints in fixed form; the next value, with -5,
    // switches to exponent form.
    EXPECT_EQ(engine_pieces("%g", {0.0001}, kRecorderAddress), (Pieces{"0.", "000", "1"}));
    EXPECT_EQ(engine_pieces("%g", {0.00001}, kRecorderAddress), (Pieces{"1", "e-05"}));
    EXPECT_EQ(engine_pieces("%.3s", {Str{"abcdef"}}, kRecorderAddress), (Pieces{"abc"}));
    // Padding goes out 32 characters at a time.
    EXPECT_EQ(engine_pieces("%70d", {1}, kRecorderAddress),
              (Pieces{std::string(32, ' '), std::string(32, ' '), std::string(5, ' '), "1"}));
}

TEST_F(Printf, ConversionsOfTheGameDifferFromTheCLibraryWhereDocumented) {
    EXPECT_EQ(sprintf("%x", {0xFFFFFFFFu}), "ffffffff");
    // The l qualifier takes a 32-bit word and sign-extends it to 64 bits even for unsigned
    // conversions, so 0x80000000 under %lu becomes 2^64 - 2^31.
    EXPECT_EQ(sprintf("%lx", {0xFFFFFFFFu}), "ffffffffffffffff");
    EXPECT_EQ(sprintf("%lu", {0x80000000u}), "18446744071562067968");
    EXPECT_EQ(sprintf("%ld|%li", {-5, 0x80000000u}), "-5|-2147483648");
    EXPECT_EQ(sprintf("%p", {Ptr{0x80123456}}), "ffffffff80123456");
    EXPECT_EQ(sprintf("%#p", {Ptr{0x12}}), "12");
    // The # prefix is added to a zero value too, where C leaves it out. %#u also gains a leading
    // 0, as octal does.
    EXPECT_EQ(sprintf("%#x|%#X|%#o", {0u, 0u, 0u}), "0x0|0X0|00");
    EXPECT_EQ(sprintf("%#u", {5u}), "05");
    // An unknown conversion character prints itself, and the width still applies to it.
    EXPECT_EQ(sprintf("%y"), "y");
    EXPECT_EQ(sprintf("%3y"), "  y");
    // The fifth digit is read but does not enter the number, so 12345 counts as 1234, for a width
    // and for a precision alike.
    EXPECT_EQ(sprintf("%12345d", {1}).size(), 1234u);
    EXPECT_EQ(sprintf("%.12345d", {1}).size(), 1234u);
    EXPECT_EQ(sprintf("%f|%f|%e", {std::nan(""), -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::infinity()}),
              "NaN|-Inf|Inf");
    EXPECT_EQ(sprintf("%+f|%f", {std::numeric_limits<double>::infinity(), -std::nan("")}), "+Inf|-NaN");
    EXPECT_EQ(sprintf("%f|%e", {-0.0, 5e-324}), "-0.000000|0.000000e+00");  // denormals have no digits
    EXPECT_EQ(sprintf("%#g", {1e-5}), "1.e-05");                            // exponent form keeps no trailing zeros
    // C rounds exact halves to even on the host and would give "0" and "0.12".
    EXPECT_EQ(sprintf("%.0f|%.2f", {0.5, 0.125}), "1|0.13");                // exact halves round up
}

TEST_F(Printf, AgreesWithTheCLibraryOnIntegers) {
    struct Case {
        const char* format;
        int32_t value;
    };
    // In the %h cases only the low half, 0x8765, counts: %hd prints it as -30875 and %hu as 34661.
    // With a precision, as in %08.3d, the 0 flag is ignored and the padding is spaces.
    const Case cases[] = {
        {"%d", 0},        {"%d", -1},         {"%d", INT32_MIN},   {"%d", INT32_MAX},   {"%5d", 42},
        {"%-5d|", 42},    {"%05d", 42},       {"%+d", 42},         {"% d", 42},         {"%+ d", 42},
        {"% 05d", -3},    {"%.3d", -7},       {"%8.3d", 7},        {"%-8.3d|", 7},      {"%08.3d", 7},
        {"%.0d", 0},      {"%5.0d|", 0},      {"%i", -123456},     {"%u", -1},          {"%x", 0x1F},
        {"%X", 0xABCDEF}, {"%#x", 0x1F},      {"%#X", 0x1F},       {"%o", 8},           {"%#o", 8},
        {"%08x", 0xBEEF}, {"%-08x|", 0xBEEF}, {"%hd", 0x12348765}, {"%hu", 0x12348765}, {"%hx", 0x12348765},
        {"%c", 'Q'},      {"%3c|%-3c|", 'a'}, {"%%", 0},           {"a%db", 9},
    };
    for (const Case& c : cases) {
        std::string expected;
        // This format has two conversions and so needs the value twice; the others take it once.
        if (std::string(c.format) == "%3c|%-3c|") {
            expected = host_format(c.format, c.value, c.value);
            EXPECT_EQ(sprintf(c.format, {c.value, c.value}), expected) << c.format;
        } else {
            expected = host_format(c.format, c.value);
            EXPECT_EQ(sprintf(c.format, {c.value}), expected) << c.format;
        }
    }
    const int64_t longs[] = {0, 1, -1, INT64_MIN, INT64_MAX, 1234567890123456789, -987654321098765};
    for (int64_t v : longs) {
        // The host side spells %Ld as %lld, since L is only defined for floating-point conversions
        // in C.
        EXPECT_EQ(sprintf("%lld|%Ld|%llx|%llo|%20llu", {v, v, v, v, v}),
                  host_format("%lld|%lld|%llx|%llo|%20llu", static_cast<long long>(v), static_cast<long long>(v),
                              static_cast<unsigned long long>(v), static_cast<unsigned long long>(v),
                              static_cast<unsigned long long>(v)));
    }
    // A negative star width means left-justified: -6 with 3 prints "3" and five spaces.
    EXPECT_EQ(sprintf("%*d|%-*d|%*d|%.*d", {6, 1, 6, 2, -6, 3, 4, 5}),
              host_format("%*d|%-*d|%*d|%.*d", 6, 1, 6, 2, -6, 3, 4, 5));
    // A negative precision counts as none, so the zero prints as "0" instead of vanishing as it
    // does with precision 0.
    EXPECT_EQ(sprintf("%.*d", {-1, 0}), host_format("%.*d", -1, 0));
    EXPECT_EQ(sprintf("%s|%10s|%-10s|%.2s|%5.1s", {Str{"tank"}, Str{"tank"}, Str{"tank"}, Str{"tank"}, Str{"tank"}}),
              host_format("%s|%10s|%-10s|%.2s|%5.1s", "tank", "tank", "tank", "tank", "tank"));
}

TEST_F(Printf, AgreesWithTheCLibraryOnDoubles) {
    const char* formats[] = {"%f",   "%.2f", "%.0f",     "%10.3f", "%-10.1f|", "%+f",    "% f",  "%012.3f", "%#.0f",
                             "%e",   "%.3e", "%E",       "%.0e",   "%#.0e",    "%12.2e", "%g",   "%.10g",   "%G",
                             "%.3g", "%#g",  "%-12.4G|", "%.1e",   "%.2e",     "%.10e",  "%.2g", "%.1g"};
    // Several values carry when rounded: 9.9999 under %.2f becomes 10.00 and gains an integer
    // digit. 1.5 without decimals is an exact half on which both rounding rules give 2; adding 0.5
    // would make %.0f disagree.
    const double values[] = {
        0.0, 1.5, -2.71828, 100.0, 12345.678, 0.1, 3.14159265358979, 1e10, 1e-5, 123456789.0, 0.0001, 9.9999, 0.999999,
        1e20, 2.7e-8, -0.3, 42.4242, 1e100, 6.02214076e23, 1.7e-300, 0.07, 0.6, 0.0096, 999999.7, 0.000999, 7.0,
        // The scaled value of these has only one to three integer digits, so the digit that decides the
        // rounding of a short precision lies past the first group of eight.
        0.09648, 0.0964999, 0.0999996, 9.99996e-6, 0.0975312468135};
    for (const char* f : formats) {
        for (double v : values) {
            // In exponent form %#g differs from C, which prints 1e-5 as "1.00000e-05", so values
            // outside the fixed range are left out. Zero stays because it prints in fixed form.
            if (std::string(f) == "%#g" && (std::fabs(v) < 1e-4 || std::fabs(v) >= 1e6) && v != 0.0) continue;
            if (std::string(f).find('f') != std::string::npos && std::fabs(v) >= 1e17) continue;  // digits past 17
            EXPECT_EQ(sprintf(f, {v}), host_format(f, v)) << f << " of " << v;
        }
    }
    // None of the value's own digits is kept here: 0.07 with one decimal starts in the hundredths,
    // yet rounding must still produce the 1.
    EXPECT_EQ(sprintf("%.1f|%.0f|%.3f", {0.07, 0.6, 0.0009}), "0.1|1|0.001");  // first kept place rounds
}

TEST_F(Printf, WritesTheCountSoFarForN) {
    constexpr uint32_t kCount = 0x80530000;
    // The distinct fillers show which bytes each store changes.
    kiln::testing::plant_words(rdram, kCount, {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD});
    EXPECT_EQ(sprintf("abc%n", {Ptr{kCount}}), "abc");
    EXPECT_EQ(kiln::read32(rdram, kCount), 3u);
    EXPECT_EQ(sprintf("abcde%hn", {Ptr{kCount}}), "abcde");
    EXPECT_EQ(kiln::read16(rdram, kCount), 5u);
    // Depends on the two calls before it: the 3 stored by %n remains in the lower half while %hn
    // puts 5 in the upper half.
    EXPECT_EQ(kiln::read32(rdram, kCount), 0x00050003u);  // the halfword is the word's upper half
    // The L qualifier stores the count as 64 bits, so the target is 8-aligned.
    EXPECT_EQ(sprintf("%d%Ln", {77, Ptr{kCount + 8}}), "77");
    EXPECT_EQ(kiln::read64(rdram, kCount + 8), 2u);
}

TEST_F(Printf, EngineStopsWhenTheOutputRoutineAsksAndAtAFormatCutShort) {
    uint32_t count = 0;
    // The four padding spaces are recorded, but the routine answered 0 for them, so the count
    // covers only "ab". Nothing after that piece is sent.
    EXPECT_EQ(engine_pieces("ab%5dcd%d", {1, 2}, kStopperAddress, &count), (Pieces{"ab", "    "}));
    EXPECT_EQ(count, 2u);
    // Text before the unfinished conversion still goes out; the conversion itself adds nothing,
    // wherever the format breaks off.
    EXPECT_EQ(sprintf("abc%"), "abc");
    EXPECT_EQ(sprintf("abc%-0"), "abc");
    EXPECT_EQ(sprintf("abc%5.2"), "abc");
    EXPECT_EQ(sprintf("abc%ll"), "abc");
}

// Widths and precisions from '*' reach the field sums unchecked; the console's arithmetic wraps
// around there. The output routine stops each field after two pieces.
TEST_F(Printf, HugeStarWidthsAndPrecisionsWrapAround) {
    const std::string spaces(32, ' ');
    const std::string zeros(32, '0');
    struct Case {
        const char* format;
        std::vector<Arg> args;
        Pieces pieces;
    };
    const Case cases[] = {
        // Width -2^31 stays negative when negated: left-justified, 1 - 2^31 wraps to 2^31 - 1.
        {"%*d", {INT32_MIN, 5}, {"5", spaces}},
        // 1 + (2^31 - 2) + 1 characters: the sum wraps negative, so there is no leading padding.
        {"%+.*d", {INT32_MAX, 1}, {"+", zeros}},
        // The count of digits to generate wraps negative: no digits, then the precision's zeros.
        {"%-.*e", {INT32_MAX, 1.0}, {"0.", zeros}},
        {"%.*g", {INT32_MAX, 1.0}, {"0", "000"}},
    };
    for (const Case& c : cases) {
        uint32_t count = 99;
        // Without the stop, the first case would go on sending 2^31 - 1 spaces in pieces of 32.
        EXPECT_EQ(engine_pieces(c.format, c.args, kStopperAddress, &count), c.pieces) << c.format;
        EXPECT_EQ(count, c.pieces[0].size()) << c.format;
    }
}

TEST_F(Printf, NullStringPrintsEmpty) {
    EXPECT_EQ(sprintf("[%s]", {Ptr{0}}), "[]");
    // The null string has length 0, so the width is made up entirely of padding.
    EXPECT_EQ(sprintf("[%3s]", {Ptr{0}}), "[   ]");
}

TEST_F(Printf, StringHelpers) {
    kiln::testing::plant_string(rdram, kStrings, "hello");
    EXPECT_EQ(kiln::call_u32(rdram, ctx, game::lib_strlen, {kStrings}), 5u);
    EXPECT_EQ(kiln::call_u32(rdram, ctx, game::lib_strchr, {kStrings, 'l'}), kStrings + 2);
    // Only the low byte of the character argument is compared, so 0x100 + 'o' finds the 'o'.
    EXPECT_EQ(kiln::call_u32(rdram, ctx, game::lib_strchr, {kStrings, 0x100 + 'o'}), kStrings + 4);
    EXPECT_EQ(kiln::call_u32(rdram, ctx, game::lib_strchr, {kStrings, 0}), kStrings + 5);
    EXPECT_EQ(kiln::call_u32(rdram, ctx, game::lib_strchr, {kStrings, 'z'}), 0u);

    kiln::testing::plant_string(rdram, kStrings + 0x100, "xyz");
    // A count of 0 leaves the text untouched and still returns the destination.
    EXPECT_EQ(kiln::call_u32(rdram, ctx, game::lib_memcpy, {kStrings + 1, kStrings + 0x100, 0}), kStrings + 1);
    EXPECT_EQ(kiln::testing::read_string(rdram, kStrings), "hello");
    // The result points just past the copied characters, ready for the next piece. No NUL is
    // written, which is why the final 'o' of "hello" survives.
    EXPECT_EQ(kiln::call_u32(rdram, ctx, game::lib_sprintf_append, {kStrings + 1, kStrings + 0x100, 3}), kStrings + 4);
    EXPECT_EQ(kiln::testing::read_string(rdram, kStrings), "hxyzo");
}

TEST_F(Printf, WordDivisionAgreesWithTheCLibrary) {
    constexpr uint32_t kResult = 0x80540000;
    // The signs cover truncation toward zero: -7 / 2 gives -3 with remainder -1. INT32_MIN / -1 is
    // absent because it ends the program and has its own test.
    const int32_t cases[][2] = {{7, 2},          {-7, 2},         {7, -2},
                                {-7, -2},        {0, 5},          {INT32_MIN, 1},
                                {INT32_MIN, 2},  {INT32_MAX, -1}, {INT32_MIN, INT32_MAX},
                                {123456789, 10}, {5, 7},          {-5, 7}};
    for (const auto& c : cases) {
        kiln::call(rdram, ctx, game::lib_ldiv, {kResult, static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1])});
        const std::ldiv_t host = std::ldiv(c[0], c[1]);
        EXPECT_EQ(kiln::reads32(rdram, kResult), host.quot) << c[0] << " / " << c[1];
        EXPECT_EQ(kiln::reads32(rdram, kResult + 4), host.rem) << c[0] << " / " << c[1];
    }
}

TEST_F(Printf, WordDivisionBreaksOnZeroAndOverflow) {
    const int32_t cases[][2] = {{1, 0}, {0, 0}, {INT32_MIN, -1}};
    for (const auto& c : cases) {
        // The call runs in a child process, since the break ends the program. EXPECT_EXIT matches
        // only standard error, so standard output is redirected there first to have the report
        // seen on either stream.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                kiln::call(rdram, ctx, game::lib_ldiv,
                           {0x80540000, static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1])});
            },
            ::testing::ExitedWithCode(1), "Encountered break at original vram 0x80113990");
    }
}

TEST_F(Printf, LongDivisionAgreesWithTheCLibrary) {
    constexpr uint32_t kResult = 0x80540000;
    const int64_t cases[][2] = {
        {7, 2},          {-7, 2},         {7, -2},         {-7, -2}, {INT64_MIN, 10},
        {INT64_MAX, 16}, {INT64_MIN, -1}, {INT64_MAX, -1}, {0, 3},   {1234567890123456789, -1000},
        {-1, INT64_MIN}, {5, 0},          {-5, 0},         {0, 0}};
    for (const auto& c : cases) {
        const auto n = static_cast<uint64_t>(c[0]);
        const auto d = static_cast<uint64_t>(c[1]);
        // The 64-bit numerator must start at an even register, so a1 is skipped with a 0 and the
        // value goes in a2:a3. The denominator's two words follow on the stack, high word first.
        kiln::call(rdram, ctx, game::lib_lldiv,
                   {kResult, 0, static_cast<uint32_t>(n >> 32), static_cast<uint32_t>(n),
                    static_cast<uint32_t>(d >> 32), static_cast<uint32_t>(d)});
        int64_t quot;
        int64_t rem;
        // This case and the zero divisor are settled before std::lldiv is reached, because both
        // are undefined there and can trap on the host.
        if (c[0] == INT64_MIN && c[1] == -1) {
            quot = INT64_MIN;  // the quotient wraps as the processor's arithmetic does
            rem = 0;
        } else if (c[1] == 0) {
            quot = c[0] < 0 ? 1 : -1;  // the divider's result for a zero divisor, no host trap
            rem = c[0];
        } else {
            const std::lldiv_t host = std::lldiv(c[0], c[1]);
            quot = host.quot;
            rem = host.rem;
        }
        EXPECT_EQ(static_cast<int64_t>(kiln::read64(rdram, kResult)), quot) << c[0] << " / " << c[1];
        // The remainder follows the 64-bit quotient, hence offset 8 instead of the 4 used for the
        // word version.
        EXPECT_EQ(static_cast<int64_t>(kiln::read64(rdram, kResult + 8)), rem) << c[0] << " / " << c[1];
    }
}

}  // namespace
