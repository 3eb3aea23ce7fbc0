// Value records that describe mods to the rest of the program, and the results of opening and
// loading them with the texts the user sees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "kiln/version.hpp"

namespace kiln::mods {

// One entry of a mod's "dependencies" or "optional_dependencies".
struct Dependency {
    std::string mod_id;
    Version version;  // the lowest version of that mod that satisfies the dependency
    bool optional = false;
};

// The summary of an opened mod that the menus, the launcher and the command line read.
struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;  // required ones first, then optional ones
    bool runtime_toggleable = false;
    bool enabled_by_default = true;
    bool custom_gamemode = false;  // the mod supplies a game mode of its own
    // The kind names of the content types it holds, in the container's order (a sound pack's
    // "Sound pack"), so the list can say what a mod is when its manifest says little.
    std::vector<std::string> kinds;
    // No manifest named it (a package that needs none): its name is its file's, its version and
    // authors are placeholders.
    bool named_by_file = false;
};

// One package the installer has staged in the mods folder, for the user to confirm.
struct ModInstallation {
    std::string mod_id;        // the manifest's; a texture pack's file name without its last extension
    std::string display_name;  // the manifest's; a texture pack's is its id
    // The manifest's; 0.0.0 for a texture pack given as a file, -1.-1.-1 for one found in an archive.
    Version version{-1, -1, -1, ""};
    std::filesystem::path mod_path;                     // final path; staged as this path + ".new"
    std::list<std::filesystem::path> additional_files;  // native libraries installed with it, each staged likewise
    bool needs_overwrite_confirmation = false;          // mod_path or an additional file exists already
};

enum class ModOpenError : int32_t {
    Good = 0,
    DoesNotExist = 1,
    NotFileOrFolder = 2,
    ReadError = 3,
    InvalidZip = 4,
    MissingManifest = 5,
    ManifestParseFailed = 6,
    ManifestNotObject = 7,
    FieldWrongType = 8,
    SchemaFieldMissing = 9,
    SchemaFieldWrongType = 10,
    SchemaDefaultInvalid = 11,
    VersionInvalid = 12,
    MinimumVersionInvalid = 13,
    DependencyInvalid = 14,
    FieldMissing = 15,
    DuplicateMod = 16,
    OtherGame = 17,
    DisableDependencyInvalid = 18,
    HiddenDependencyInvalid = 19,
    DuplicateEnumStrings = 20,
};

enum class ModLoadError : int32_t {
    Good = 0,
    InvalidGame = 1,
    NeedsNewerProject = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    CodeLoadFailed = 5,
    RomPatchConflict = 6,
    InvalidRomPatch = 7,
};

// Why one mod's code could not be loaded; reaches the user inside a ModLoadError::CodeLoadFailed.
enum class CodeModLoadError : int32_t {
    Good = 0,
    InternalError = 1,
    SymbolsWithoutBinary = 2,
    BinaryWithoutSymbols = 3,
    SymbolFileInvalid = 4,
    UndeclaredDependency = 5,
    OfflineLibraryLoadFailed = 6,
    LibraryLoadFailed = 7,
    NativeExportMissing = 8,
    CompileFailed = 9,
    ReferenceSymbolMissing = 10,
    ImportMissing = 11,
    CallbackEventMissing = 12,
    ReplacedFunctionMissing = 13,
    HooksUnavailable = 14,
    HookedFunctionMissing = 15,
    NotHookable = 16,
    ReplacementMissing = 17,
    ReplacesPatchedFunction = 18,
    ConflictsWithMod = 19,
    DuplicateExports = 20,
    OfflineFunctionHooked = 21,
    ApiVersionMissing = 22,
    ApiVersionUnsupported = 23,
};

// A package of the mods folder that could not be opened.
struct ModOpenErrorDetails {
    std::filesystem::path mod_path;
    ModOpenError error = ModOpenError::Good;
    std::string error_param;  // e.g. the duplicate mod id or the unknown game id
};

// One failure of loading the enabled mods for a game start.
struct ModLoadErrorDetails {
    std::string mod_id;  // the game's mod game id for an unknown game; empty when no single mod is at fault
    ModLoadError error = ModLoadError::Good;
    std::string error_param;
};

// Why a mod is on the known-issue list. Converts to int for the menus.
enum ModKnownIssue : int32_t {
    ModKnownIssueNone = 0,
    ModKnownIssueAlreadyIntegrated = 1,
    ModKnownIssueVersionCausesIssues = 2,
    ModKnownIssueModCausesIssues = 3,
};

// Fixed English texts; values outside the tables name the value.
std::string describe_open_error(ModOpenError error);
std::string describe_load_error(ModLoadError error);
std::string describe_code_load_error(CodeModLoadError error);
// The detail of the CodeLoadFailed load error that carries a code error: its text, then ":" and the
// code error's own detail when there is one.
std::string code_load_error_detail(CodeModLoadError error, const std::string& detail);

}  // namespace kiln::mods
