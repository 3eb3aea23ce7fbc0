/*
 * Installs mods in two phases that share a batch of records and the files staged in the mods
 * folder. begin_mod_installation opens each given file as a zip and treats it either as one
 * package or as an archive of packages; what it accepts is written beside its final path with the
 * suffix .new and recorded in the batch, while problems are collected as messages. The caller then
 * runs finish_installation, which renames the staged files into place, or cancel_installation,
 * which deletes them. Both find the files only through the batch's records, so the batch must be
 * kept until then.
 */
#include "kiln/mods/mod_installer.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_manifest.hpp"
#include "path_text.hpp"
#include "platform/platform.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;

// The longest entry name the installer reads, as the zip reader it was made for.
constexpr size_t kMaxEntryNameBytes = 1023;

// A file name as messages show it: the last component.
std::string file_name(const fs::path& path) { return utf8(path.filename()); }

// Appends to the full name instead of replacing the extension, so a.kmd and a.dll get separate
// staged files, a.kmd.new and a.dll.new.
fs::path with_suffix(const fs::path& path, const char* suffix) { return fs::path(path.native() + suffix); }

// Does not throw: a status that cannot be determined counts as absent. A folder of that name
// counts as existing.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// A missing file is no error here, so callers need not check first, and a removal that fails goes
// unreported.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Walks the text one code point at a time: the lead byte's high bits give the length, and each
// following byte adds six bits. For C3 A9 the lead leaves 3, and 3 << 6 | 0x29 is 0xE9. Empty text
// is valid.
bool is_valid_utf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before the loop below would read
        // past it.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by sequence length and holds the smallest value that needs that
        // length. C0 AF decodes to 0x2F, which is below 0x80 and so belongs in one byte.
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Affects only the version of a .lmz without a manifest: a package given as a file gets 0.0.0,
// while an archive entry keeps the version a new ModInstallation starts with.
enum class PackageSource { File, ArchiveEntry };

// What recognising a package found: a record, or nothing (not a mod, or a mod.json that does not parse).
std::optional<ModInstallation> recognise(ZipModFileHandle& package, const fs::path& final_path,
                                         const fs::path& deciding_extension, PackageSource source) {
    ModInstallation record;
    bool has_manifest = false;
    const std::vector<char> manifest_bytes = package.read_file("mod.json", has_manifest);
    if (has_manifest) {
        ModManifest manifest;
        std::string error_param;
        // A manifest that does not parse ends the matter, even for a .lmz that also has a
        // lumo.json and would have passed without the manifest.
        if (parse_mod_manifest(manifest, manifest_bytes, error_param, nullptr) != ModOpenError::Good) {
            return std::nullopt;
        }
        record.mod_id = manifest.mod_id;
        record.display_name = manifest.display_name;
        record.version = manifest.version;
        record.mod_path = final_path;
        return record;
    }
    // The extension is compared exactly but the entry name is not, so LUMO.JSON counts. Without a
    // manifest the id is the file name less its last extension: Retro.Pack.lmz becomes Retro.Pack.
    if (deciding_extension == ".lmz" && package.find_entry_ignoring_case("lumo.json") >= 0) {
        record.mod_id = utf8(final_path.stem());
        record.display_name = record.mod_id;
        if (source == PackageSource::File) record.version = Version{0, 0, 0, ""};
        record.mod_path = final_path;
        return record;
    }
    return std::nullopt;
}

// The "Ignoring" message when the known-issue list flags the package.
std::optional<std::string> known_issue_message(const ModInstallation& record, const std::string& shown_name) {
    if (!is_mod_flagged(record.mod_id, record.version)) return std::nullopt;
    return "Ignoring " + shown_name + " for installation. " +
           get_mod_known_issue_text(get_mod_known_issue(record.mod_id));
}

// Case matters: x.KMD is not taken as a package and goes through the archive path instead.
bool is_package_extension(const fs::path& extension) { return extension == ".kmd" || extension == ".lmz"; }

