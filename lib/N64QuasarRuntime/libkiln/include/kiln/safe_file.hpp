// Crash-safe rewriting of the files the program keeps (configurations, mod list, controls, saves).
//
// For a file P the new content is written to P + ".temp" and flushed to disk; then the old P is
// moved to P + ".bak" and the temporary is renamed into place. Whatever moment a crash or power
// loss hits, reading P and, when P cannot be opened or parsed, P + ".bak" yields either the old
// or the new content in full, never a truncated file.
//
// Writers:   open_temp_output_file; if the stream is good write everything and close it; then
//            commit_temp_output_file.  write_file_safely does all of that for a whole buffer.
// Readers:   parsed files try P, then open_backup_input_file when P cannot be opened or parsed;
//            raw files use open_input_file_with_backup.
// Errors are results, never exceptions. The helpers keep no state and take no locks: each file
// has one writer at a time by design of its owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <span>
#include <string_view>

namespace kiln {

// Whether a name taken from outside the program (a mod's id, a save name) names something directly
// inside the folder it is joined to: not empty, not "." or "..", and without separators, a drive, a
// root or a NUL. Anything else could reach files elsewhere.
bool is_plain_file_name(std::string_view name);

// P + ".temp" and P + ".bak": the suffix goes on the whole file name ("general.json.temp").
std::filesystem::path temp_file_path(const std::filesystem::path& path);
std::filesystem::path backup_file_path(const std::filesystem::path& path);

// Opens P + ".temp" for writing (truncating) with the caller's mode; check out.good().
void open_temp_output_file(std::ofstream& out, const std::filesystem::path& path,
                           std::ios_base::openmode mode = std::ios_base::out);

// Replaces P by its temporary: flushes the temporary to disk, moves an existing P to P + ".bak",
// renames the temporary to P and flushes the folder. False when any step fails; P (or, if P had
// already been moved away, P + ".bak") then still holds the old content and the temporary is kept.
// A read-only P (no write permission bit, or not writable by this process) is refused before
// anything is renamed.
bool commit_temp_output_file(const std::filesystem::path& path);

// Opens P + ".bak" for reading.
void open_backup_input_file(std::ifstream& in, const std::filesystem::path& path,
                            std::ios_base::openmode mode = std::ios_base::in);

// Opens P; when that stream is not good, opens P + ".bak" instead.
void open_input_file_with_backup(std::ifstream& in, const std::filesystem::path& path,
                                 std::ios_base::openmode mode = std::ios_base::in);

// The whole writer protocol for one buffer, written in binary mode. False (and P and its backup
// untouched) when the temporary cannot be opened, the write fails or comes up short, or the commit
// fails.
bool write_file_safely(const std::filesystem::path& path, std::string_view content);
bool write_file_safely(const std::filesystem::path& path, std::span<const uint8_t> content);

namespace safe_file_testing {
// Points inside commit_temp_output_file where tests simulate a crash.
enum class CommitStep {
    temp_synced,   // the temporary is on disk, nothing else changed
    old_moved,     // P has been renamed to P + ".bak"
    new_in_place,  // the temporary has been renamed to P, folder not yet flushed
};
using CommitStepHook = void (*)(CommitStep step);
// Called at each step; null (the default) disables it. Only for tests.
void set_commit_step_hook(CommitStepHook hook);
}  // namespace safe_file_testing

}  // namespace kiln
