/*
 * Checks the tab search, the choice of the active tab and the corners of the page. make_set builds
 * a strip of equal tabs and records each reported change in changes_, so a test can tell a silent
 * change from a reported one. The search runs from a table; the other tests drive the strip
 * through its public methods and through click events.
 */
#include "widgets/config_page.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "widget_fixture.hpp"

namespace kilnui {
namespace {

using testing::WidgetTest;

class TabSetTest : public WidgetTest {
protected:
    TabSet* make_set(int count) {
        auto* set = make<TabSet>();
        for (int i = 0; i < count; ++i) set->add_tab("Tab");
        set->set_on_tab_change([this](int i) { changes_.push_back(i); });
        return set;
    }
    std::vector<int> changes_;
};

struct NextCase {
    const char* name;
    int tabs;
    std::vector<int> disabled;
    int from;
    int step;
    int expected;
};
// The rows starting from -1 stand for a strip without an active tab; with all tabs disabled the
// walk can't meet its start again and has to end by its step limit.
const NextCase kNextCases[] = {
    {"SingleTabForward", 1, {}, 0, 1, 0},
    {"SingleTabBackward", 1, {}, 0, -1, 0},
    {"SkipsDisabled", 3, {1}, 0, 1, 2},
    {"WrapsToFirst", 3, {1}, 2, 1, 0},
    {"WrapsBackwardToLast", 3, {1}, 0, -1, 2},
    {"OnlyDisabledFromGivesNone", 2, {0, 1}, 0, 1, -1},
    {"NoActiveTabFindsTheFirst", 3, {}, -1, 1, 0},
    {"NoActiveTabAllDisabledEnds", 3, {0, 1, 2}, -1, 1, -1},
    {"NoActiveTabAllDisabledBackwardEnds", 3, {0, 1, 2}, -1, -1, -1},
    {"EmptySet", 0, {}, 0, 1, -1},
};

TEST_F(TabSetTest, GetNextTab) {
    for (const NextCase& c : kNextCases) {
        SCOPED_TRACE(c.name);
        TabSet* set = make_set(c.tabs);
        // This may also move the active tab, which does not matter here: get_next_tab works from
        // the index it is given.
        for (int d : c.disabled) set->set_tab_state(d, false);
        EXPECT_EQ(set->get_next_tab(c.from, c.step), c.expected);
    }
}

TEST_F(TabSetTest, FirstTabIsActiveWithoutNotifying) {
    TabSet* set = make_set(3);
    EXPECT_EQ(set->get_active_tab(), 0);
    EXPECT_TRUE(set->get_tabs()[0]->is_style_enabled("checked"));
    EXPECT_EQ(background(set->get_tabs()[0]->get_indicator()), theme(ThemeColor::BorderSolid));
    // These three calls must report nothing: tab 0 is already active, 5 is past the end, and the
    // click chooses tab 0 again.
    set->set_active_tab(0, true);
    set->set_active_tab(5, true);
    set->get_tabs()[0]->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_TRUE(changes_.empty());
    set->get_tabs()[1]->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_EQ(changes_, std::vector<int>{1});
}

TEST_F(TabSetTest, DisablingTheActiveTabMovesOnOrLeavesNone) {
    TabSet* set = make_set(3);
    // Changed silently, so the single entry expected below comes from disabling the tab.
    set->set_active_tab(2, false);
    set->set_tab_state(2, false);
    EXPECT_EQ(set->get_active_tab(), 0);
    EXPECT_EQ(changes_, std::vector<int>{0});

    TabSet* single = make_set(1);
    changes_.clear();
    // The search comes straight back to tab 0, finds it disabled and gives -1, which is reported
    // like any other change.
    single->set_tab_state(0, false);
    EXPECT_EQ(single->get_active_tab(), -1);
    EXPECT_EQ(changes_, std::vector<int>{-1});
    EXPECT_EQ(single->get_tabs()[0]->get_display(), Display::None);
    // -1 is already the active index, so the early return keeps the count at one.
    single->set_active_tab(-1, true);
    EXPECT_EQ(changes_.size(), 1u);
}

TEST_F(TabSetTest, ReenabledTabShowsItsUnderlineOnlyWhenActive) {
    TabSet* set = make_set(2);
    // Tab 1 is not the active one, so being enabled again must bring back the tab without its
    // underline.
    set->set_tab_state(1, false);
    set->set_tab_state(1, true);
    EXPECT_EQ(background(set->get_tabs()[1]->get_indicator()), theme(ThemeColor::Transparent));
    EXPECT_EQ(set->get_tabs()[1]->get_display(), Display::Block);
}

TEST_F(TabSetTest, FooterSquaresThePageCorners) {
    auto* page = make<ConfigPage>(0u);
    EXPECT_EQ(page->header->get_display(), Display::None);
    EXPECT_EQ(page->footer->get_display(), Display::None);
    page->show_footer();
    EXPECT_FLOAT_EQ(length(page, uiengine::PropertyId::BorderBottomLeftRadius), 0.0f);
    page->hide_footer();
    EXPECT_FLOAT_EQ(length(page, uiengine::PropertyId::BorderBottomLeftRadius), 16.0f);
}

}  // namespace
}  // namespace kilnui