// Extracts one entry into `staged`; false (with the staged file removed) when anything failed.
enum class Extraction { Written, NotOpened, Failed };
Extraction extract_to(ZipModFileHandle& zip, size_t index, const fs::path& staged) {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    // Missing folders are not created, so an entry such as none/z.kmd ends here when the mods
    // folder has no folder none. Nothing was written, so there is nothing to remove.
    if (!out.is_open()) return Extraction::NotOpened;
    const bool extracted = zip.extract_entry(index, [&](uint64_t offset, const void* data, size_t size) {
        return write_entry_chunk(&out, offset, data, size);
    });
    // Closing flushes what is still buffered, so a write error can show in the check below, and it
    // lets the file be deleted on Windows.
    out.close();
    // A close that fails alone is not counted; a write error shows in the stream's bad state.
    if (!extracted || out.bad()) {
        remove_quietly(staged);
        return Extraction::Failed;
    }
    return Extraction::Written;
}

// Copies a recognised package given as a file to its staged path, unless a known issue refuses it.
void stage_whole_file(const fs::path& file, const ModInstallation& record, ModInstallationBatch& batch) {
    if (auto message = known_issue_message(record, file_name(file))) {
        batch.errors.push_back(std::move(*message));
        return;
    }
    std::error_code ec;
    // Without options the copy refuses an existing staged file, so a stale one is reported, not used.
    fs::copy_file(file, with_suffix(record.mod_path, ".new"), ec);
    if (ec) {
        batch.errors.push_back("Unable to install " + file_name(file) + " to mod directory.");
        return;
    }
    ModInstallation staged_record = record;
    // Looks at the final path, not the staged one: the flag says that finishing would replace
    // something.
    staged_record.needs_overwrite_confirmation = path_exists(record.mod_path);
    batch.installations.push_back(std::move(staged_record));
}

// An archive that holds no packages may be a mod by itself, as the mods folder takes it (a sound pack:
// its description and its sounds in a zip): its container type's content in its root, and a manifest
// where the type needs one. Named by its manifest, or else after its file, as the folder scan names it.
std::optional<ModInstallation> recognise_bare_package(const fs::path& archive, ZipModFileHandle& zip) {
    const std::optional<PackageRequirements> needs = get_package_requirements(utf8(archive.extension()));
    if (!needs) return std::nullopt;
    // One of the type's content files is enough. It is looked up by its full entry name, so a copy
    // inside a subfolder does not count.
    const bool has_content = std::any_of(needs->content_files.begin(), needs->content_files.end(),
                                         [&](const std::string& name) { return zip.file_exists(name); });
    if (!has_content) return std::nullopt;
    const fs::path final_path = get_mods_folder() / archive.filename();
    if (zip.file_exists("mod.json")) return recognise(zip, final_path, archive.extension(), PackageSource::File);
    if (needs->requires_manifest) return std::nullopt;
    ModInstallation record;
    record.mod_id = utf8(final_path.stem());
    record.display_name = record.mod_id;
    // Set explicitly because a new ModInstallation does not start at 0.0.0; the tests see -1.-1.-1
    // where the version is left alone.
    record.version = Version{};
    record.mod_path = final_path;
    return record;
}

}  // namespace

// .dll counts on each platform, next to the platform's own suffix. The comparison is exact, so
// x.DLL is not recognised.
bool has_dll_extension(const std::filesystem::path& path) {
    const fs::path extension = path.extension();
    return extension == ".dll" || extension == fs::path(platform::DynamicLibrary::native_suffix());
}

// Decides whether an entry name may be joined to the mods folder. Both slashes separate components
// on each system, and a component that is exactly ".." refuses the name even where the path would
// stay inside, as in a/.. here; a..b.kmd passes.
bool is_safe_archive_entry_name(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    // A drive ("C:x", "C:\x") on Windows, whatever the system reading the archive.
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    // The bound includes the size itself so that a name ending in a separator yields one last
    // empty component. That is still a valid position for compare, while one further would throw.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    // Anything else the path library of this system takes for a root or a drive.
    const fs::path path = from_utf8(name);
    return !path.has_root_name() && !path.has_root_directory();
}

