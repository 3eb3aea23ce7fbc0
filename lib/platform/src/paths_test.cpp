// The one check that keeps the paths mods and packs name inside their own folder, with the forms
// every system reads, whatever system the test runs on.
#include "platform/paths.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ContainedRelativePath, RefusesEveryFormThatLeavesTheFolder) {
    struct Case {
        std::string path;
        bool contained;
    };
    const Case cases[] = {
        {"a.png", true},
        {"sub/a.png", true},
        {"sub\\a.png", true},
        {"./a.png", true},
        {"a..b/..c/d..", true},
        {"sub/C:/a", true},  // a drive only counts at the start
        {"", false},
        {"/etc/passwd", false},
        {"\\x", false},
        {"..", false},
        {"../a", false},
        {"sub/../../a", false},
        {"sub/..", false},
        {"sub\\..\\..\\a", false},
        {"..\\a", false},
        {"... /a", false},
        {"sub/.. /a", false},
        {". /a", true},
        {"C:/x", false},
        {"C:\\x", false},
        {"C:x", false},
        {"c:x", false},
        {"\\\\server\\share\\x", false},
        {"//server/share/x", false},
        {"\\\\?\\C:\\x", false},
        {std::string("a\0/../b", 7), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::is_contained_relative_path(c.path), c.contained) << c.path;
    }
}

}  // namespace
