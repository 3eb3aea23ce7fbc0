/*
 * Builds a mod's handle from its parsed package parts, opens the native libraries it declares, and
 * resolves export and event names. Each library that passes its checks adds symbol addresses to
 * native_exports, which lookup_export consults after the mod's own exports. Failures come back as
 * an error code, with the offending file or function named in error_param. release_load_state
 * empties the tables that loading filled.
 */
#include "kiln/mods/mod_handle.hpp"

#include <filesystem>
#include <string>
#include <utility>

#include "platform/platform.hpp"

namespace kiln::mods {

ModHandle::ModHandle(const std::vector<ModContentType>& content_type_table, ModManifest&& manifest_in,
                     config::Config&& config_in, std::vector<size_t>&& game_indices_in,
                     std::vector<ModContentTypeId>&& content_types_in, std::vector<char>&& thumbnail_in)
    : manifest(std::move(manifest_in)),
      config(std::move(config_in)),
      content_types(std::move(content_types_in)),
      thumbnail(std::move(thumbnail_in)),
      game_indices(std::move(game_indices_in)) {
    // Walks the member, since the parameter has already been moved from. One content type that
    // forbids runtime toggling decides for the whole mod.
    for (ModContentTypeId id : content_types) {
        if (!content_type_table.at(id).allow_runtime_toggle) {
            runtime_toggleable = false;
            break;
        }
    }
}

namespace {

// A library name names a file beside the package, never a path: otherwise a mod could load code
// from anywhere on the machine.
bool is_plain_library_name(const std::string& name) {
    // The ".." test matches anywhere, so "a..b" is refused too.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
        return false;
    }
    const std::filesystem::path path(name);
    // The colon test also catches "C:name" on platforms where std::filesystem sees no drive
    // letter.
    return !path.has_root_path() && name.find(':') == std::string::npos;
}

}  // namespace

CodeModLoadError ModHandle::open_native_library(const NativeLibraryDeclaration& library, std::string& error_param) {
    const std::string file_name = library.name + std::string(platform::DynamicLibrary::native_suffix());
    if (!is_plain_library_name(library.name)) {
        error_param = file_name;
        return CodeModLoadError::LibraryLoadFailed;
    }
    const std::filesystem::path path = manifest.mod_root_path.parent_path() / std::filesystem::path(file_name);
    // Stored before any check, so a library that fails below still stays in the list until
    // release_load_state.
    NativeLibrary& loaded = *native_library_handles.emplace_back(std::make_unique<NativeLibrary>(path));
    if (!loaded.handle.is_open()) {
        error_param = file_name;
        return CodeModLoadError::LibraryLoadFailed;
    }
    std::string message;
    if (const CodeModLoadError version = check_mod_api_version(loaded.api_version, message);
        version != CodeModLoadError::Good) {
        error_param = file_name + (message.empty() ? "" : ":" + message);
        return version;
    }
    // Names are unique across all of this mod's libraries. Those entered before a failure stay in
    // the table.
    for (const std::string& function : library.export_names) {
        if (native_exports.contains(function)) {
            error_param = function;
            return CodeModLoadError::DuplicateExports;
        }
        void* address = loaded.handle.symbol(function.c_str());
        if (address == nullptr) {
            error_param = library.name + ":" + function;
            return CodeModLoadError::NativeExportMissing;
        }
        native_exports.emplace(function, address);
    }
    return CodeModLoadError::Good;
}

void ModHandle::release_load_state() {
    section_addresses.clear();
    exports_by_name.clear();
    events_by_name.clear();
    // The addresses point into the libraries, so they go before the handles.
    native_exports.clear();
    native_library_handles.clear();
}

// Without a code handle, a name in exports_by_name falls through to the native table. On false,
// out is left untouched.
bool ModHandle::lookup_export(const std::string& name, TranslatedFunction*& out) {
    if (const auto own = exports_by_name.find(name); own != exports_by_name.end() && code_handle) {
        out = code_handle->get_function_handle(own->second);
        return true;
    }
    if (const auto native = native_exports.find(name); native != native_exports.end()) {
        out = reinterpret_cast<TranslatedFunction*>(native->second);
        return true;
    }
    return false;
}

bool ModHandle::lookup_event_index(const std::string& name, size_t& out) {
    const auto found = events_by_name.find(name);
    if (found == events_by_name.end() || !code_handle) return false;
    // Stored indices are relative to the mod: base 10 and local index 2 give 12.
    out = code_handle->get_base_event_index() + found->second;
    return true;
}

}  // namespace kiln::mods