// Writes a chunk at its own offset, so the position left by the chunk before does not matter.
// Returns the size, or 0 once the stream has failed; a stream that failed earlier stays failed and
// keeps returning 0.
size_t write_entry_chunk(std::ostream* out, uint64_t offset, const void* data, size_t size) {
    out->seekp(static_cast<std::streamoff>(offset));
    out->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return out->fail() ? 0 : size;
}

void stage_mod_file(const std::filesystem::path& file, ZipModFileHandle& package, ModInstallationBatch& batch) {
    const fs::path final_path = get_mods_folder() / file.filename();
    const std::optional<ModInstallation> record = recognise(package, final_path, file.extension(), PackageSource::File);
    if (!record) {
        batch.errors.push_back(utf8(file) + " is not a mod.");
        // A staged file left at this path by an earlier run must not stay beside a refusal.
        remove_quietly(with_suffix(final_path, ".new"));
        return;
    }
    stage_whole_file(file, *record, batch);
}

void stage_mods_from_archive(const std::filesystem::path& archive, ZipModFileHandle& zip, ModInstallationBatch& batch) {
    const fs::path mods_folder = get_mods_folder();
    const std::string archive_name = file_name(archive);
    const size_t count = zip.entry_count();
    std::vector<fs::path> libraries;
    // An index into batch.installations instead of a reference, because later packages are
    // appended while it is held.
    std::optional<size_t> owner;
    bool package_seen = false;

    for (size_t index = 0; index < count; ++index) {
        std::string name;
        if (!zip.entry_name(index, name)) continue;
        // The cut comes before the checks, so they judge the name that is really used. A longer
        // name loses its end, extension included, and a cut inside a multi-byte character makes it
        // fail the UTF-8 check.
        if (name.size() > kMaxEntryNameBytes) name.resize(kMaxEntryNameBytes);
        if (!is_valid_utf8(name)) {
            batch.errors.push_back("Skipping entry " + std::to_string(index) + " of " + archive_name +
                                   ": its name is not valid UTF-8.");
            continue;
        }
        if (!is_safe_archive_entry_name(name)) continue;
        const fs::path final_path = mods_folder / from_utf8(name);
        const fs::path extension = final_path.extension();
        const fs::path staged = with_suffix(final_path, ".new");
        const std::string entry_name = file_name(final_path);

        if (is_package_extension(extension)) {
            // Set before extraction, so even a package that fails keeps the archive from being
            // tried as a mod itself or reported as holding no mods.
            package_seen = true;
            const Extraction extraction = extract_to(zip, index, staged);
            if (extraction == Extraction::NotOpened) {
                batch.errors.push_back("Unable to write to mod directory.");
                continue;
            }
            if (extraction == Extraction::Failed) {
                batch.errors.push_back("Failed to install " + archive_name + " to mod directory.");
                continue;
            }
            std::optional<ModInstallation> record;
            bool opened = false;
            {
                ModOpenError error = ModOpenError::Good;
                ZipModFileHandle package(staged, error);
                opened = error == ModOpenError::Good;
                // Gets the final path and its extension, because the staged file's own name ends
                // in .new.
                if (opened) record = recognise(package, final_path, extension, PackageSource::ArchiveEntry);
            }  // closed before its file is deleted or the next entry is read
            if (!opened || !record) {
                batch.errors.push_back("Invalid mod (" + entry_name + ") in " + archive_name + ".");
                remove_quietly(staged);
                continue;
            }
            if (auto message = known_issue_message(*record, entry_name)) {
                batch.errors.push_back(std::move(*message));
                remove_quietly(staged);
                continue;
            }
            record->needs_overwrite_confirmation = path_exists(final_path);
            batch.installations.push_back(std::move(*record));
            // The first accepted .kmd takes all the archive's libraries; a .lmz does not take
            // them.
            if (!owner && extension == ".kmd") owner = batch.installations.size() - 1;
        } else if (has_dll_extension(final_path)) {
            const Extraction extraction = extract_to(zip, index, staged);
            if (extraction != Extraction::Written) {
                batch.errors.push_back("Failed to install " + archive_name + " to mod directory.");
                continue;
            }
            // Held back until all entries are read, since the package that will own the library
            // may come after it.
            libraries.push_back(final_path);
        }
    }

    for (const fs::path& library : libraries) {
        if (owner) {
            ModInstallation& record = batch.installations[*owner];
            record.additional_files.push_back(library);
            // An existing library calls for confirmation even if the package itself is new.
            if (path_exists(library)) record.needs_overwrite_confirmation = true;
        } else {
            // Without an owner no record would name this staged file, so neither finishing nor
            // cancelling could find it.
            remove_quietly(with_suffix(library, ".new"));
        }
    }
    if (package_seen) return;
    if (const std::optional<ModInstallation> record = recognise_bare_package(archive, zip)) {
        stage_whole_file(archive, *record, batch);
        return;
    }
    batch.errors.push_back("No mods found in " + archive_name + ".");
}

