/*
 * Checks version parsing, printing and ordering with tables of cases. Accepted texts are compared
 * part by part and printed again, refused ones must leave the output untouched, and each ordering
 * row is tested in both directions.
 */
#include "kiln/version.hpp"

#include <gtest/gtest.h>

namespace {

using kiln::Version;

TEST(VersionFromString, ParsesVersionsWithAndWithoutSuffix) {
    struct Case {
        const char* text;
        int32_t major, minor, patch;
        const char* suffix;
    };
    for (const Case& c : {
             // The rows cover the largest part, 65535, leading zeros, and a suffix that is a bare
             // sign or contains dots itself.
             Case{"1.2.3", 1, 2, 3, ""},
             Case{"0.1.11", 0, 1, 11, ""},
             Case{"1.2.3-beta", 1, 2, 3, "-beta"},
             Case{"1.2.3+x", 1, 2, 3, "+x"},
             Case{"65535.65535.65535", 65535, 65535, 65535, ""},
             Case{"007.0.0", 7, 0, 0, ""},
             Case{"1.2.3-", 1, 2, 3, "-"},
             Case{"1.2.3-rc.1+build.5", 1, 2, 3, "-rc.1+build.5"},
         }) {
        Version v;
        ASSERT_TRUE(Version::from_string(c.text, v)) << c.text;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.suffix, c.suffix) << c.text;
        // Built from the expected numbers and not from the input text, since "007.0.0" prints as
        // "7.0.0".
        EXPECT_EQ(v.to_string(),
                  std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.patch) + c.suffix);
    }
}

TEST(VersionFromString, RefusesMalformedTextAndLeavesTheOutputAlone) {
    // Among these are missing and empty parts, signs, spaces, values one above the limit, and
    // digit runs too long for any integer type.
    for (const char* text : {
             "",
             "1",
             "1.",
             "1.2",
             "1..3",
             ".1.2",
             "1.2.",
             "1.2.3beta",
             "1.2.65536",
             "65536.0.0",
             "0.65536.0",
             "a.b.c",
             "1.2.3.4",
             "-1.2.3",
             "+1.2.3",
             " 1.2.3",
             "1 .2.3",
             "1.2 .3",
             "1.2.-3",
             "1.2.x3",
             "99999999999999999999.0.0",
             "1.99999999999999999999.0",
             "1.2.99999999999999999999",
         }) {
        // Starts with values that no row contains, so a partly stored result would show. "1.2.x3",
        // for instance, fails only after two good parts.
        Version v{9, 8, 7, "-kept"};
        EXPECT_FALSE(Version::from_string(text, v)) << '"' << text << '"';
        EXPECT_EQ(v.major, 9) << text;
        EXPECT_EQ(v.minor, 8) << text;
        EXPECT_EQ(v.patch, 7) << text;
        EXPECT_EQ(v.suffix, "-kept") << text;
    }
}

TEST(VersionOrder, ComparesNumbersInTurnAndIgnoresTheSuffix) {
    // Text order would put "1.10.0" before "1.9.0"; the first row makes sure the parts are
    // compared as numbers.
    const struct {
        const char* name;
        kiln::Version a;
        kiln::Version b;
        int expected;
    } rows[] = {
        {"numeric, not textual", {1, 10, 0, ""}, {1, 9, 0, ""}, 1},
        {"major decides first", {2, 0, 0, ""}, {1, 99, 99, ""}, 1},
        {"patch last", {1, 2, 2, ""}, {1, 2, 3, ""}, -1},
        {"suffix ignored", {1, 2, 3, "-beta"}, {1, 2, 3, ""}, 0},
        {"signed parts", {-1, -1, -1, ""}, {0, 0, 0, ""}, -1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(kiln::compare_versions(row.a, row.b), row.expected) << row.name;
        // Swapping the sides must flip the sign, and a result of 0 must stay 0.
        EXPECT_EQ(kiln::compare_versions(row.b, row.a), -row.expected) << row.name;
    }
    // The suffix is appended as it stands, with its own leading sign.
    EXPECT_EQ((kiln::Version{1, 0, 0, "+build5"}).to_string(), "1.0.0+build5");
}

}  // namespace
