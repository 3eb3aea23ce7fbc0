#include "kiln/mods/mod_records.hpp"

namespace kiln::mods {

std::string describe_open_error(ModOpenError error) {
    switch (error) {
        case ModOpenError::Good:
            return "Good";
        case ModOpenError::DoesNotExist:
            return "Mod does not exist";
        case ModOpenError::NotFileOrFolder:
            return "Mod is not a file or folder";
        case ModOpenError::ReadError:
            return "Error reading mod file(s)";
        case ModOpenError::InvalidZip:
            return "Mod is an invalid zip file";
        case ModOpenError::MissingManifest:
            return "Mod is missing a mod.json";
        case ModOpenError::ManifestParseFailed:
            return "Failed to parse mod's mod.json";
        case ModOpenError::ManifestNotObject:
            return "Mod's mod.json has an invalid schema";
        case ModOpenError::FieldWrongType:
            return "Incorrect type for field in mod.json";
        case ModOpenError::SchemaFieldMissing:
            return "Missing required field in config schema in mod.json";
        case ModOpenError::SchemaFieldWrongType:
            return "Incorrect type for field in config schema in mod.json";
        case ModOpenError::SchemaDefaultInvalid:
            return "Invalid default for option in config schema in mod.json";
        case ModOpenError::VersionInvalid:
            return "Invalid version string in mod.json";
        case ModOpenError::MinimumVersionInvalid:
            return "Invalid minimum kiln version string in mod.json";
        case ModOpenError::DependencyInvalid:
            return "Invalid dependency string in mod.json";
        case ModOpenError::FieldMissing:
            return "Missing required field in mod.json";
        case ModOpenError::DuplicateMod:
            return "Duplicate mod found";
        case ModOpenError::OtherGame:
            return "Mod is for a different game";
        case ModOpenError::DisableDependencyInvalid:
            return "Invalid disable option dependency in mod.json";
        case ModOpenError::HiddenDependencyInvalid:
            return "Invalid hidden option dependency in mod.json";
        case ModOpenError::DuplicateEnumStrings:
            return "Duplicate enum strings found in mod.json (enum strings are case insensitive)";
    }
    return "Unknown mod opening error: " + std::to_string(static_cast<int32_t>(error));
}

std::string describe_load_error(ModLoadError error) {
    switch (error) {
        case ModLoadError::Good:
            return "Good";
        case ModLoadError::InvalidGame:
            return "Invalid game";
        case ModLoadError::NeedsNewerProject:
            return "Mod requires a newer version of this project";
        case ModLoadError::MissingDependency:
            return "Missing dependency";
        case ModLoadError::WrongDependencyVersion:
            return "Wrong dependency version";
        case ModLoadError::CodeLoadFailed:
            return "Failed to load mod code";
        case ModLoadError::RomPatchConflict:
            return "ROM patch mod conflict";
        case ModLoadError::InvalidRomPatch:
            return "Invalid ROM patch";
    }
    return "Unknown mod loading error " + std::to_string(static_cast<int32_t>(error));
}

}  // namespace kiln::mods
