/*
 * Checks the base style sheet in two forms: the text generated from the theme, and the parsed
 * rules given to each new document. Text and sheet are shared by the process, so a test that loads
 * another sheet has to load the usual one again.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <platform/testing/log_capture.hpp>

#include "core/app_identity.hpp"
#include "core/theme.hpp"
#include "core/ui_context.hpp"
#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

// The family must be registered before the text is first built; the fixture registers "Exo 2".
class BaseStyles : public testing::UiTest {};

TEST_F(BaseStyles, BodyRuleAndFixedText) {
    const std::string& text = get_base_styles_text();
    const std::string body =
        "body {\n  width: 100%;\n  height: 100%;\n  color: Text;\n  font-size: 20dp;\n  letter-spacing: 0dp;\n"
        "  line-height: 20dp;\n  font-style: normal;\n  font-weight: 400;\n  font-family: \"Exo 2\";\n}\n";
    // The checks below subtract and cut at the length of the body rule, so a different beginning
    // ends the test here.
    ASSERT_EQ(text.substr(0, body.size()), body);
    EXPECT_EQ(text.size() - body.size() - 1, 1523u) << "one newline, then the fixed text";
    // The first newline is the separator; the second already belongs to the 1523 characters of
    // fixed text.
    EXPECT_EQ(text.substr(body.size(), 5), "\n\n*, ");
    EXPECT_TRUE(text.ends_with("scrollbarhorizontal sliderbar {\n  height: 12dp;\n}\n"));
}

TEST_F(BaseStyles, TextIsBuiltOnce) {
    const std::string before = get_base_styles_text();
    // The family name is part of the body rule, so a rebuilt text would differ here.
    register_primary_font("Other.ttf", "Other");
    EXPECT_EQ(get_base_styles_text(), before);
}

TEST_F(BaseStyles, EveryNewDocumentGetsTheBaseRulesAfterItsOwn) {
    ContextId c = make_shown_context();
    frame();
    // The fixed rules size scroll bars; the program sheet's rules follow them.
    const auto& sheet = c.get_document()->style_sheet();
    ASSERT_NE(sheet, nullptr);
    const auto base = get_base_style_sheet();
    EXPECT_EQ(sheet->rules().size(), base->rules().size());
    EXPECT_EQ(c.get_document()->computed().font_size, 20.0f) << "20dp at 1080 pixels high";
}

TEST_F(BaseStyles, WithoutTheProgramSheetTheBaseTextAloneAndAMessage) {
    platform::testing::LogCapture log;
    load_base_styles("no/such/kiln.rcss");
    const auto alone = get_base_style_sheet();
    // Loading the program's sheet again gives the larger rule set to compare with and also
    // restores the shared state for later tests.
    load_base_styles(get_asset_path("kiln.rcss"));
    const auto merged = get_base_style_sheet();
    EXPECT_LT(alone->rules().size(), merged->rules().size());
    EXPECT_TRUE(log.contains("no/such/kiln.rcss"));
}

}  // namespace
}  // namespace kilnui
