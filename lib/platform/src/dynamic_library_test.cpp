/*
 * Checks opening, lookup, failure messages and moves against a real library at
 * SAMPLE_LIBRARY_PATH, which has to export sample_add and sample_value.
 */
#include <utility>

#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace {

TEST(DynamicLibrary, FindsFunctionsAndVariablesByName) {
    platform::DynamicLibrary library{std::filesystem::path(SAMPLE_LIBRARY_PATH)};
    ASSERT_TRUE(library.is_open()) << library.error();

    // The lookup yields an untyped pointer, so this cast alone states the signature; a mismatch
    // with the library would still compile.
    auto* add = reinterpret_cast<int (*)(int, int)>(library.symbol("sample_add"));
    ASSERT_NE(add, nullptr) << library.error();
    EXPECT_EQ(add(40, 2), 42);

    auto* value = static_cast<int*>(library.symbol("sample_value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 1234);
}

TEST(DynamicLibrary, MissingSymbolIsNullWithTheLoadersMessage) {
    platform::DynamicLibrary library{std::filesystem::path(SAMPLE_LIBRARY_PATH)};
    ASSERT_TRUE(library.is_open());
    EXPECT_EQ(library.symbol("no_such_symbol"), nullptr);
    EXPECT_NE(library.error().find("no_such_symbol"), std::string::npos) << library.error();
    // A later successful lookup still works.
    EXPECT_NE(library.symbol("sample_add"), nullptr);
}

TEST(DynamicLibrary, MissingFileIsNotOpenWithTheLoadersMessage) {
    platform::DynamicLibrary library{std::filesystem::path("/nonexistent/libmissing.so")};
    EXPECT_FALSE(library.is_open());
    EXPECT_NE(library.error().find("libmissing.so"), std::string::npos) << library.error();
    // This lookup stops at the null handle and replaces the message with "library is not open", so
    // the loader's text has to be checked before it.
    EXPECT_EQ(library.symbol("sample_add"), nullptr);
}

TEST(DynamicLibrary, MovingHandsOverTheHandle) {
    platform::DynamicLibrary first{std::filesystem::path(SAMPLE_LIBRARY_PATH)};
    platform::DynamicLibrary second = std::move(first);
    EXPECT_FALSE(first.is_open());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    ASSERT_TRUE(second.is_open());
    platform::DynamicLibrary third;
    // Takes the assignment path, with an empty target that has nothing to close; afterwards only
    // third holds the handle, so the library is closed once.
    third = std::move(second);
    EXPECT_NE(third.symbol("sample_add"), nullptr);
}

TEST(DynamicLibrary, NativeSuffixIsSharedObject) { EXPECT_EQ(platform::DynamicLibrary::native_suffix(), ".so"); }

}  // namespace
