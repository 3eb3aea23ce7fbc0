// Configuration objects: schema, values, pending changes, callbacks, dependencies and page updates.
#include "kiln/config.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kiln/testing/config.hpp"

namespace {

using kiln::config::Config;
using kiln::config::ConfigOptionNumber;
using kiln::config::ConfigOptionUpdate;
using kiln::config::ConfigOptionUpdateType;
using kiln::config::OptionChangeContext;
using kiln::config::OptionValue;
using kiln::testing::add_every_kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// One callback as the owner saw it. The defaulted comparison covers all four members, and the two
// values compare by alternative as well as content.
struct Change {
    std::string id;
    OptionValue new_value;
    OptionValue old_value;
    OptionChangeContext context;
    bool operator==(const Change&) const = default;
};

// GoogleTest uses this when a comparison of recorded changes fails. It prints the index of each
// value's alternative and not its content, so two changes that differ only in content look the
// same in the message.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.id << " ctx " << static_cast<int>(c.context) << " new#" << c.new_value.index() << " old#"
        << c.old_value.index();
}

// Records every callback of the listed options.
struct Recorder {
    std::vector<Change> changes;
    void watch(Config& config, const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            // The callback holds `this`, so the recorder must stay in place and alive as long as
            // the configuration can call it; `id` is copied because the loop reference ends first.
            // Registering replaces an option's earlier callback, so a test can't combine this with
            // its own callback on the same id.
            config.add_option_change_callback(id, [this, id](OptionValue n, OptionValue o, OptionChangeContext c) {
                changes.push_back({id, std::move(n), std::move(o), c});
            });
        }
    }
};

TEST(ConfigConstruction, ProgramAndModConfigurations) {
    // The constructor with arguments makes a program configuration and derives the file name from
    // the id at once.
    Config program("Graphics", "graphics", true);
    EXPECT_EQ(program.name, "Graphics");
    EXPECT_EQ(program.id, "graphics");
    EXPECT_EQ(program.file_name, "graphics.json");
    EXPECT_TRUE(program.requires_confirmation);
    EXPECT_FALSE(program.is_mod_config);

    // A default-constructed object is a mod configuration. Its id and file name stay empty until
    // set_id, which fills in both.
    Config mod;
    EXPECT_EQ(mod.name, "Mod Config");
    EXPECT_TRUE(mod.is_mod_config);
    EXPECT_FALSE(mod.requires_confirmation);
    EXPECT_EQ(mod.id, "");
    EXPECT_EQ(mod.file_name, "");
    mod.set_id("cool_mod");
    mod.set_mod_version("1.2.3");
    EXPECT_EQ(mod.id, "cool_mod");
    EXPECT_EQ(mod.file_name, "cool_mod.json");
    EXPECT_EQ(mod.mod_version, "1.2.3");
}

TEST(ConfigSchema, DefaultsOfEveryKind) {
    Config config("General", "general", false);
    add_every_kind(config);

    // The enumeration value is the EnumOption's value (5), not its position (1).
    EXPECT_EQ(config.get_option_value("quality"), OptionValue(uint32_t{5}));
    EXPECT_EQ(config.get_option_value("speed"), OptionValue(2.5));
    EXPECT_EQ(config.get_option_value("volume"), OptionValue(80.0));
    EXPECT_EQ(config.get_option_value("nick"), OptionValue(std::string("player")));
    EXPECT_EQ(config.get_option_value("vsync"), OptionValue(true));
    // An unknown id reads as an empty value here, while get_option throws for it.
    EXPECT_EQ(config.get_option_value("nope"), OptionValue());
    EXPECT_TRUE(config.temp_values.empty());  // no pending values without confirmation

    // The percent kind takes no limits from its caller: it is an ordinary number option with fixed
    // bounds 0 to 100, step 1 and no decimals.
    const auto& volume = std::get<ConfigOptionNumber>(config.get_option("volume").variant);
    EXPECT_EQ(volume.min, 0);
    EXPECT_EQ(volume.max, 100);
    EXPECT_EQ(volume.step, 1);
    EXPECT_EQ(volume.precision, 0);
    EXPECT_TRUE(volume.percent);

    EXPECT_EQ(config.get_config_schema().options.size(), 5u);
    // The map leads from an id to its position in `options`, counted from zero in the order of
    // adding, so the fourth option has index 3. Other tests pass these positions directly: 0
    // "quality", 1 "speed", 2 "volume", 3 "nick", 4 "vsync".
    EXPECT_EQ(config.get_config_schema().option_indices.at("nick"), 3u);
    EXPECT_TRUE(config.has_option("vsync"));
    // Ids are compared exactly, unlike enumeration keys read from a file, which ignore ASCII case.
    EXPECT_FALSE(config.has_option("VSYNC"));

    Config confirm("Graphics", "graphics", true);
    add_every_kind(confirm);
    // With confirmation each added option also gets a pending value, so both maps start out equal.
    EXPECT_EQ(confirm.temp_values, confirm.values);
    EXPECT_EQ(confirm.get_temp_option_value("quality"), OptionValue(uint32_t{5}));
}

