/*
 * Turns the error codes for opening a mod, loading it and loading its code into English text. Each
 * describe function maps the enumerators it names to fixed sentences and falls back to a text with
 * the number for any other value, so a caller gets a non-empty string whatever it passes. The
 * functions keep no state and can be called from any thread. Details such as a symbol name are not
 * part of these sentences; for code errors they are joined on by code_load_error_detail.
 */
#include "kiln/mods/mod_records.hpp"

namespace kiln::mods {

// The switch has no default on purpose of checking: compilers that warn about unhandled
// enumerators can then point out a new error without a text. A value with no case leaves the
// switch and reaches the fallback.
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
        // This and the next text reject a package for its relation to other mods or to the game,
        // not for a fault in its contents.
        case ModOpenError::DuplicateMod:
            return "Duplicate mod found";
        case ModOpenError::OtherGame:
            return "Mod is for a different game";
        case ModOpenError::DisableDependencyInvalid:
            return "Invalid disable option dependency in mod.json";
        case ModOpenError::HiddenDependencyInvalid:
            return "Invalid hidden option dependency in mod.json";
        case ModOpenError::DuplicateEnumStrings:
            // The remark in brackets explains a refusal that is otherwise hard to see: "On" and
            // "on" count as the same string.
            return "Duplicate enum strings found in mod.json (enum strings are case insensitive)";
    }
    // std::to_string needs a number, and the signed cast keeps negative values readable: 21 ends
    // the text in ": 21", -1 in ": -1".
    return "Unknown mod opening error: " + std::to_string(static_cast<int32_t>(error));
}

// Covers failures of a mod that was already opened, such as a missing dependency or conflicting
// ROM patches. The texts name no mod, so the caller has to show which one is meant.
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
        // Stands for any failure in the mod's code as a whole; describe_code_load_error has the
        // finer reasons.
        case ModLoadError::CodeLoadFailed:
            return "Failed to load mod code";
        case ModLoadError::RomPatchConflict:
            return "ROM patch mod conflict";
        case ModLoadError::InvalidRomPatch:
            return "Invalid ROM patch";
    }
    // Worded without the colon that the other two fallbacks have: the value 8 gives "Unknown mod
    // loading error 8". The tests compare the exact text, so changing it means changing them too.
    return "Unknown mod loading error " + std::to_string(static_cast<int32_t>(error));
}

// Built like the two functions above, with an enum of its own for failures in a mod's code: its
// symbol and binary files, libraries, imports, hooks, replacements and API version.
std::string describe_code_load_error(CodeModLoadError error) {
    switch (error) {
        case CodeModLoadError::Good:
            return "Good";
        case CodeModLoadError::InternalError:
            return "Code mod loading internal error";
        // Symbols and binary belong together, so each of the two ways to have just one gets its
        // own text and tells the mod's author which file is lacking.
        case CodeModLoadError::SymbolsWithoutBinary:
            return "Mod has a symbol file but no binary file";
        case CodeModLoadError::BinaryWithoutSymbols:
            return "Mod has a binary file but no symbol file";
        case CodeModLoadError::SymbolFileInvalid:
            return "Failed to parse mod symbol file";
        case CodeModLoadError::UndeclaredDependency:
            return "Dependency is present in mod symbols but not in the manifest";
        case CodeModLoadError::OfflineLibraryLoadFailed:
            return "Failed to load offline mod library";
        case CodeModLoadError::LibraryLoadFailed:
            return "Failed to load mod library";
        case CodeModLoadError::NativeExportMissing:
            return "Failed to find native export";
        case CodeModLoadError::CompileFailed:
            return "Failed to recompile mod";
        case CodeModLoadError::ReferenceSymbolMissing:
            return "Reference symbol does not exist";
        case CodeModLoadError::ImportMissing:
            return "Imported function not found";
        case CodeModLoadError::CallbackEventMissing:
            return "Event for callback not found";
        case CodeModLoadError::ReplacedFunctionMissing:
            return "Function to be replaced does not exist";
        case CodeModLoadError::HooksUnavailable:
            return "Function hooks are currently unavailable in this project";
        case CodeModLoadError::HookedFunctionMissing:
            return "Function to be hooked does not exist";
        case CodeModLoadError::NotHookable:
            return "Function is not hookable";
        case CodeModLoadError::ReplacementMissing:
            return "Failed to find replacement function";
        case CodeModLoadError::ReplacesPatchedFunction:
            return "Attempted to replace a function that's been patched by the base kiln";
        case CodeModLoadError::ConflictsWithMod:
            return "Conflicts with other mod";
        case CodeModLoadError::DuplicateExports:
            return "Duplicate exports in mod";
        case CodeModLoadError::OfflineFunctionHooked:
            return "Offline recompiled mod has a function hooked by another mod";
        case CodeModLoadError::ApiVersionMissing:
            return "Mod DLL does not specify an API version";
        case CodeModLoadError::ApiVersionUnsupported:
            return "Mod DLL has an unsupported API version";
    }
    // Never produced by the program, but a corrupted value must still print something readable.
    return "Unknown code mod loading error: " + std::to_string(static_cast<int32_t>(error));
}

// Joins the sentence and the detail with a colon and no space: ImportMissing with the detail "foo"
// gives "Imported function not found:foo". An empty detail leaves the sentence alone, without a
// trailing colon.
std::string code_load_error_detail(CodeModLoadError error, const std::string& detail) {
    std::string text = describe_code_load_error(error);
    if (!detail.empty()) text += ":" + detail;
    return text;
}

}  // namespace kiln::mods
