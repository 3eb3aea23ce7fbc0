// User options of the program's settings tabs and of mods: schema, current and pending values,
// change callbacks, dependencies between options, and the JSON file each configuration lives in.
//
// A Config has value semantics and no lock of its own: its users serialise their calls (program
// configurations belong to the main thread and the UI, mod configurations to the mod context's
// locks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiln::config {

// Alternatives in index order: none, enumeration value (an EnumOption::value, not a list
// position), number, string, bool. std::variant's equality is the one wanted: same alternative
// and equal contents, so a NaN never equals anything and two empty values are equal.
using OptionValue = std::variant<std::monostate, uint32_t, double, std::string, bool>;

enum class ConfigOptionType : uint32_t {
    None = 0,
    Enum = 1,
    Number = 2,
    String = 3,
    Bool = 4,
};

// One selectable value of an enumeration option.
struct EnumOption {
    uint32_t value = 0;  // what the option's value holds
    std::string key;     // what the configuration file stores
    std::string name;    // what the settings page shows
};

struct ConfigOptionEnum {
    std::vector<EnumOption> options;
    uint32_t default_value = 0;  // an EnumOption::value
};

struct ConfigOptionNumber {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    int32_t precision = 0;  // digits after the point on the page; 0 means whole numbers
    bool percent = false;   // the page shows the value as a percentage
    double default_value = 0.0;
};

struct ConfigOptionString {
    std::string default_value;
};

struct ConfigOptionBool {
    bool default_value = false;
};

struct ConfigOption {
    std::string id;  // unique within its Config; also the key in the file and the value maps
    std::string name;
    std::string description;
    bool hidden = false;
    ConfigOptionType type = ConfigOptionType::None;
    // The alternative matches `type`.
    std::variant<std::monostate, ConfigOptionEnum, ConfigOptionNumber, ConfigOptionString, ConfigOptionBool> variant;

    // The default as a value: alternative 1 for Enum, 2 Number, 3 String, 4 Bool, empty otherwise.
    OptionValue default_value() const;
};

struct ConfigOptionDependencies {
    // Index of a dependency option -> indices of the options that depend on it.
    std::unordered_map<size_t, std::unordered_set<size_t>> dependents;
    // Index of a dependent option -> the dependency values that trigger it.
    std::unordered_map<size_t, std::vector<OptionValue>> trigger_values;
};

struct ConfigSchema {
    std::vector<ConfigOption> options;  // in the order they were added; position = index
    std::unordered_map<std::string, size_t> option_indices;
    ConfigOptionDependencies disable_dependencies;
    ConfigOptionDependencies hidden_dependencies;
};

enum class OptionChangeContext : uint32_t {
    Load = 0,       // read from the stored file; new and old value are both the value read
    Temporary = 1,  // a pending value changed, or was reset to the current value
    Permanent = 2,  // a current value changed (set directly, or applied from the pending value)
};

// What the settings page has to refresh for an option.
enum class ConfigOptionUpdateType : uint32_t {
    Disabled = 0,
    Hidden = 1,
    Description = 2,
    EnumValueDisabled = 3,
    Value = 4,  // changed by code rather than by the page
    SchemaDescription = 5,
};

struct ConfigOptionUpdate {
    size_t option_index = 0;
    std::vector<ConfigOptionUpdateType> updates;  // in the order they happened
};

using OptionChangeCallback = std::function<void(OptionValue new_value, OptionValue old_value, OptionChangeContext)>;
using OptionJsonReader = std::function<OptionValue(const nlohmann::json&)>;
using OptionJsonWriter = std::function<nlohmann::json(const OptionValue&)>;

class Config {
public:
    std::string name;
    std::string id;
    // Changes go to temp_values first and take effect when applied.
    bool requires_confirmation = false;
    // Indices of options whose pending value differs from the current one.
    std::unordered_set<size_t> modified_options;
    bool is_mod_config = false;
    std::string file_name;    // id + ".json"
    std::string mod_version;  // mod configurations only
    ConfigSchema schema;
    std::unordered_map<std::string, OptionValue> values;
    std::unordered_map<std::string, OptionValue> temp_values;  // only with requires_confirmation
    std::unordered_map<size_t, OptionChangeCallback> change_callbacks;
    // Run after a successful read of the stored file and after every write of it.
    std::function<void()> loaded_callback;
    std::function<void()> saved_callback;
    // Read and cleared by the settings page; at most one entry per option.
    std::vector<ConfigOptionUpdate> option_updates;
    std::unordered_set<size_t> disabled_options;
    std::unordered_set<size_t> hidden_options;
    // Short text shown inside an option's row; kept apart from the schema's description.
    std::unordered_map<size_t, std::string> option_descriptions;
    std::unordered_map<size_t, std::unordered_set<uint32_t>> disabled_enum_values;
    // Per-option replacements of the file form of a value.
    std::unordered_map<std::string, OptionJsonReader> option_json_readers;
    std::unordered_map<std::string, OptionJsonWriter> option_json_writers;
    // Held while set_option_value writes a value, where other threads read the values under it (a mod's
    // configuration, read by the game's threads under the mod context's configuration mutex); null for
    // a configuration only its own thread reads. Not held while change callbacks run.
    std::mutex* value_mutex = nullptr;

