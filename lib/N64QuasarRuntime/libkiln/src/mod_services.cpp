/*
 * Gives the program free functions for mods and forwards them to a ModContext. with_context()
 * takes one mutex, picks the override or the process-wide context, runs the callback and hands
 * back its result. init_mods() belongs before scan_mods(), because it creates the folders and
 * tells the context where its list and config files live. scan_mods() and join_mod_config_saver()
 * fetch the context's address under the mutex and carry on after releasing it. The export and
 * event tables stand apart from the context and take no lock.
 */
#include "kiln/mod_services.hpp"

#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "kiln/app_folder.hpp"

namespace kiln {

// Built anew from the app folder on each call, so it follows a later change of that folder. It
// creates nothing; init_mods() does that.
std::filesystem::path get_mods_folder() { return get_app_folder() / "mods"; }

}  // namespace kiln

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;

// Function-local for the same reason as the context: a registration from another file's static
// initialiser may need the mutex before this file's statics are set up.
std::mutex& context_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Function-local statics: the host's own static initialisers may register before ours have run.
ModContext& process_context() {
    static ModContext* context = new ModContext();  // lives until the process ends without destructors
    return *context;
}
ModContext* context_override = nullptr;  // under context_mutex()

// The context that forwarders call; the caller holds context_mutex().
ModContext& context() { return context_override != nullptr ? *context_override : process_context(); }

// The comma expression calls process_context() for its side effect and yields true, so this file's
// own static initialisation creates the context even if nothing has registered by then.
[[maybe_unused]] const bool context_created_before_main = (process_context(), true);

// One forwarded call under the mutex; the lock is released also when the call throws.
template <typename F>
decltype(auto) with_context(F&& call) {
    // std::mutex is not recursive: a callback must not reach another function here that locks it
    // on the same thread, or that thread blocks on itself.
    std::lock_guard lock(context_mutex());
    // A result returned by value is built before the lock is released. decltype(auto) keeps a
    // reference a reference, but only if the lambda itself declares a reference return type.
    return call(context());
}

// Not covered by context_mutex(): registering and looking up take no lock, so a registration must
// not overlap with other use of the table.
std::unordered_map<std::string, TranslatedFunction*>& base_exports() {
    static std::unordered_map<std::string, TranslatedFunction*> exports;
    return exports;
}

// Kept apart from base_exports() because the function type differs; one name may stand in both
// tables with unrelated functions.
std::unordered_map<std::string, ModAwareFunction*>& ext_exports() {
    static std::unordered_map<std::string, ModAwareFunction*> exports;
    return exports;
}

std::unordered_map<std::string, size_t>& base_events() {
    static std::unordered_map<std::string, size_t> events;
    return events;
}

}  // namespace

// Creates the folders first and tells the context afterwards. create_directories() accepts a
// folder that exists and makes missing parents, but throws when something else stands there, and
// then the context is given no paths.
void init_mods() {
    const fs::path app_folder = get_app_folder();
    fs::create_directories(app_folder / "mods");
    fs::create_directories(app_folder / "mod_config");
    with_context([&](ModContext& c) {
        c.set_mods_json_path(app_folder / "mods.json");
        c.set_mod_config_folder(app_folder / "mod_config");
    });
}

void scan_mods() {
    const fs::path folder = get_mods_folder();
    // The errors come back by value, so the printing below runs without the mutex.
    const std::vector<ModOpenErrorDetails> errors =
        with_context([&](ModContext& c) { return c.open_mods_folder(folder); });
    for (const ModOpenErrorDetails& e : errors) {
        // u8string() gives UTF-8 whatever the platform's native path encoding is. Its char8_t data
        // needs the cast for printf, and the explicit length goes in as the int that %.*s expects.
        const std::u8string path = e.mod_path.u8string();
        std::printf("Error opening mod %.*s: %s (%s)\n", static_cast<int>(path.size()),
                    reinterpret_cast<const char*>(path.data()), describe_open_error(e.error).c_str(),
                    e.error_param.c_str());
    }
    // Beside the folder scan's own lines, in order, also when stdout is a pipe.
    std::fflush(stdout);
    // The mod list is applied under the context's own lock, outside the mod-context mutex.
    ModContext* target = with_context([](ModContext& c) { return &c; });
    // A mod new to the folder (installed, or copied there) joins the list now; the file must say so
    // before the next game start or quit, or the user's list is only a guess from the defaults.
    if (target->apply_saved_mod_list()) target->request_mod_list_save();
}

