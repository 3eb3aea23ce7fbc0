#include "kiln/mods/mod_handle.hpp"

#include <utility>

namespace kiln::mods {

ModHandle::ModHandle(const std::vector<ModContentType>& content_type_table, ModManifest&& manifest_in,
                     config::Config&& config_in, std::vector<size_t>&& game_indices_in,
                     std::vector<ModContentTypeId>&& content_types_in, std::vector<char>&& thumbnail_in)
    : manifest(std::move(manifest_in)),
      config(std::move(config_in)),
      content_types(std::move(content_types_in)),
      thumbnail(std::move(thumbnail_in)),
      game_indices(std::move(game_indices_in)) {
    for (ModContentTypeId id : content_types) {
        if (!content_type_table.at(id).allow_runtime_toggle) {
            runtime_toggleable = false;
            break;
        }
    }
}

}  // namespace kiln::mods