    // A program configuration, stored as id + ".json" in the application folder.
    Config(const std::string& name, const std::string& id, bool requires_confirmation);
    // A mod configuration: named "Mod Config", never requires confirmation; set_id gives it its file.
    Config();

    void set_id(const std::string& id);
    void set_mod_version(const std::string& version);

    // ---- Schema ---------------------------------------------------------------------------
    // Adding an id that exists already is not refused: the id then refers to the new option.
    void add_option(ConfigOption option);
    void add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                         std::vector<EnumOption> options, uint32_t default_value, bool hidden);
    void add_number_option(const std::string& id, const std::string& name, const std::string& description, double min,
                           double max, double step, int precision, bool percent, double default_value, bool hidden);
    // 0 to 100 in steps of 1, shown as a percentage.
    void add_percent_number_option(const std::string& id, const std::string& name, const std::string& description,
                                   double default_value, bool hidden);
    void add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                         bool default_value, bool hidden);
    // The option is disabled (hidden) while the dependency's value is one of `values`. Takes effect
    // at the next change of the dependency or the next load, not at once.
    void add_option_dependency(const std::string& option_id, const std::string& dependency_id,
                               std::vector<OptionValue> values);
    void add_option_hidden_dependency(const std::string& option_id, const std::string& dependency_id,
                                      std::vector<OptionValue> values);

    // ---- Reading --------------------------------------------------------------------------
    const ConfigSchema& get_config_schema() const;
    // Throws std::out_of_range "Option index out of range: <index>".
    const ConfigOption& get_option(size_t index) const;
    // Throws std::out_of_range "Option ID not found: <id>".
    const ConfigOption& get_option(const std::string& id) const;
    bool has_option(const std::string& id) const;
    // The current (pending) value; the option's default when none is stored; empty for an id the
    // schema doesn't know.
    OptionValue get_option_value(const std::string& id) const;
    OptionValue get_temp_option_value(const std::string& id) const;
    bool has_pending_changes() const;
    bool is_option_disabled(size_t index) const;
    bool is_option_hidden(size_t index) const;
    bool is_enum_option_value_disabled(size_t index, uint32_t value) const;
    std::string get_option_description(size_t index) const;

    // ---- Changing -------------------------------------------------------------------------
    // The settings page's write path: pending with confirmation, current otherwise. An id with no
    // stored value is ignored.
    void set_option_value(const std::string& id, OptionValue value);
    // The same, for code that changes an option the page may be showing.
    void update_option_value(const std::string& id, OptionValue value);
    // Applies one pending value at once; ignores an id the schema doesn't have.
    void apply_option_value(const std::string& id);
    // Discards every unapplied change.
    void revert_temp_config();
    void set_option_disabled(const std::string& id, bool disabled);
    void set_option_description(const std::string& id, std::string text);
    void replace_option_description(const std::string& id, std::string text);
    void set_enum_option_value_disabled(const std::string& id, uint32_t value, bool disabled);
    // At most one callback per option; a second call replaces the first.
    void add_option_change_callback(const std::string& id, OptionChangeCallback callback);
    void set_option_json_reader(const std::string& id, OptionJsonReader reader);
    void set_option_json_writer(const std::string& id, OptionJsonWriter writer);

    // ---- File -----------------------------------------------------------------------------
    // Applies the pending values, then writes the file. False when the file was not replaced.
    bool save_config();
    // Reads the file (or its ".bak" copy) into the configuration. `validate`, when given, sees the
    // parsed document and may refuse it; then the result is false and nothing changes. A missing or
    // unreadable file (and backup) keeps the defaults, and a program configuration writes them.
    bool load_config(std::function<bool(const nlohmann::json&)> validate);
    // The whole file document: the storage object, or for a mod configuration
    // {"mod_id", "mod_version", "kiln_version", "storage"}.
    nlohmann::json to_json() const;
    nlohmann::json storage_to_json() const;
    // Writes a document to this configuration's file, then runs saved_callback whatever the result.
    bool write_json(const nlohmann::json& document);
    // One option's value from its file member (null when absent). A member of the wrong type, an
    // unknown enumeration key or a reader that fails gives the default; a number outside the
    // option's range is clamped into it. Each of these is reported on the developer log.
    OptionValue option_value_from_json(const nlohmann::json& member, const ConfigOption& option) const;

private:
    size_t require_index(const std::string& id) const;
    const ConfigOption* find_option(const std::string& id) const;
    void run_change_callback(const std::string& id, const OptionValue& new_value, const OptionValue& old_value,
                             OptionChangeContext context);
    void record_update(size_t index, ConfigOptionUpdateType type);
    void update_dependents(size_t index);
    void update_all_dependents();
    void apply_one(const std::string& id);
};

// The application folder, with "mod_config" appended for mod configurations.
std::filesystem::path get_config_folder(bool is_mod_config);

}  // namespace kiln::config
