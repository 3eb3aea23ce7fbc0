// Dependency checks of a load (kiln/mods/mod_context.hpp) and the handler of unmet optional ones
// (kiln/mods/mod_dependencies.hpp).
#include "kiln/mods/mod_dependencies.hpp"

#include <string>
#include <utility>
#include <vector>

#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_context.hpp"
#include "quasar/services.hpp"

namespace kiln::mods {
namespace {

// Gives the three numbers alone, so the detail of a version error shows no suffix, just as older()
// ignores it.
std::string numbers(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

// Suffixes take no part: 1.0.0-beta satisfies a requirement of 1.0.0 and the other way round.
bool older(const Version& installed, const Version& required) {
    // The first part that differs decides: 1.9.5 is older than 2.0.0 because 1 < 2, and the 9
    // plays no part. Equal versions are not older.
    if (installed.major != required.major) return installed.major < required.major;
    if (installed.minor != required.minor) return installed.minor < required.minor;
    return installed.patch < required.patch;
}

}  // namespace

void ModContext::check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors) {
    errors.clear();
    // Optional dependencies count here too, although the loop below skips them.
    if (!mod.manifest.dependencies.empty()) mod.runtime_toggleable = false;
    for (const Dependency& dependency : mod.manifest.dependencies) {
        if (dependency.optional) continue;
        const auto loaded = loaded_mod_indices.find(dependency.mod_id);
        if (loaded == loaded_mod_indices.end()) {
            errors.emplace_back(ModLoadError::MissingDependency, dependency.mod_id);
            continue;
        }
        ModHandle& present = opened_mods[loaded->second];
        // Only a lower version is refused: 2.0.0 satisfies a requirement of 1.4.0. The loop goes
        // on after an error, so the caller gets each unmet required dependency of the mod.
        if (older(present.manifest.version, dependency.version)) {
            errors.emplace_back(ModLoadError::WrongDependencyVersion, "requires mod \"" + dependency.mod_id + "\" " +
                                                                          numbers(dependency.version) + ", got " +
                                                                          numbers(present.manifest.version));
        }
        // Reached after a version error as well: a mod that another one requires can no longer be
        // toggled at run time.
        present.runtime_toggleable = false;
    }
}

void unmet_dependency_handler(uint8_t*, RegisterContext*, uint64_t bound) {
    // Two indices share the 64 bits: 0x0000000300000002 gives mod 2 from the low half and import 3
    // from the high half.
    const auto mod_index = static_cast<size_t>(bound & 0xFFFFFFFFu);
    const auto import_index = static_cast<size_t>(bound >> 32);
    // Empty until looked up; if the second lookup throws, the mod id already found still goes into
    // the message.
    std::string mod_id;
    std::pair<std::string, std::string> import;
    try {
        mod_id = get_mod_id(mod_index);
        import = get_mod_import_info(mod_index, import_index);
    } catch (const std::exception&) {
        // The stub was bound to a mod that is gone; the message still says what happened.
    }
    const std::string message = "Fatal error in mod \"" + mod_id + "\": Called function \"" + import.second +
                                "\" in unmet optional dependency \"" + import.first + "\".\n";
    quasar::report_error(message.c_str());
    quasar::quick_exit("lib\\N64QuasarRuntime\\libkiln\\src\\mods", __LINE__, "unmet_dependency_handler", 1);
}

}  // namespace kiln::mods