TEST(ConfigSchema, ValueMissingFromTheMapReadsAsTheDefault) {
    Config config("General", "general", false);
    add_every_kind(config);
    // The value map may lack an entry for a declared option; the getter then takes the default
    // from the schema and does not return an empty value.
    config.values.erase("speed");
    EXPECT_EQ(config.get_option_value("speed"), OptionValue(2.5));
}

TEST(ConfigSchema, LookupFailuresThrowWithTheirTexts) {
    Config config("General", "general", false);
    add_every_kind(config);
    try {
        // The five options take indices 0 to 4, so 5 is the first one out of range.
        config.get_option(5);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Option index out of range: 5");
    }
    try {
        // get_option takes either an index or an id; the explicit std::string picks the lookup by
        // id.
        config.get_option(std::string("missing"));
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Option ID not found: missing");
    }
    EXPECT_EQ(config.get_option(std::string("nick")).name, "Nickname");
    EXPECT_THROW(config.is_option_hidden(99), std::out_of_range);
}

TEST(ConfigSchema, SettersRequireAKnownId) {
    Config config("General", "general", false);
    add_every_kind(config);
    auto ignore = [](OptionValue, OptionValue, OptionChangeContext) {};
    // The dependent option comes first and the one it depends on second. This call and the next
    // put the unknown id in each of the two places, and both must be refused.
    EXPECT_THROW(config.add_option_dependency("vsync", "missing", {}), std::out_of_range);
    EXPECT_THROW(config.add_option_hidden_dependency("missing", "vsync", {}), std::out_of_range);
    EXPECT_THROW(config.set_option_disabled("missing", true), std::out_of_range);
    EXPECT_THROW(config.set_option_description("missing", "x"), std::out_of_range);
    EXPECT_THROW(config.replace_option_description("missing", "x"), std::out_of_range);
    EXPECT_THROW(config.set_enum_option_value_disabled("missing", 0, true), std::out_of_range);
    EXPECT_THROW(config.add_option_change_callback("missing", ignore), std::out_of_range);
    // update_option_value, the call for changes made by code, throws on an unknown id, while
    // set_option_value ignores it.
    EXPECT_THROW(config.update_option_value("missing", true), std::out_of_range);
    // These two are quiet no-operations by design.
    EXPECT_NO_THROW(config.set_option_value("missing", true));
    EXPECT_NO_THROW(config.apply_option_value("missing"));
    // Calls that throw or do nothing must not leave an update behind for the page.
    EXPECT_TRUE(config.option_updates.empty());
    // Converters may name any id.
    EXPECT_NO_THROW(config.set_option_json_reader("missing", [](const nlohmann::json&) { return OptionValue(); }));
}

TEST(ConfigSchema, ReAddedIdRefersToTheNewOption) {
    Config config("General", "general", false);
    config.add_bool_option("flag", "Flag", "", false, false);
    config.add_percent_number_option("flag", "Flag again", "", 42, false);
    // The first entry stays in the list, so indices handed out earlier remain valid; only the
    // lookup by id moves on to the second.
    EXPECT_EQ(config.get_config_schema().options.size(), 2u);
    EXPECT_EQ(config.get_option(std::string("flag")).name, "Flag again");
    // The value is replaced together with the lookup: the boolean of the first option is gone and
    // the new default 42 is read as a double.
    EXPECT_EQ(config.get_option_value("flag"), OptionValue(42.0));
}

