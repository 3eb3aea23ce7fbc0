// Configuration objects: schema, values, pending changes, callbacks and dependencies.
// The file side lives in config_file.cpp.
#include "kiln/config.hpp"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kiln::config {

// The result holds the alternative that matches the option's own default_value member. The test
// must be `if constexpr`: std::monostate has no such member, so an ordinary if would not compile.
OptionValue ConfigOption::default_value() const {
    return std::visit(
        [](const auto& data) -> OptionValue {
            using T = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return std::monostate{};
            } else {
                return data.default_value;
            }
        },
        variant);
}

// The file name follows from the id: "fuzzcfg" gives "fuzzcfg.json".
Config::Config(const std::string& name_, const std::string& id_, bool requires_confirmation_)
    : name(name_), id(id_), requires_confirmation(requires_confirmation_), file_name(id_ + ".json") {}

// A mod configuration starts without id and file name; until set_id has run, file_path finds
// nothing to read or write.
Config::Config() : name("Mod Config"), is_mod_config(true) {}

// id and file_name change together, since the file is looked up by file_name while messages and
// the mod document use id.
void Config::set_id(const std::string& id_) {
    id = id_;
    file_name = id_ + ".json";
}

void Config::set_mod_version(const std::string& version) { mod_version = version; }

// ---- Schema -------------------------------------------------------------------------------------

void Config::add_option(ConfigOption option) {
    // Taken before push_back, so it is the position the new option will get. Dependencies,
    // callbacks and the disabled and hidden sets are keyed by this index, so options must keep
    // their order.
    const size_t index = schema.options.size();
    OptionValue initial = option.default_value();
    // Copied because the option itself is moved away on the next line.
    const std::string option_id = option.id;
    schema.options.push_back(std::move(option));
    schema.option_indices[option_id] = index;
    values[option_id] = initial;
    // temp_values needs an entry from the start: set_option_value ignores an id that its target
    // map doesn't hold.
    if (requires_confirmation) {
        temp_values[option_id] = std::move(initial);
    }
}

void Config::add_enum_option(const std::string& id_, const std::string& name_, const std::string& description,
                             std::vector<EnumOption> options, uint32_t default_value, bool hidden) {
    // The type and the variant's alternative are given separately and must agree, because reading
    // and writing a file picks the alternative by type with std::get.
    add_option(ConfigOption{id_, name_, description, hidden, ConfigOptionType::Enum,
                            ConfigOptionEnum{std::move(options), default_value}});
}

// The default is not checked against min and max here, and loading returns it unclamped as a
// fallback, so the caller has to pass one inside the range.
void Config::add_number_option(const std::string& id_, const std::string& name_, const std::string& description,
                               double min, double max, double step, int precision, bool percent, double default_value,
                               bool hidden) {
    add_option(ConfigOption{id_, name_, description, hidden, ConfigOptionType::Number,
                            ConfigOptionNumber{min, max, step, precision, percent, default_value}});
}

void Config::add_percent_number_option(const std::string& id_, const std::string& name_, const std::string& description,
                                       double default_value, bool hidden) {
    // Range 0 to 100 in steps of 1. Precision 0 also means that storage_to_json writes the value
    // as a whole number.
    add_number_option(id_, name_, description, 0.0, 100.0, 1.0, 0, true, default_value, hidden);
}

void Config::add_bool_option(const std::string& id_, const std::string& name_, const std::string& description,
                             bool default_value, bool hidden) {
    add_option(ConfigOption{id_, name_, description, hidden, ConfigOptionType::Bool, ConfigOptionBool{default_value}});
}

namespace {
// Stores both directions: from the controlling option to those that must be rechecked when it
// changes, and from the dependent option to the values that trigger it.
void add_dependency(ConfigOptionDependencies& deps, size_t option, size_t dependency, std::vector<OptionValue> values) {
    deps.dependents[dependency].insert(option);
    deps.trigger_values[option] = std::move(values);
}

// Puts the index into the set or takes it out of it; true when that changed the set.
bool set_membership(std::unordered_set<size_t>& set, size_t index, bool member) {
    return member ? set.insert(index).second : set.erase(index) != 0;
}

bool is_trigger(const ConfigOptionDependencies& deps, size_t option, const OptionValue& value) {
    auto it = deps.trigger_values.find(option);
    if (it == deps.trigger_values.end()) {
        return false;
    }
    // Variants are equal only if they hold the same alternative, so a trigger must have the kind
    // of the controlling option: a uint32_t 1 never matches a number option's 1.0.
    return std::find(it->second.begin(), it->second.end(), value) != it->second.end();
}
}  // namespace

