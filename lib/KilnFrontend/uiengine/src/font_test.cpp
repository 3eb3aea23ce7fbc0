#include "uiengine/font.h"

#include <gtest/gtest.h>

#include "uiengine_testing.h"

namespace uiengine {
namespace {

TEST(Fonts, BoldFromARegularFaceIsEmboldenedAndABoldFaceIsUsedAsItIs) {
    FontDatabase regular_only;
    ASSERT_TRUE(regular_only.load_face(testing::test_font_path(), false, "Exo 2"));
    FontInstance* regular = regular_only.get_instance("Exo 2", 0, 400, 20.0f);
    FontInstance* bold = regular_only.get_instance("Exo 2", 0, 700, 20.0f);
    ASSERT_NE(regular, bold);
    EXPECT_GT(bold->string_width("Cinder", 0.0f), regular->string_width("Cinder", 0.0f));
    EXPECT_GT(bold->glyph('l').width, regular->glyph('l').width) << "the strokes are thicker";

    FontDatabase with_bold;
    ASSERT_TRUE(with_bold.load_face(testing::test_font_path(), false, "Exo 2"));
    ASSERT_TRUE(with_bold.load_face(testing::test_font_path("DejaVuSans-Bold.ttf"), false, "Exo 2", 700));
    FontInstance* real_bold = with_bold.get_instance("Exo 2", 0, 700, 20.0f);
    FontDatabase bold_only;
    ASSERT_TRUE(bold_only.load_face(testing::test_font_path("DejaVuSans-Bold.ttf"), false, "Exo 2", 700));
    EXPECT_EQ(real_bold->string_width("Cinder", 0.0f),
              bold_only.get_instance("Exo 2", 0, 700, 20.0f)->string_width("Cinder", 0.0f))
        << "a face of the asked weight is not emboldened again";
}

}  // namespace
}  // namespace uiengine