TEST(ConfigValue, EqualityFollowsAlternativeAndContent) {
    EXPECT_EQ(OptionValue(), OptionValue());
    // The alternatives differ, so these are unequal although both hold one. A caller has to set an
    // option with the exact type of its kind.
    EXPECT_NE(OptionValue(uint32_t{1}), OptionValue(1.0));
    EXPECT_NE(OptionValue(true), OptionValue(uint32_t{1}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Doubles compare by the usual floating-point rule, under which NaN differs from itself.
    EXPECT_NE(OptionValue(nan), OptionValue(nan));
}

TEST(ConfigChange, DirectChangeRunsPermanentCallbackOnlyForRealChanges) {
    Config config("General", "general", false);
    add_every_kind(config);
    Recorder rec;
    rec.watch(config, {"vsync", "quality"});

    config.set_option_value("vsync", true);  // unchanged: no callback
    EXPECT_THAT(rec.changes, IsEmpty());
    config.set_option_value("vsync", false);
    config.set_option_value("quality", uint32_t{7});
    // A callback gets the new value first and the old one second. Without confirmation a change
    // takes effect at once, hence Permanent with no Temporary call before it.
    EXPECT_THAT(rec.changes, ElementsAre(Change{"vsync", false, true, OptionChangeContext::Permanent},
                                         Change{"quality", uint32_t{7}, uint32_t{5}, OptionChangeContext::Permanent}));
    EXPECT_EQ(config.get_option_value("vsync"), OptionValue(false));
    EXPECT_FALSE(config.has_pending_changes());
    // The page's write path records no update for the page itself.
    EXPECT_TRUE(config.option_updates.empty());
}

TEST(ConfigChange, OnlyTheLastCallbackOfAnOptionRuns) {
    Config config("General", "general", false);
    add_every_kind(config);
    int first = 0;
    int second = 0;
    config.add_option_change_callback("vsync", [&](OptionValue, OptionValue, OptionChangeContext) { first++; });
    // Registering again replaces the callback and does not add to a list, so a second party
    // watching the same option silences the first.
    config.add_option_change_callback("vsync", [&](OptionValue, OptionValue, OptionChangeContext) { second++; });
    config.set_option_value("vsync", false);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(ConfigPending, SettingAndSettingBackClearsThePendingChange) {
    Config config("Graphics", "graphics", true);
    add_every_kind(config);
    Recorder rec;
    rec.watch(config, {"quality"});

    config.set_option_value("quality", uint32_t{0});
    EXPECT_TRUE(config.has_pending_changes());
    EXPECT_EQ(config.get_temp_option_value("quality"), OptionValue(uint32_t{0}));
    EXPECT_EQ(config.get_option_value("quality"), OptionValue(uint32_t{5}));  // not applied yet

    // The pending value equals the current one again, so the option no longer counts as modified.
    config.set_option_value("quality", uint32_t{5});
    EXPECT_FALSE(config.has_pending_changes());
    // In the second call the old value is 0, the previous pending value, and not the current 5. A
    // callback can therefore undo the effect of its last Temporary call.
    EXPECT_THAT(rec.changes, ElementsAre(Change{"quality", uint32_t{0}, uint32_t{5}, OptionChangeContext::Temporary},
                                         Change{"quality", uint32_t{5}, uint32_t{0}, OptionChangeContext::Temporary}));
}

TEST(ConfigPending, ApplyOneOptionAtOnce) {
    Config config("Graphics", "graphics", true);
    add_every_kind(config);
    Recorder rec;
    rec.watch(config, {"vsync", "speed"});
    config.set_option_value("vsync", false);
    config.set_option_value("speed", 4.0);
    // Drops the two Temporary entries from setting the values, so the check below sees only what
    // applying does.
    rec.changes.clear();

    config.apply_option_value("vsync");
    EXPECT_EQ(config.get_option_value("vsync"), OptionValue(false));
    EXPECT_EQ(config.get_option_value("speed"), OptionValue(2.5));  // still pending
    // modified_options holds option indices. "vsync" (4) has left the set and "speed" (1) stays
    // until it is applied or reverted.
    EXPECT_THAT(config.modified_options, UnorderedElementsAre(1u));
    EXPECT_THAT(rec.changes, ElementsAre(Change{"vsync", false, true, OptionChangeContext::Permanent}));
}

TEST(ConfigPending, ApplyWithoutConfirmationUsesTheDefault) {
    Config config("General", "general", false);
    add_every_kind(config);
    Recorder rec;
    rec.watch(config, {"vsync"});
    config.set_option_value("vsync", false);
    rec.changes.clear();
    // Without confirmation there is no pending value to take, so the option goes back to its
    // default: false becomes true. In such a configuration this call works as a reset.
    config.apply_option_value("vsync");
    EXPECT_EQ(config.get_option_value("vsync"), OptionValue(true));
    EXPECT_THAT(rec.changes, ElementsAre(Change{"vsync", true, false, OptionChangeContext::Permanent}));
}

TEST(ConfigPending, RevertPutsTheCurrentValuesBack) {
    Config config("Graphics", "graphics", true);
    add_every_kind(config);
    // A sixth option that is never changed. It shows below that reverting records a Value update
    // for untouched options too.
    config.add_bool_option("fullscreen", "Fullscreen", "", false, false);
    config.add_option_dependency("speed", "vsync", {OptionValue(false)});
    Recorder rec;
    rec.watch(config, {"quality", "vsync", "nick"});

    config.set_option_value("quality", uint32_t{7});
    config.set_option_value("vsync", false);  // disables "speed" (pending values drive dependencies)
    EXPECT_TRUE(config.is_option_disabled(1));
    // Clears what the edits above recorded, so the checks below see only the effects of the
    // revert.
    config.option_updates.clear();
    rec.changes.clear();

    config.revert_temp_config();
    EXPECT_FALSE(config.has_pending_changes());
    EXPECT_EQ(config.temp_values, config.values);
    // The dependency is evaluated again with the restored "vsync", which frees "speed" although
    // nothing set that option directly.
    EXPECT_FALSE(config.is_option_disabled(1));
    // Callbacks only where the pending value differed: (current, previous pending, Temporary).
    EXPECT_THAT(rec.changes, ElementsAre(Change{"quality", uint32_t{5}, uint32_t{7}, OptionChangeContext::Temporary},
                                         Change{"vsync", true, false, OptionChangeContext::Temporary}));
    // A Value update for every option; "speed" also saw its Disabled state change.
    ASSERT_EQ(config.option_updates.size(), 6u);
    // There is one entry for each option, in schema order. "nick" is among them although its
    // callback did not run: the page is told to refresh every value, while callbacks run only
    // where a value differed.
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(config.option_updates[i].option_index, i);
    }
    EXPECT_THAT(config.option_updates[1].updates,
                ElementsAre(ConfigOptionUpdateType::Value, ConfigOptionUpdateType::Disabled));
    EXPECT_THAT(config.option_updates[4].updates, ElementsAre(ConfigOptionUpdateType::Value));
}

TEST(ConfigPending, RevertWithoutConfirmationDoesNothing) {
    Config config("General", "general", false);
    add_every_kind(config);
    config.set_option_value("vsync", false);
    config.revert_temp_config();
    // Changes without confirmation were applied when they were made, so there is no earlier state
    // to go back to and the false stays.
    EXPECT_EQ(config.get_option_value("vsync"), OptionValue(false));
    EXPECT_TRUE(config.option_updates.empty());
}

TEST(ConfigUpdates, CodeChangesAreRecordedForThePage) {
    Config config("Graphics", "graphics", true);
    add_every_kind(config);
    // Changes the pending value as set_option_value would, but also records a Value update,
    // because the page did not make this change itself.
    config.update_option_value("quality", uint32_t{0});
    EXPECT_TRUE(config.has_pending_changes());
    config.set_option_disabled("quality", true);
    config.set_option_disabled("quality", true);  // no change, no update
    config.set_option_description("vsync", "Not available");
    config.set_option_description("vsync", "Not available");  // recorded again
    config.replace_option_description("nick", "Your name");
    config.set_enum_option_value_disabled("quality", 7, true);
    config.set_enum_option_value_disabled("quality", 0, false);  // recorded though nothing changes

    // Updates are grouped by option, and entries stand in the order in which the options were
    // first touched: "quality" (0), "vsync" (4), "nick" (3). The eight calls leave seven updates,
    // since disabling "quality" a second time adds none.
    ASSERT_EQ(config.option_updates.size(), 3u);
    EXPECT_EQ(config.option_updates[0].option_index, 0u);
    EXPECT_THAT(config.option_updates[0].updates,
                ElementsAre(ConfigOptionUpdateType::Value, ConfigOptionUpdateType::Disabled,
                            ConfigOptionUpdateType::EnumValueDisabled, ConfigOptionUpdateType::EnumValueDisabled));
    EXPECT_EQ(config.option_updates[1].option_index, 4u);
    EXPECT_THAT(config.option_updates[1].updates,
                ElementsAre(ConfigOptionUpdateType::Description, ConfigOptionUpdateType::Description));
    EXPECT_THAT(config.option_updates[2].updates, ElementsAre(ConfigOptionUpdateType::SchemaDescription));

    EXPECT_TRUE(config.is_option_disabled(0));
    // Two texts are kept apart: set_option_description stores one that get_option_description
    // returns, and replace_option_description changes the description in the schema. An option
    // whose text was never set reads as empty.
    EXPECT_EQ(config.get_option_description(4), "Not available");
    EXPECT_EQ(config.get_option_description(2), "");
    EXPECT_EQ(config.get_option(3).description, "Your name");
    EXPECT_TRUE(config.is_enum_option_value_disabled(0, 7));
    EXPECT_FALSE(config.is_enum_option_value_disabled(0, 5));
    // Index 1 is a number option, and asking it for an enumeration value's state gives false
    // instead of throwing.
    EXPECT_FALSE(config.is_enum_option_value_disabled(1, 7));

    config.set_enum_option_value_disabled("quality", 7, false);
    EXPECT_FALSE(config.is_enum_option_value_disabled(0, 7));
}

// Dependencies: the dependent's state follows the dependency's value (pending value with
// confirmation); adding the dependency alone changes nothing.
struct DependencyCase {
    const char* name;
    bool requires_confirmation;
    // Chooses which of the two states the dependency drives, hidden or disabled. The test body is
    // the same for both.
    bool hidden_kind;
};

class ConfigDependency : public ::testing::TestWithParam<DependencyCase> {};

TEST_P(ConfigDependency, FollowsTheTriggerValues) {
    const DependencyCase& c = GetParam();
    Config config("Tab", "tab", c.requires_confirmation);
    add_every_kind(config);
    const size_t speed = 1;
    auto add = [&](std::vector<OptionValue> values) {
        if (c.hidden_kind) {
            config.add_option_hidden_dependency("speed", "quality", std::move(values));
        } else {
            config.add_option_dependency("speed", "quality", std::move(values));
        }
    };
    auto state = [&] { return c.hidden_kind ? config.is_option_hidden(speed) : config.is_option_disabled(speed); };
    const auto kind = c.hidden_kind ? ConfigOptionUpdateType::Hidden : ConfigOptionUpdateType::Disabled;

    add({OptionValue(uint32_t{0}), OptionValue(uint32_t{7})});
    // "quality" stands at 5, which is in neither list, so the state below would be false even if
    // adding a dependency evaluated it; that adding alone evaluates nothing is covered by the test
    // of an unchanged value.
    add({OptionValue(uint32_t{7})});  // replaces the trigger list
    EXPECT_FALSE(state());
    EXPECT_TRUE(config.option_updates.empty());

    // 0 was a trigger only in the first list. Had the two lists been merged, "speed" would change
    // state here.
    config.set_option_value("quality", uint32_t{0});
    EXPECT_FALSE(state());
    EXPECT_TRUE(config.option_updates.empty());

    config.set_option_value("quality", uint32_t{7});
    EXPECT_TRUE(state());
    ASSERT_EQ(config.option_updates.size(), 1u);
    EXPECT_EQ(config.option_updates[0].option_index, speed);
    EXPECT_THAT(config.option_updates[0].updates, ElementsAre(kind));

    // Leaving the trigger value appends a second update to the same entry. The list keeps each
    // change of state and does not cancel opposite ones, so a reader of the updates has to ask for
    // the current state.
    config.set_option_value("quality", uint32_t{5});
    EXPECT_FALSE(state());
    EXPECT_THAT(config.option_updates[0].updates, ElementsAre(kind, kind));
    // The other kind of state is untouched.
    EXPECT_FALSE(c.hidden_kind ? config.is_option_disabled(speed) : config.is_option_hidden(speed));
}

// Both kinds run with and without confirmation. With confirmation nothing is applied in the test,
// so the dependency has to follow the pending value.
INSTANTIATE_TEST_SUITE_P(Kinds, ConfigDependency,
                         ::testing::Values(DependencyCase{"Disable", false, false},
                                           DependencyCase{"DisableConfirm", true, false},
                                           DependencyCase{"Hide", false, true},
                                           DependencyCase{"HideConfirm", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ConfigDependencyEdge, SameValueStillReEvaluatesDependents) {
    Config config("General", "general", false);
    add_every_kind(config);
    int calls = 0;
    config.add_option_change_callback("vsync", [&](OptionValue, OptionValue, OptionChangeContext) { calls++; });
    // "vsync" already holds the trigger value, yet "speed" stays enabled because adding a
    // dependency does not evaluate it.
    config.add_option_dependency("speed", "vsync", {OptionValue(true)});
    EXPECT_FALSE(config.is_option_disabled(1));
    // No change means no callback, but dependents are evaluated on every set. Stopping early on an
    // equal value would leave "speed" enabled here.
    config.set_option_value("vsync", true);  // the value it already has
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(config.is_option_disabled(1));
}

TEST(ConfigDependencyEdge, HiddenBySchemaStaysHiddenAndIsNeverRecorded) {
    Config config("General", "general", false);
    // The last argument hides the option in the schema itself, independently of the dependency
    // added below.
    config.add_bool_option("debug", "Debug", "", false, true);
    config.add_bool_option("advanced", "Advanced", "", false, false);
    config.add_option_hidden_dependency("debug", "advanced", {OptionValue(false)});
    // The three changes leave, enter and leave the trigger value false. None of them may reveal
    // the option, and none may record a change of state for it.
    config.set_option_value("advanced", true);
    config.set_option_value("advanced", false);
    config.set_option_value("advanced", true);
    EXPECT_TRUE(config.is_option_hidden(0));
    // The set is for states that change at run time; an option hidden by its schema is not entered
    // there, so code must ask is_option_hidden and not look at the set.
    EXPECT_TRUE(config.hidden_options.empty());
    EXPECT_TRUE(config.option_updates.empty());
}

TEST(ConfigDependencyEdge, SeveralDependentsOfOneOption) {
    Config config("General", "general", false);
    add_every_kind(config);
    config.add_option_dependency("speed", "vsync", {OptionValue(false)});
    config.add_option_dependency("volume", "vsync", {OptionValue(false)});
    config.add_option_hidden_dependency("nick", "vsync", {OptionValue(false)});
    config.set_option_value("vsync", false);
    EXPECT_TRUE(config.is_option_disabled(1));
    EXPECT_TRUE(config.is_option_disabled(2));
    EXPECT_TRUE(config.is_option_hidden(3));
    // Hiding and disabling are separate states: a hidden option does not count as disabled.
    EXPECT_FALSE(config.is_option_disabled(3));
    // There is one entry for each dependent and none for "vsync", because set_option_value records
    // no update for the option it sets.
    EXPECT_EQ(config.option_updates.size(), 3u);
}

TEST(ConfigCopy, IsAValue) {
    Config config("General", "general", false);
    add_every_kind(config);
    // The copy owns its values and its schema, so neither a changed value nor an added option
    // reaches the original.
    Config copy = config;
    copy.set_option_value("vsync", false);
    copy.add_bool_option("extra", "Extra", "", false, false);
    EXPECT_EQ(config.get_option_value("vsync"), OptionValue(true));
    EXPECT_FALSE(config.has_option("extra"));
    Config moved = std::move(copy);
    EXPECT_EQ(moved.get_option_value("vsync"), OptionValue(false));
}

}  // namespace