// Both ids must already be in the schema; require_index throws before either table is touched. The
// dependent's state isn't evaluated here but at the next update_dependents for the controlling
// option, for instance during load_config.
void Config::add_option_dependency(const std::string& option_id, const std::string& dependency_id,
                                   std::vector<OptionValue> trigger) {
    const size_t option = require_index(option_id);
    const size_t dependency = require_index(dependency_id);
    add_dependency(schema.disable_dependencies, option, dependency, std::move(trigger));
}

void Config::add_option_hidden_dependency(const std::string& option_id, const std::string& dependency_id,
                                          std::vector<OptionValue> trigger) {
    const size_t option = require_index(option_id);
    const size_t dependency = require_index(dependency_id);
    add_dependency(schema.hidden_dependencies, option, dependency, std::move(trigger));
}

// ---- Reading ------------------------------------------------------------------------------------

const ConfigSchema& Config::get_config_schema() const { return schema; }

// The reference points into the options vector, so adding another option may invalidate it.
const ConfigOption& Config::get_option(size_t index) const {
    if (index >= schema.options.size()) {
        throw std::out_of_range("Option index out of range: " + std::to_string(index));
    }
    return schema.options[index];
}

const ConfigOption& Config::get_option(const std::string& id_) const { return schema.options[require_index(id_)]; }

bool Config::has_option(const std::string& id_) const { return schema.option_indices.contains(id_); }

const ConfigOption* Config::find_option(const std::string& id_) const {
    auto it = schema.option_indices.find(id_);
    return it == schema.option_indices.end() ? nullptr : &schema.options[it->second];
}

// The throwing counterpart of find_option, for calls where an unknown id is a mistake by the
// caller.
size_t Config::require_index(const std::string& id_) const {
    auto it = schema.option_indices.find(id_);
    if (it == schema.option_indices.end()) {
        throw std::out_of_range("Option ID not found: " + id_);
    }
    return it->second;
}

namespace {
OptionValue value_or_default(const std::unordered_map<std::string, OptionValue>& map, const ConfigOption* option,
                             const std::string& id) {
    auto it = map.find(id);
    if (it != map.end()) {
        return it->second;
    }
    return option != nullptr ? option->default_value() : OptionValue{};
}
}  // namespace

// An unknown id gives an empty value (std::monostate) instead of an exception; a known option
// without a stored value gives its default.
OptionValue Config::get_option_value(const std::string& id_) const {
    const ConfigOption* option = find_option(id_);
    if (option == nullptr) {
        return {};
    }
    return value_or_default(values, option, id_);
}

// Without requires_confirmation temp_values is not filled, so a known option yields its default
// here, not its current value.
OptionValue Config::get_temp_option_value(const std::string& id_) const {
    const ConfigOption* option = find_option(id_);
    if (option == nullptr) {
        return {};
    }
    return value_or_default(temp_values, option, id_);
}

bool Config::has_pending_changes() const { return !modified_options.empty(); }

bool Config::is_option_disabled(size_t index) const { return disabled_options.contains(index); }

// Combines the fixed schema flag with the state set by dependencies. An index out of range throws
// through get_option, whereas is_option_disabled just answers false.
bool Config::is_option_hidden(size_t index) const { return get_option(index).hidden || hidden_options.contains(index); }

bool Config::is_enum_option_value_disabled(size_t index, uint32_t value) const {
    auto it = disabled_enum_values.find(index);
    return it != disabled_enum_values.end() && it->second.contains(value);
}

// Returns the text from set_option_description, empty if there is none. The schema's own
// description is separate and is changed by replace_option_description.
std::string Config::get_option_description(size_t index) const {
    auto it = option_descriptions.find(index);
    return it == option_descriptions.end() ? std::string{} : it->second;
}

