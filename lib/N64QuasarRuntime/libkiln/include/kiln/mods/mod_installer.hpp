// Installing mod packages and texture packs the user dropped on the window or picked in the mod
// menu: staging, then finishing or cancelling.
//
// Staging writes every accepted package beside its final place in the mods folder under its final
// name with ".new" appended, and describes it in a record; problems become messages. Nothing in the
// mods folder is replaced before finishing, which renames every staged file into place (the old file
// goes to ".old" during its swap and is removed after it); cancelling deletes every staged file.
// Accepted: a ".kmd" or ".lmz" package given as the file itself, copied whole; and any other zip
// archive, whose ".kmd" and ".lmz" entries are extracted, with its native library entries (".dll",
// and the platform's own suffix) attached to the first ".kmd" entry staged as a mod. An archive with no
// such entries that the mods folder takes as a mod by itself (its extension a registered container
// type, its root holding that type's content, such as a zipped sound pack) is copied whole.
//
// Archives and packages are outside input: every failure is a message, never an exception, and no
// entry is written outside the mods folder: an entry name that is absolute, carries a drive, or has
// a ".." component is skipped, with "/" and "\" both taken as separators on every system. An entry
// name that is not valid UTF-8 is skipped with a message naming its index.
//
// Runs on its caller's thread; the known-issue and container-type queries take the mod-context mutex for
// their own duration. One batch is staged, then finished or cancelled, by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <ostream>
#include <string>
#include <vector>

#include "kiln/mods/mod_files.hpp"
#include "kiln/mods/mod_records.hpp"

namespace kiln::mods {

struct ModInstallationBatch {
    std::vector<std::string> errors;             // messages, in the order met
    std::vector<ModInstallation> installations;  // staged packages, in the order staged

    // Clears `errors`, then renames every staged file of the batch into place, a record's package
    // before its libraries, and appends "Unable to rename <name>." for each one that cannot be.
    void finish_installation(std::vector<std::string>& errors) const;
    // Clears `errors` and deletes every staged file of the batch; failures are ignored.
    void cancel_installation(std::vector<std::string>& errors) const;
};

// Replaces the batch with the staging of `files` into the mods folder (kiln::get_mods_folder).
void begin_mod_installation(const std::list<std::filesystem::path>& files, ModInstallationBatch& batch);

// ---- Steps, for tests ------------------------------------------------------------------------
// ".dll" exactly, or the platform's library suffix: a library taken out of its archive.
bool has_dll_extension(const std::filesystem::path& path);
// Whether an archive entry's name stays inside the folder it is extracted to.
bool is_safe_archive_entry_name(const std::string& name);
void stage_mod_file(const std::filesystem::path& file, ZipModFileHandle& package, ModInstallationBatch& batch);
void stage_mods_from_archive(const std::filesystem::path& archive, ZipModFileHandle& zip, ModInstallationBatch& batch);
void commit_staged_file(std::vector<std::string>& errors, const std::filesystem::path& final_path);
// Writes one extracted chunk at its offset; `size`, or 0 when the stream has failed.
size_t write_entry_chunk(std::ostream* out, uint64_t offset, const void* data, size_t size);

}  // namespace kiln::mods