// Affects the context only; functions in the export tables stay registered.
void close_all_mods() {
    with_context([](ModContext& c) { c.clear_opened_mods(); });
}

// The join runs after the mutex is released, so other threads can still use the forwarders while
// this one waits.
void join_mod_config_saver() {
    ModContext* target = with_context([](ModContext& c) { return &c; });
    target->join_config_saver();
}

void register_mod_game(const std::string& mod_game_id) {
    with_context([&](ModContext& c) { c.register_mod_game(mod_game_id); });
}

ModContentTypeId register_mod_content_type(const ModContentType& type) {
    return with_context([&](ModContext& c) { return c.register_content_type(type); });
}

bool register_mod_container_type(const std::string& extension, const std::vector<ModContentTypeId>& content_types,
                                 bool requires_manifest) {
    return with_context(
        [&](ModContext& c) { return c.register_container_type(extension, content_types, requires_manifest); });
}

std::optional<PackageRequirements> get_package_requirements(const std::string& extension) {
    return with_context([&](ModContext& c) { return c.get_package_requirements(extension); });
}

void enable_mod(const std::string& mod_id, bool enabled) {
    // The final argument is fixed to true here, so callers of this function have no say in it.
    with_context([&](ModContext& c) { c.enable_mod(mod_id, enabled, true); });
}

bool is_mod_enabled(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.is_mod_enabled(mod_id); });
}

bool is_mod_auto_enabled(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.is_mod_auto_enabled(mod_id); });
}

bool is_mod_flagged(const std::string& mod_id, const Version& version) {
    return with_context([&](ModContext& c) { return c.is_mod_flagged(mod_id, version); });
}

ModKnownIssue get_mod_known_issue(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_known_issue(mod_id); });
}

// Takes an int, not the enum, so a value outside the enum is accepted and falls to the default: 3
// gives the uninstall text, 7 or -1 the unknown one. It needs neither the context nor the mutex.
std::string get_mod_known_issue_text(int reason) {
    switch (reason) {
        case ModKnownIssueAlreadyIntegrated:
            return "This mod has already been integrated into the game";
        case ModKnownIssueVersionCausesIssues:
            return "This version of the mod is known to cause issues. Please update it";
        case ModKnownIssueModCausesIssues:
            return "This mod is known to cause issues. Please uninstall it";
        default:
            return "Reason is unknown";
    }
}

const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) {
    // The lambda spells out its reference return type. Without it the lambda would return a copy,
    // and this function a reference to a destroyed temporary. The caller reads the schema after
    // the mutex is released, so the reference is good only while the context keeps that object.
    return with_context([&](ModContext& c) -> const config::ConfigSchema& { return c.get_mod_config_schema(mod_id); });
}

config::Config* get_mod_config(const std::string& mod_id) {
    // The pointer leaves the lock as well: the mutex covers the lookup, not what the caller does
    // with the config.
    return with_context([&](ModContext& c) { return c.get_mod_config(mod_id); });
}

const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) {
    // Needs the explicit reference type for the same reason as get_mod_config_schema().
    return with_context([&](ModContext& c) -> const std::vector<char>& { return c.get_mod_thumbnail(mod_id); });
}

config::OptionValue get_mod_config_value(size_t mod_index, const std::string& option_id) {
    return with_context([&](ModContext& c) { return c.get_mod_config_value(mod_index, option_id); });
}

std::string get_latest_game_mode() {
    return with_context([](ModContext& c) { return c.get_latest_game_mode(); });
}