// ---- Changing -----------------------------------------------------------------------------------

void Config::run_change_callback(const std::string& id_, const OptionValue& new_value, const OptionValue& old_value,
                                 OptionChangeContext context) {
    auto index = schema.option_indices.find(id_);
    if (index == schema.option_indices.end()) {
        return;
    }
    auto callback = change_callbacks.find(index->second);
    if (callback == change_callbacks.end() || !callback->second) {
        return;
    }
    // On load the old and new values passed in are the same, yet the callback must still learn the
    // loaded value; in the other contexts an unchanged value is not announced.
    if (context == OptionChangeContext::Load || new_value != old_value) {
        // A copy, so a callback that replaces itself doesn't destroy the function it runs in.
        OptionChangeCallback run = callback->second;
        run(new_value, old_value, context);
    }
}

// Keeps one entry per option and appends to its list of types. A value change and then a disable
// of option 3 give one entry for index 3 with Value, Disabled.
void Config::record_update(size_t index, ConfigOptionUpdateType type) {
    auto it = std::find_if(option_updates.begin(), option_updates.end(),
                           [index](const ConfigOptionUpdate& update) { return update.option_index == index; });
    if (it == option_updates.end()) {
        option_updates.push_back(ConfigOptionUpdate{index, {}});
        // push_back may have moved the vector's storage, so the iterator has to be taken again.
        it = std::prev(option_updates.end());
    }
    it->updates.push_back(type);
}

// Re-evaluates the options that depend directly on this one. With confirmation the pending value
// counts, so dependents react before anything is applied. No values change here, so nothing
// cascades and a circular dependency can't loop.
void Config::update_dependents(size_t index) {
    const std::string& dependency_id = schema.options[index].id;
    const OptionValue value =
        requires_confirmation ? get_temp_option_value(dependency_id) : get_option_value(dependency_id);

    if (auto it = schema.disable_dependencies.dependents.find(index);
        it != schema.disable_dependencies.dependents.end()) {
        for (size_t dependent : it->second) {
            // If "speed" depends on "vsync" with trigger false, turning vsync off disables speed
            // and turning it on enables it again. An update is recorded only when the state flips.
            const bool disable = is_trigger(schema.disable_dependencies, dependent, value);
            if (set_membership(disabled_options, dependent, disable)) {
                record_update(dependent, ConfigOptionUpdateType::Disabled);
            }
        }
    }

    if (auto it = schema.hidden_dependencies.dependents.find(index);
        it != schema.hidden_dependencies.dependents.end()) {
        for (size_t dependent : it->second) {
            // Hidden by the schema means hidden for good; its state never changes.
            if (schema.options[dependent].hidden) {
                continue;
            }
            const bool hide = is_trigger(schema.hidden_dependencies, dependent, value);
            if (set_membership(hidden_options, dependent, hide)) {
                record_update(dependent, ConfigOptionUpdateType::Hidden);
            }
        }
    }
}

void Config::update_all_dependents() {
    for (size_t i = 0; i < schema.options.size(); i++) {
        update_dependents(i);
    }
}

// Stores the value, tells the callback, then re-evaluates dependents. An unknown id is ignored
// silently, and the value's kind isn't checked, so the caller must pass the option's own kind.
void Config::set_option_value(const std::string& id_, OptionValue value) {
    auto& target = requires_confirmation ? temp_values : values;
    auto it = target.find(id_);
    auto known = schema.option_indices.find(id_);
    if (it == target.end() || known == schema.option_indices.end()) {
        return;
    }
    const size_t index = known->second;
    OptionValue old_value;
    {
        // Stays an empty lock when no mutex is set. The block ends before the callback runs:
        // std::mutex is not recursive, so a callback setting another option would otherwise lock
        // it twice.
        std::unique_lock<std::mutex> lock;
        if (value_mutex != nullptr) lock = std::unique_lock(*value_mutex);
        old_value = std::exchange(it->second, std::move(value));
    }
    const OptionValue new_value = it->second;

    if (requires_confirmation) {
        // Compares with the applied value, not the previous pending one. With 50 applied, setting
        // 60 marks the option; setting 50 again removes the mark, and has_pending_changes can
        // become false.
        if (new_value != get_option_value(id_)) {
            modified_options.insert(index);
        } else {
            modified_options.erase(index);
        }
        run_change_callback(id_, new_value, old_value, OptionChangeContext::Temporary);
    } else {
        run_change_callback(id_, new_value, old_value, OptionChangeContext::Permanent);
    }
    // Runs after the callback and reads the value afresh, so a correction made by the callback is
    // what dependents see.
    update_dependents(index);
}

