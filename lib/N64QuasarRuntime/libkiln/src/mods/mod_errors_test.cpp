/*
 * Checks the texts for code mod load errors in one table: plain descriptions, a value with no
 * description, and an error joined with a detail. The strings are computed while the table is
 * built, and one loop then compares them.
 */
#include <gtest/gtest.h>

#include "kiln/mods/mod_records.hpp"

namespace kiln::mods {
namespace {

TEST(CodeModLoadErrorText, TextsAndComposedDetail) {
    struct Row {
        const char* name;
        std::string got;
        std::string expected;
    };
    const Row rows[] = {
        {"good", describe_code_load_error(CodeModLoadError::Good), "Good"},
        {"first table entry", describe_code_load_error(CodeModLoadError::InternalError),
         "Code mod loading internal error"},
        {"last table entry", describe_code_load_error(CodeModLoadError::ApiVersionUnsupported),
         "Mod DLL has an unsupported API version"},
        {"outside the table", describe_code_load_error(static_cast<CodeModLoadError>(24)),
         "Unknown code mod loading error: 24"},
        {"detail after a colon without a space", code_load_error_detail(CodeModLoadError::ImportMissing, "func_a"),
         "Imported function not found:func_a"},
        {"no colon without a detail", code_load_error_detail(CodeModLoadError::CompileFailed, ""),
         "Failed to recompile mod"},
    };
    // The rows share this one check, so the row name is what tells failures apart.
    for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.name;
}

}  // namespace
}  // namespace kiln::mods
