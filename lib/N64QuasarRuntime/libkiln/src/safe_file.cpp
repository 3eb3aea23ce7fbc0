#include "kiln/safe_file.hpp"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace kiln {
namespace {

namespace fs = std::filesystem;

std::atomic<safe_file_testing::CommitStepHook> commit_step_hook{nullptr};

void reached(safe_file_testing::CommitStep step) {
    if (auto hook = commit_step_hook.load(std::memory_order_acquire)) hook(step);
}

fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// Flushes a file's or a folder's data and metadata to the device.
bool sync_to_disk(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Whether the file may be replaced. A rename is guarded only by the folder's permissions, so a file
// marked read-only would be replaced all the same; the mark is honoured by asking first. The mode
// bits are checked as well as access(), because access() grants root everything.
bool may_replace(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) return status.type() == fs::file_type::not_found;  // a dangling link: nothing to keep
    constexpr fs::perms kAnyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & kAnyWrite) == fs::perms::none) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
    const fs::path path(name);
    return !path.has_root_path() && path.filename() == path;
}

fs::path temp_file_path(const fs::path& path) { return with_suffix(path, ".temp"); }
fs::path backup_file_path(const fs::path& path) { return with_suffix(path, ".bak"); }

void open_temp_output_file(std::ofstream& out, const fs::path& path, std::ios_base::openmode mode) {
    if (out.is_open()) out.close();
    out.clear();
    out.open(temp_file_path(path), mode | std::ios_base::out | std::ios_base::trunc);
}

bool commit_temp_output_file(const fs::path& path) {
    const fs::path temp = temp_file_path(path);
    const fs::path backup = backup_file_path(path);

    std::error_code ec;
    const bool had_old = fs::exists(fs::symlink_status(path, ec));
    // Refused before anything moves; the temporary keeps the new content for another try.
    if (had_old && !may_replace(path)) return false;

    // The new content must be on the device before any name points at it; otherwise a power loss
    // right after the rename could leave P naming an empty or partial file.
    if (!sync_to_disk(temp, O_RDONLY)) return false;
    reached(safe_file_testing::CommitStep::temp_synced);

    // Renames, not copies: each one is atomic, so at every moment either P or, while P is briefly
    // absent, its backup holds a complete version, and readers fall back to the backup.
    if (had_old) {
        if (::rename(path.c_str(), backup.c_str()) != 0) return false;
        reached(safe_file_testing::CommitStep::old_moved);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        if (had_old) ::rename(backup.c_str(), path.c_str());
        return false;
    }
    reached(safe_file_testing::CommitStep::new_in_place);

    // Make the renames themselves durable. Some file systems cannot sync a folder; the content is in
    // place either way, so that is not a failure.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    sync_to_disk(folder, O_RDONLY | O_DIRECTORY);
    return true;
}

void open_backup_input_file(std::ifstream& in, const fs::path& path, std::ios_base::openmode mode) {
    if (in.is_open()) in.close();
    in.clear();
    in.open(backup_file_path(path), mode | std::ios_base::in);
}

void open_input_file_with_backup(std::ifstream& in, const fs::path& path, std::ios_base::openmode mode) {
    if (in.is_open()) in.close();
    in.clear();
    in.open(path, mode | std::ios_base::in);
    if (!in.good()) open_backup_input_file(in, path, mode);
}

bool write_file_safely(const fs::path& path, std::string_view content) {
    std::ofstream out;
    open_temp_output_file(out, path, std::ios_base::binary);
    if (!out.good()) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    bool written = out.good();
    out.close();
    written = written && !out.fail();
    if (!written) {
        // A partial temporary is worthless; P and its backup were never touched.
        std::error_code ec;
        fs::remove(temp_file_path(path), ec);
        return false;
    }
    return commit_temp_output_file(path);
}

bool write_file_safely(const fs::path& path, std::span<const uint8_t> content) {
    return write_file_safely(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

namespace safe_file_testing {
void set_commit_step_hook(CommitStepHook hook) { commit_step_hook.store(hook, std::memory_order_release); }
}  // namespace safe_file_testing

}  // namespace kiln