void set_latest_game_mode(const std::string& game_mode_id) {
    with_context([&](ModContext& c) { c.set_latest_game_mode(game_mode_id); });
}

std::string get_mod_id_from_path(const std::filesystem::path& package) {
    return with_context([&](ModContext& c) { return c.get_mod_id_by_path(package); });
}

std::filesystem::path get_mod_path(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_path(mod_id); });
}

int64_t get_mod_order_index(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_order_index(mod_id); });
}

std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_details_for_mod(mod_id); });
}

std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) {
    return with_context([&](ModContext& c) { return c.get_all_mod_details(mod_game_id); });
}

size_t get_custom_game_mode_count(const std::string& mod_game_id, bool include_disabled) {
    return with_context([&](ModContext& c) { return c.get_custom_gamemode_count(mod_game_id, include_disabled); });
}

void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index) {
    with_context([&](ModContext& c) { c.set_mod_index(mod_game_id, mod_id, index); });
}

std::string get_mod_id(size_t mod_index) {
    return with_context([&](ModContext& c) { return c.get_mod_id(mod_index); });
}

std::string get_mod_display_name(size_t mod_index) {
    return with_context([&](ModContext& c) { return c.get_mod_display_name(mod_index); });
}

std::filesystem::path get_mod_path_by_index(size_t mod_index) {
    return with_context([&](ModContext& c) { return c.get_mod_path_by_index(mod_index); });
}

Version get_mod_version(size_t mod_index) {
    return with_context([&](ModContext& c) { return c.get_mod_version(mod_index); });
}

std::pair<std::string, std::string> get_mod_import_info(size_t mod_index, size_t import_index) {
    return with_context([&](ModContext& c) { return c.get_mod_import_names(mod_index, import_index); });
}

int get_dependency_status(size_t mod_index, const std::string& dependency_mod_id) {
    return with_context([&](ModContext& c) { return c.get_dependency_status(mod_index, dependency_mod_id); });
}

std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game, const std::string& game_mode_id, uint8_t* rdram,
                                           int32_t load_address, int32_t& ram_used) {
    // The mutex stays held for the whole load, so forwarders on other threads wait until it ends.
    // ram_used is passed by reference and carries a second result back to the caller.
    return with_context([&](ModContext& c) { return c.load_mods(game, game_mode_id, rdram, load_address, ram_used); });
}

void register_base_export(const std::string& name, TranslatedFunction* function) {
    // try_emplace leaves an existing entry alone: the first function registered under a name stays
    // and a later one is dropped without notice.
    base_exports().try_emplace(name, function);
}

void register_ext_export(const std::string& name, ModAwareFunction* function) {
    ext_exports().try_emplace(name, function);
}

TranslatedFunction* get_base_export(const std::string& name) {
    // An unknown name gives nullptr, and the lookup adds no entry, as operator[] would.
    const auto it = base_exports().find(name);
    return it != base_exports().end() ? it->second : nullptr;
}

ModAwareFunction* get_ext_export(const std::string& name) {
    const auto it = ext_exports().find(name);
    return it != ext_exports().end() ? it->second : nullptr;
}

// Returns a signed type so that -1 can mean an unknown name, while 0 remains a usable index.
int64_t get_base_event_index(const std::string& name) {
    const auto it = base_events().find(name);
    return it != base_events().end() ? static_cast<int64_t>(it->second) : -1;
}

size_t get_base_event_count() { return base_events().size(); }

namespace mod_services_testing {

// Swaps the context behind the forwarders and returns the one used until now. nullptr selects the
// process context again, and so does passing back the pointer the first swap returned. The
// replacement is not owned and must live until it is swapped out.
ModContext* set_mod_context(ModContext* replacement) {
    std::lock_guard lock(context_mutex());
    // Must be read before the override changes, or the replacement itself would be returned.
    ModContext* previous = &context();
    context_override = replacement;
    return previous;
}

// Hands out the mutex itself so that a test can probe whether a forwarder holds it.
std::mutex& mod_context_mutex() { return context_mutex(); }

}  // namespace mod_services_testing

}  // namespace kiln::mods
