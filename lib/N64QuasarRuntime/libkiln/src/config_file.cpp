// Configuration files: one JSON object per configuration, written crash-safely and read with a
// fallback to the backup copy. Files are outside input: a hand-edited or damaged file must never
// end the program, and each value that can't be used is replaced by its default and reported.
#include <cmath>
#include <exception>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "kiln/app_folder.hpp"
#include "kiln/config.hpp"
#include "kiln/safe_file.hpp"
#include "kiln/version.hpp"
#include "platform/log.hpp"

namespace kiln::config {

namespace {

using nlohmann::json;

// A value that can't be used is replaced quietly for the user; the developer log says why.
void report(const std::string& text) { platform::log::warn(platform::log::Channel::Runtime, "{}", text); }

// Folds only A to Z, independent of the locale: 'Q' becomes 'q', while bytes outside ASCII must
// match exactly.
bool equals_ascii_case_insensitive(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// A document the reading steps can use: an object, or null (read like an empty object).
bool usable_document(const json& document) { return document.is_object() || document.is_null(); }

std::optional<json> parse_stream(std::ifstream& in, const std::string& what) {
    // A file that doesn't exist is normal, for example before the first save, so it is not
    // reported.
    if (!in.good()) {
        return std::nullopt;
    }
    json document;
    try {
        // With exceptions off, bad syntax, including an empty file, gives a discarded value
        // instead of throwing. The catch covers other failures, such as running out of memory.
        document = json::parse(in, nullptr, /*allow_exceptions=*/false);
    } catch (const std::exception& e) {
        report(what + " could not be read: " + e.what());
        return std::nullopt;
    }
    if (document.is_discarded()) {
        report(what + " is not valid JSON");
        return std::nullopt;
    }
    if (!usable_document(document)) {
        report(what + " does not hold a JSON object");
        return std::nullopt;
    }
    return document;
}

std::string type_text(const json& member) { return member.type_name(); }

// A member as it appears in the file, shortened for a one-line message. Arrays and objects are only
// named: printing walks them recursively, and a damaged file may nest them arbitrarily deep.
std::string text_of(const json& member) {
    if (member.is_structured()) {
        return std::string("an ") + member.type_name() + " of " + std::to_string(member.size()) + " entries";
    }
    std::string text = member.dump(-1, ' ', false, json::error_handler_t::replace);
    // Up to 64 bytes stay whole; longer text becomes 61 bytes plus three dots, again 64.
    if (text.size() > 64) {
        text.resize(61);
        text += "...";
    }
    return text;
}

}  // namespace

// Only builds the path; the mod_config folder is not created here.
std::filesystem::path get_config_folder(bool is_mod_config) {
    std::filesystem::path folder = kiln::get_app_folder();
    if (is_mod_config) {
        folder /= "mod_config";
    }
    return folder;
}

namespace {

// The configuration's file, or nothing when there is none: no id yet, or a mod's id that would name
// a file outside the folder (mod ids come from the packages).
std::optional<std::filesystem::path> file_path(const Config& config) {
    // Not reported here, as a missing name matters only when writing; write_json reports it
    // itself.
    if (config.file_name.empty()) {
        return std::nullopt;
    }
    if (!kiln::is_plain_file_name(config.file_name)) {
        report("configuration \"" + config.id + "\": \"" + config.file_name + "\" cannot name a file in " +
               get_config_folder(config.is_mod_config).string() + "; it is neither read nor written");
        return std::nullopt;
    }
    return get_config_folder(config.is_mod_config) / config.file_name;
}

}  // namespace

// Turns one stored member into a value the option accepts. Null stands for a missing member and,
// unless the option has its own reader, quietly gives the default; other unusable input is
// reported. Nothing in the configuration changes; load_config stores the result.
OptionValue Config::option_value_from_json(const json& member, const ConfigOption& option) const {
    const OptionValue fallback = option.default_value();
    const std::string where = "'" + id + "' option '" + option.id + "': ";

    OptionValue value;
    // A custom reader replaces the type switch but not the range and choice checks at the end. It
    // also gets null when the file lacks the option, and whatever it throws ends in the default.
    if (auto reader = option_json_readers.find(option.id); reader != option_json_readers.end() && reader->second) {
        try {
            value = reader->second(member);
        } catch (const std::exception& e) {
            report(where + "stored value " + text_of(member) + " can't be read (" + e.what() + "); using the default");
            return fallback;
        } catch (...) {
            report(where + "stored value " + text_of(member) + " can't be read; using the default");
            return fallback;
        }
        // Callbacks and the page read the alternative that matches the option's type.
        if (value.index() != static_cast<size_t>(option.type)) {
            report(where + "stored value " + text_of(member) + " has the wrong kind; using the default");
            return fallback;
        }
    } else {
        switch (option.type) {
            case ConfigOptionType::None:
                return {};
            case ConfigOptionType::Enum: {
                const auto& data = std::get<ConfigOptionEnum>(option.variant);
                if (member.is_string()) {
                    const auto& text = member.get_ref<const std::string&>();
                    for (const EnumOption& choice : data.options) {
                        // The file stores the choice's key, not its number, and upper or lower
                        // case makes no difference in a hand-edited file. The first match wins.
                        if (equals_ascii_case_insensitive(choice.key, text)) {
                            return choice.value;
                        }
                    }
                    report(where + text_of(member) + " is not one of its values; using the default");
                } else if (!member.is_null()) {
                    report(where + "expected a string, found " + type_text(member) + "; using the default");
                }
                return fallback;
            }
            case ConfigOptionType::Number:
                if (!member.is_number()) {
                    if (!member.is_null()) {
                        report(where + "expected a number, found " + type_text(member) + "; using the default");
                    }
                    return fallback;
                }
                // Whole numbers in the file are converted too: 5 becomes 5.0. Leaves the switch
                // rather than returning, so the range check below still applies.
                value = member.get<double>();
                break;
            case ConfigOptionType::String:
                if (!member.is_string()) {
                    if (!member.is_null()) {
                        report(where + "expected a string, found " + type_text(member) + "; using the default");
                    }
                    return fallback;
                }
                return member.get<std::string>();
            case ConfigOptionType::Bool:
                if (!member.is_boolean()) {
                    if (!member.is_null()) {
                        report(where + "expected true or false, found " + type_text(member) + "; using the default");
                    }
                    return fallback;
                }
                return member.get<bool>();
        }
    }

    // The value has the option's kind; now keep it inside what the option allows.
    if (const auto* number = std::get_if<ConfigOptionNumber>(&option.variant)) {
        double v = std::get<double>(value);
        // NaN fails both comparisons below and would slip through the clamp. JSON has no NaN, so
        // it can only come from a custom reader.
        if (std::isnan(v)) {
            report(where + "stored value is not a number; using the default");
            return fallback;
        }
        // An out-of-range number is pulled to the nearest limit rather than dropped: with a range
        // of 0 to 100, a stored 150 loads as 100 and -5 as 0.
        if (v < number->min) {
            report(where + "stored value " + text_of(member) + " is below " + text_of(number->min) + "; clamped");
            v = number->min;
        } else if (v > number->max) {
            report(where + "stored value " + text_of(member) + " is above " + text_of(number->max) + "; clamped");
            v = number->max;
        }
        return v;
    }
    // Only values from a custom reader get here, since the switch above returns for each enum. A
    // number that matches no choice could not be written back as a key.
    if (const auto* choices = std::get_if<ConfigOptionEnum>(&option.variant)) {
        const uint32_t v = std::get<uint32_t>(value);
        for (const EnumOption& choice : choices->options) {
            if (choice.value == v) {
                return value;
            }
        }
        report(where + "stored value " + text_of(member) + " is not one of its values; using the default");
        return fallback;
    }
    return value;
}

// Writes the applied values, not the pending ones; save_config applies those first. An option that
// yields nothing to write is left out and gets its default at the next load.
json Config::storage_to_json() const {
    json storage = json::object();
    for (const ConfigOption& option : schema.options) {
        const OptionValue value = get_option_value(option.id);
        if (auto writer = option_json_writers.find(option.id); writer != option_json_writers.end() && writer->second) {
            try {
                // The right side of the assignment is evaluated first, so a writer that throws
                // leaves no half-made null member behind.
                storage[option.id] = writer->second(value);
            } catch (const std::exception& e) {
                report("'" + id + "' option '" + option.id + "': value can't be written (" + e.what() + ")");
            } catch (...) {
                report("'" + id + "' option '" + option.id + "': value can't be written");
            }
            continue;
        }
        switch (option.type) {
            case ConfigOptionType::None:
                break;
            case ConfigOptionType::Enum:
                if (const auto* v = std::get_if<uint32_t>(&value)) {
                    // A value that matches no choice has no key and is left out.
                    for (const EnumOption& choice : std::get<ConfigOptionEnum>(option.variant).options) {
                        if (choice.value == *v) {
                            storage[option.id] = choice.key;
                            break;
                        }
                    }
                }
                break;
            case ConfigOptionType::Number:
                if (const auto* v = std::get_if<double>(&value)) {
                    if (std::get<ConfigOptionNumber>(option.variant).precision != 0) {
                        storage[option.id] = *v;  // the JSON library writes a non-finite number as null
                    } else if (std::isnan(*v)) {
                        // Must come before the range tests: NaN fails both and would reach the
                        // cast, which is undefined for it. Null reads back as the default.
                        storage[option.id] = nullptr;
                    } else if (*v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
                        storage[option.id] = std::numeric_limits<int32_t>::min();
                    } else if (*v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
                        storage[option.id] = std::numeric_limits<int32_t>::max();
                    } else {
                        // 2.9 is written as 2 and -2.9 as -2.
                        storage[option.id] = static_cast<int32_t>(*v);  // truncates toward zero
                    }
                }
                break;
            case ConfigOptionType::String:
                if (const auto* v = std::get_if<std::string>(&value)) {
                    storage[option.id] = *v;
                }
                break;
            case ConfigOptionType::Bool:
                if (const auto* v = std::get_if<bool>(&value)) {
                    storage[option.id] = *v;
                }
                break;
        }
    }
    return storage;
}

// A program configuration is the bare object of values; a mod's wraps it in "storage" next to the
// id and versions. load_config unpacks the same two shapes, so both must change together.
json Config::to_json() const {
    if (!is_mod_config) {
        return storage_to_json();
    }
    json document = json::object();
    document["mod_id"] = id;
    document["mod_version"] = mod_version;
    document["kiln_version"] = kiln::get_project_version().to_string();
    document["storage"] = storage_to_json();
    return document;
}

bool Config::write_json(const json& document) {
    bool written = false;
    const std::optional<std::filesystem::path> found = file_path(*this);
    if (file_name.empty()) {
        report("configuration \"" + name + "\" has no file name; not written");
    } else if (found) {
        const std::filesystem::path& path = *found;
        // Replace, not throw, on text that isn't UTF-8: a string option can hold anything.
        const std::string text = document.dump(4, ' ', false, json::error_handler_t::replace);
        written = kiln::write_file_safely(path, text);
        if (!written) {
            report("failed to write " + path.string() + "; the previous file is kept");
        }
    }
    // Runs whether or not the file was written; the return value carries the outcome.
    if (saved_callback) {
        saved_callback();
    }
    return written;
}

bool Config::save_config() {
    // With confirmation, saving also confirms: each pending value becomes the applied one, and
    // callbacks run for those that differ. Without it, values is already current.
    if (requires_confirmation) {
        for (size_t i = 0; i < schema.options.size(); i++) {
            apply_one(schema.options[i].id);
        }
        modified_options.clear();
    }
    return write_json(to_json());
}

// Reads the file or its backup, lets `validate` judge the document, then sets each option and
// re-evaluates dependents. False means only that the document was refused; a missing or damaged
// file still returns true.
bool Config::load_config(std::function<bool(const json&)> validate) {
    std::optional<json> document;
    if (const std::optional<std::filesystem::path> found = file_path(*this)) {
        const std::filesystem::path& path = *found;
        std::ifstream in(path, std::ios_base::in | std::ios_base::binary);
        document = parse_stream(in, path.string());
        // The backup is tried when the file is missing, is not valid JSON or holds something other
        // than an object or null, but not when `validate` refuses it later.
        if (!document) {
            std::ifstream backup;
            kiln::open_backup_input_file(backup, path, std::ios_base::in | std::ios_base::binary);
            document = parse_stream(backup, kiln::backup_file_path(path).string());
            // Only a file that could be opened is called damaged; a missing one is replaced by its
            // backup without a message.
            if (document && in.is_open()) {
                report(path.string() + " is damaged; read its backup instead");
            }
        }
    }

    if (!document) {
        // Pending edits must go first, because save_config would otherwise apply and write them.
        // The applied values stay as they are, which means the defaults if nothing has set them
        // since add_option.
        revert_temp_config();
        // A program configuration gets its file right away; a mod's is not created until something
        // saves it.
        if (!is_mod_config && !save_config()) {
            report("could not write the defaults of \"" + id + "\"");
        }
        // Needed although revert_temp_config ends with the same call: without
        // requires_confirmation that method returns at once.
        update_all_dependents();
        option_updates.clear();
        return true;
    }

    // Comes before any value is touched, so a refused document leaves the configuration as it was.
    // A check that throws counts as a refusal.
    if (validate) {
        bool accepted = false;
        try {
            accepted = validate(*document);
        } catch (const std::exception& e) {
            report("configuration \"" + id + "\" refused: " + e.what());
        } catch (...) {
            report("configuration \"" + id + "\" refused");
        }
        if (!accepted) {
            return false;
        }
    }

    json storage = json::object();
    if (is_mod_config) {
        if (document->is_object()) {
            if (auto it = document->find("storage"); it != document->end()) {
                if (it->is_object()) {
                    // Moved, not copied: a copy recurses into whatever the file nests.
                    storage = std::move(*it);
                } else {
                    report("configuration \"" + id + "\": \"storage\" is not an object; using the defaults");
                }
            }
        }
    } else if (document->is_object()) {
        storage = std::move(*document);
    }

    // Stands in for options the file lacks, so they take the same path as an explicit null.
    // Members of the file that match no option are ignored.
    const json absent = nullptr;
    for (size_t i = 0; i < schema.options.size(); i++) {
        const std::string option_id = schema.options[i].id;
        auto member = storage.find(option_id);
        OptionValue value = option_value_from_json(member != storage.end() ? *member : absent, schema.options[i]);
        // Stored directly rather than through set_option_value, which would report a Permanent or
        // Temporary change and mark options as pending.
        values[option_id] = value;
        if (requires_confirmation) {
            temp_values[option_id] = value;
        }
        run_change_callback(option_id, value, value, OptionChangeContext::Load);
    }
    // Pending and current values are the same again.
    modified_options.clear();

    // Waits until each option has its value, since a controlling option may come later in the
    // schema than its dependents.
    update_all_dependents();
    // Drops the updates recorded while loading, so the list afterwards holds only later changes.
    option_updates.clear();
    if (loaded_callback) {
        loaded_callback();
    }
    return true;
}

}  // namespace kiln::config