void begin_mod_installation(const std::list<std::filesystem::path>& files, ModInstallationBatch& batch) {
    batch.errors.clear();
    batch.installations.clear();
    // All names are checked before the first file is staged, so a library anywhere in the list
    // refuses the run with the mods folder untouched.
    for (const fs::path& file : files) {
        if (has_dll_extension(file)) {
            batch.errors.push_back(
                "The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod "
                "ZIP file(s) directly.");
            return;
        }
    }
    for (const fs::path& file : files) {
        ModOpenError error = ModOpenError::Good;
        ZipModFileHandle zip(file, error);
        if (error != ModOpenError::Good) {
            batch.errors.push_back(file_name(file) + " is not a valid zip or mod.");
            continue;
        }
        if (is_package_extension(file.extension())) {
            stage_mod_file(file, zip, batch);
        } else {
            stage_mods_from_archive(file, zip, batch);
        }
    }
}

// Moves the old file to .old, the staged one into place, then drops the backup. If the first
// rename fails, the old file is still where it was; if the second fails, the backup is renamed
// back. Either failure discards the staged file and adds one message.
void commit_staged_file(std::vector<std::string>& errors, const std::filesystem::path& final_path) {
    const fs::path staged = with_suffix(final_path, ".new");
    const fs::path backup = with_suffix(final_path, ".old");
    const std::string message = "Unable to rename " + file_name(final_path) + ".";
    std::error_code ec;
    if (path_exists(final_path)) {
        remove_quietly(backup);
        fs::rename(final_path, backup, ec);
        if (ec) {
            remove_quietly(staged);
            errors.push_back(message);
            return;
        }
    }
    fs::rename(staged, final_path, ec);
    if (!ec) {
        remove_quietly(backup);
        return;
    }
    remove_quietly(staged);
    std::error_code restore_error;
    // Has its own error code, which is not read: the message below is reported whether or not the
    // restore works.
    fs::rename(backup, final_path, restore_error);
    errors.push_back(message);
}

// Each file is committed on its own: a failed rename adds a message and the rest still go ahead,
// including the libraries of a package that failed.
void ModInstallationBatch::finish_installation(std::vector<std::string>& errors_out) const {
    errors_out.clear();
    for (const ModInstallation& record : installations) {
        commit_staged_file(errors_out, record.mod_path);
        for (const fs::path& library : record.additional_files) commit_staged_file(errors_out, library);
    }
}

// Deletes only the staged files, so installed ones stay. Removal failures are not reported, which
// means errors_out always comes back empty.
void ModInstallationBatch::cancel_installation(std::vector<std::string>& errors_out) const {
    errors_out.clear();
    for (const ModInstallation& record : installations) {
        remove_quietly(with_suffix(record.mod_path, ".new"));
        for (const fs::path& library : record.additional_files) remove_quietly(with_suffix(library, ".new"));
    }
}

}  // namespace kiln::mods