// Unlike set_option_value, throws on an unknown id and records a Value update, even if the value
// stayed the same.
void Config::update_option_value(const std::string& id_, OptionValue value) {
    const size_t index = require_index(id_);
    set_option_value(id_, std::move(value));
    record_update(index, ConfigOptionUpdateType::Value);
}

// Dependents are left alone, because with confirmation they already follow the pending value.
void Config::apply_one(const std::string& id_) {
    OptionValue old_value = get_option_value(id_);
    OptionValue new_value = get_temp_option_value(id_);
    values[id_] = new_value;
    run_change_callback(id_, new_value, old_value, OptionChangeContext::Permanent);
}

void Config::apply_option_value(const std::string& id_) {
    auto index = schema.option_indices.find(id_);
    if (index == schema.option_indices.end()) {
        return;
    }
    const size_t option_index = index->second;
    apply_one(id_);
    modified_options.erase(option_index);
}

void Config::revert_temp_config() {
    if (!requires_confirmation) {
        return;
    }
    // Cleared before the callbacks run, so they already see no pending changes, and a change one
    // of them makes is marked anew.
    modified_options.clear();
    for (size_t i = 0; i < schema.options.size(); i++) {
        const std::string option_id = schema.options[i].id;
        OptionValue current = get_option_value(option_id);
        OptionValue previous = get_temp_option_value(option_id);
        temp_values[option_id] = current;
        // The discarded pending value is passed as the old one, so only options that really
        // differed trigger their callback.
        run_change_callback(option_id, current, previous, OptionChangeContext::Temporary);
    }
    for (size_t i = 0; i < schema.options.size(); i++) {
        record_update(i, ConfigOptionUpdateType::Value);
    }
    // Dependents followed the pending values that were just discarded.
    update_all_dependents();
}

// Uses the same set as disable dependencies: if the option has one, the next evaluation of its
// controlling option decides again.
void Config::set_option_disabled(const std::string& id_, bool disabled) {
    const size_t index = require_index(id_);
    if (set_membership(disabled_options, index, disabled)) {
        record_update(index, ConfigOptionUpdateType::Disabled);
    }
}

void Config::set_option_description(const std::string& id_, std::string text) {
    const size_t index = require_index(id_);
    option_descriptions[index] = std::move(text);
    record_update(index, ConfigOptionUpdateType::Description);
}

void Config::replace_option_description(const std::string& id_, std::string text) {
    const size_t index = require_index(id_);
    schema.options[index].description = std::move(text);
    record_update(index, ConfigOptionUpdateType::SchemaDescription);
}

// `value` is the choice's number, not its position in the list. A currently selected choice stays
// selected when it is disabled.
void Config::set_enum_option_value_disabled(const std::string& id_, uint32_t value, bool disabled) {
    const size_t index = require_index(id_);
    auto& set = disabled_enum_values[index];
    if (disabled) {
        set.insert(value);
    } else {
        set.erase(value);
    }
    record_update(index, ConfigOptionUpdateType::EnumValueDisabled);
}

// One callback per option: a later one replaces it, and an empty function switches it off. Adding
// it doesn't run it, so it must be in place before load_config to receive the loaded value.
void Config::add_option_change_callback(const std::string& id_, OptionChangeCallback callback) {
    change_callbacks[require_index(id_)] = std::move(callback);
}

// Keyed by id without a lookup, so it may be set before the option is added, but must be set
// before the file is loaded.
void Config::set_option_json_reader(const std::string& id_, OptionJsonReader reader) {
    option_json_readers[id_] = std::move(reader);
}

void Config::set_option_json_writer(const std::string& id_, OptionJsonWriter writer) {
    option_json_writers[id_] = std::move(writer);
}

}  // namespace kiln::config
