// Opening one mod: the container, the manifest, the id and game checks, content detection, the
// saved configuration and the thumbnail.
#include <algorithm>
#include <system_error>

#include "kiln/mods/mod_context.hpp"

namespace kiln::mods {

// Turns a path, a listed entry or a block of memory into an opened mod. The three ways in differ
// only in how they get a file handle; all end in open_mod_contents, which reads the manifest,
// checks id and games, detects content and hands the result to add_opened_mod. The manifest owns
// the open package on the way, so an early return closes it. Failures come back as a ModOpenError,
// with the id, game or reason concerned in error_param where there is one.
void load_mod_config(const std::string& mod_id, config::Config& config) {
    // Only a file written for this very mod is taken; anything else keeps the manifest's defaults.
    config.load_config([&mod_id](const nlohmann::json& document) {
        if (!document.is_object()) return false;
        const auto id = document.find("mod_id");
        const auto storage = document.find("storage");
        // The string check must come before get_ref, which throws on a value of another type.
        return id != document.end() && id->is_string() && id->get_ref<const std::string&>() == mod_id &&
               storage != document.end() && storage->is_object();
    });
}

ModOpenError ModContext::open_mod(const std::filesystem::path& path, std::string& error_param,
                                  const std::vector<ModContentTypeId>& allowed_content_types, bool requires_manifest) {
    error_param.clear();
    std::error_code ec;
    // The error code form does not throw. Links are followed, so a link to nothing counts as not
    // existing. Existence is asked before the code is looked at because a missing path can set the
    // code too and would then pass for a read error.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return ModOpenError::DoesNotExist;
    // A status that exists but could not be read in full (the error code is set) is a read error.
    if (ec) return ModOpenError::ReadError;

    ModManifest manifest;
    manifest.mod_root_path = path;
    if (const ModOpenError error = open_mod_files(manifest, status.type(), error_param); error != ModOpenError::Good) {
        return error;
    }
    return open_mod_contents(manifest, error_param, allowed_content_types, requires_manifest);
}

// Trusts the file type from the folder listing and so saves a status call for each package. Only
// the two errors that a stale listing can cause lead to a second try through open_mod; a damaged
// zip is reported at once.
ModOpenError ModContext::open_listed_mod(const std::filesystem::path& path, std::filesystem::file_type type,
                                         std::string& error_param,
                                         const std::vector<ModContentTypeId>& allowed_content_types,
                                         bool requires_manifest) {
    error_param.clear();
    ModManifest manifest;
    manifest.mod_root_path = path;
    const ModOpenError error = open_mod_files(manifest, type, error_param);
    // The package may have gone or changed since the listing; open_mod looks again and tells why.
    if (error == ModOpenError::ReadError || error == ModOpenError::NotFileOrFolder) {
        return open_mod(path, error_param, allowed_content_types, requires_manifest);
    }
    if (error != ModOpenError::Good) return error;
    return open_mod_contents(manifest, error_param, allowed_content_types, requires_manifest);
}

// Needs mod_root_path to be set already. The handle's constructor reports through error, and the
// handle is stored even on failure, so callers must check the result before they read from it.
ModOpenError ModContext::open_mod_files(ModManifest& manifest, std::filesystem::file_type type,
                                        std::string& error_param) {
    ModOpenError error = ModOpenError::Good;
    if (type == std::filesystem::file_type::regular) {
        auto zip = std::make_unique<ZipModFileHandle>(manifest.mod_root_path, error);
        // The reason has to be fetched before the next line moves the zip away.
        if (error == ModOpenError::InvalidZip) error_param = zip->open_error_reason();
        manifest.file_handle = std::move(zip);
    } else if (type == std::filesystem::file_type::directory) {
        manifest.file_handle = std::make_unique<LooseModFileHandle>(manifest.mod_root_path, error);
    } else {
        return ModOpenError::NotFileOrFolder;
    }
    return error;
}

// There is no path and no file type here: the data has to be a zip archive, and any failure to
// open it is reported as InvalidZip.
ModOpenError ModContext::open_mod_from_memory(std::span<const char> data, std::string& error_param,
                                              const std::vector<ModContentTypeId>& allowed_content_types,
                                              bool requires_manifest) {
    ModManifest manifest;
    ModOpenError error = ModOpenError::Good;
    auto zip = std::make_unique<ZipModFileHandle>(data, error);
    if (error != ModOpenError::Good) {
        error_param = zip->open_error_reason();
        return ModOpenError::InvalidZip;
    }
    manifest.file_handle = std::move(zip);
    return open_mod_contents(manifest, error_param, allowed_content_types, requires_manifest);
}

// The order is deliberate in its effect: every check that can refuse the mod comes before
// add_opened_mod, so a refused one does not get a handle. Detection and thumbnail cannot fail;
// they only find less.
ModOpenError ModContext::open_mod_contents(ModManifest& manifest, std::string& error_param,
                                           const std::vector<ModContentTypeId>& allowed_content_types,
                                           bool requires_manifest) {
    config::Config config;
    bool has_manifest = false;
    const std::vector<char> manifest_bytes = manifest.file_handle->read_file("mod.json", has_manifest);
    if (has_manifest) {
        // Also fills the configuration, whose options decide further down whether a saved file is
        // looked for.
        if (const ModOpenError error = parse_mod_manifest(manifest, manifest_bytes, error_param, &config);
            error != ModOpenError::Good) {
            return error;
        }
    } else if (requires_manifest) {
        return ModOpenError::MissingManifest;
    } else {
        // A package that needs no manifest (a sound pack) is named after its file and fits every game.
        std::vector<std::pair<size_t, std::string>> games;
        for (const auto& [game_id, index] : mod_game_indices) games.emplace_back(index, game_id);
        // Pairs compare by index first, so the games come out in index order whatever order the
        // map yields. With "hm" at 0 and "other" at 1 the list is "hm", "other".
        std::sort(games.begin(), games.end());
        for (auto& [index, game_id] : games) manifest.mod_game_ids.push_back(std::move(game_id));
        // The UTF-8 form: the narrow form throws on Windows for a name outside the code page.
        const std::u8string stem = manifest.mod_root_path.stem().u8string();
        // Copies the UTF-8 bytes one by one into a plain string. Drums.zip becomes the id "Drums",
        // which is the display name too.
        manifest.mod_id.assign(stem.begin(), stem.end());
        manifest.display_name = manifest.mod_id;
        manifest.authors = {"Unknown"};
        manifest.version = Version{};
        manifest.minimum_kiln_version = Version{};
        manifest.enabled_by_default = true;
        manifest.named_by_file = true;
    }

    // The first package with an id wins, so the order of opening decides which of two is refused.
    if (opened_mod_ids.contains(manifest.mod_id)) {
        error_param = manifest.mod_id;
        return ModOpenError::DuplicateMod;
    }
    opened_mod_ids.insert(manifest.mod_id);

    // One unregistered game is enough to refuse the mod, even when its other games are known.
    std::vector<size_t> game_indices;
    for (const std::string& game_id : manifest.mod_game_ids) {
        const auto found = mod_game_indices.find(game_id);
        if (found == mod_game_indices.end()) {
            error_param = game_id;
            return ModOpenError::OtherGame;
        }
        game_indices.push_back(found->second);
    }

    std::vector<ModContentTypeId> candidates = allowed_content_types;
    // An empty list means no restriction: every registered content type is tried. A container with
    // a list, such as one for sounds, is searched for those types alone.
    if (candidates.empty()) {
        for (ModContentTypeId id = 0; id < content_types.size(); ++id) candidates.push_back(id);
    }
    std::vector<ModContentTypeId> detected;
    for (ModContentTypeId id : candidates) {
        // The bounds check comes first because the allowed ids are the caller's and are used as an
        // index. A mod in which nothing is detected still opens, with an empty list.
        if (id < content_types.size() && manifest.file_handle->file_exists(content_types[id].content_filename)) {
            detected.push_back(id);
        }
    }

    config.set_id(manifest.mod_id);
    config.set_mod_version(manifest.version.to_string());
    // Without options there is nothing to take from a saved file, and looking for it costs two opens.
    if (!config.schema.options.empty()) load_mod_config(manifest.mod_id, config);

    bool found_thumbnail = false;
    std::vector<char> thumbnail = manifest.file_handle->read_file("thumb.dds", found_thumbnail);
    // The DDS file wins when both are present. With neither, the thumbnail stays empty and the mod
    // opens all the same.
    if (!found_thumbnail) thumbnail = manifest.file_handle->read_file("thumb.png", found_thumbnail);

    // Has to be the last step: it moves everything out, the open file handle inside the manifest
    // included.
    add_opened_mod(std::move(manifest), std::move(config), std::move(game_indices), std::move(detected),
                   std::move(thumbnail));
    return ModOpenError::Good;
}

}  // namespace kiln::mods
