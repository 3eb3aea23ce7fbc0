// One opened mod as the mod context keeps it, and the content types whose files give a mod its
// capabilities.
//
// The context owns every handle by value in its list of opened mods, in opening order; a handle's
// position there is the mod's index everywhere else. Handles move when that list grows and are
// never copied; code outside the mod subsystem names a mod by id or index, never by a pointer kept
// across calls. The mod's configuration is read by other threads only under the context's
// configuration mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "N64Kiln/symbol_context.hpp"
#include "kiln/config.hpp"
#include "kiln/mods/mod_code_handle.hpp"
#include "kiln/mods/mod_files.hpp"
#include "kiln/mods/mod_manifest.hpp"

namespace kiln::mods {

class ModContext;
class ModHandle;

// Index of a registered content type; ids are never reused.
using ModContentTypeId = size_t;

// Files whose presence in a package gives the mod a capability (code, a ROM patch, a sound pack).
struct ModContentType {
    std::string content_filename;  // looked up in the package's root
    bool allow_runtime_toggle = false;
    void (*on_enabled)(ModContext&, const ModHandle&) = nullptr;
    void (*on_disabled)(ModContext&, const ModHandle&) = nullptr;
    void (*on_reordered)(ModContext&) = nullptr;
    // What the mod list calls a mod holding this content ("Sound pack"); empty: nothing to say.
    std::string kind_name;
};

class ModHandle {
public:
    // Made only by the context once opening has read the package. `content_type_table` is the
    // context's registered content types, which every id of `content_types` indexes.
    ModHandle(const std::vector<ModContentType>& content_type_table, ModManifest&& manifest, config::Config&& config,
              std::vector<size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
              std::vector<char>&& thumbnail);
    ModHandle(ModHandle&&) = default;
    ModHandle& operator=(ModHandle&&) = default;
    ModHandle(const ModHandle&) = delete;
    ModHandle& operator=(const ModHandle&) = delete;
    ~ModHandle() = default;

    // Loads one library of the manifest's "native_libraries" from the package's folder ("<name>.so"
    // here) and enters the functions the manifest lists into native_exports, which keeps the
    // functions of the mod's earlier libraries. A name with a path separator, "..", or a root is
    // refused as a library that cannot be loaded. `error_param` receives the failure's detail.
    CodeModLoadError open_native_library(const NativeLibraryDeclaration& library, std::string& error_param);
    // Empties what a load entered (placement, exports, events, native functions) and closes the
    // native libraries it opened; the code handle stays until the next load replaces it. Only for a
    // load whose code nothing runs.
    void release_load_state();
    // The mod's own export of that name, else a native function of that name; false (and `out` as
    // it was) for neither.
    bool lookup_export(const std::string& name, TranslatedFunction*& out);
    // The global index of the mod's event of that name.
    bool lookup_event_index(const std::string& name, size_t& out);

    ModManifest manifest;  // owns the open package
    config::Config config;
    std::vector<uint32_t> section_addresses;                  // set by loading
    std::vector<ModContentTypeId> content_types;              // in the container type's order
    std::vector<char> thumbnail;                              // "thumb.dds", else "thumb.png", undecoded; may be empty
    std::unordered_map<std::string, size_t> exports_by_name;  // filled by loading
    std::unordered_map<std::string, void*> native_exports;    // filled by the native-library loader
    std::unordered_map<std::string, size_t> events_by_name;   // filled by loading
    std::vector<std::unique_ptr<NativeLibrary>> native_library_handles;
    std::vector<size_t> game_indices;  // one per manifest game id, in manifest order
    // Every content type it carries allows toggling while mods are loaded (true without any).
    bool runtime_toggleable = true;
    // A code mod's symbols and the bytes of "mod_binary.bin" they were read from; set by loading.
    std::shared_ptr<N64Kiln::SymbolContext> code_context;
    std::vector<uint8_t> code_image;
    std::unique_ptr<ModCodeHandle> code_handle;  // set by loading; the next load replaces it
};

}  // namespace kiln::mods
