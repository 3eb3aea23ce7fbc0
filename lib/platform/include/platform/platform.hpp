// Operating-system services of the program, behind one small interface with a Linux implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Virtual memory -------------------------------------------------------------------------
enum class Protection { none, read, read_write, read_execute, read_write_execute };

// Reserves `size` bytes of address space with no access. Null on failure.
void* reserve_memory(size_t size);
// Changes the protection of [address, address + size); page-aligned. False on failure.
bool protect_memory(void* address, size_t size, Protection protection);
// Releases a reservation made by reserve_memory. False on failure.
bool release_memory(void* address, size_t size);
size_t page_size();

// ---- Dynamic libraries ----------------------------------------------------------------------
// Used by one thread at a time: a failed lookup records its message in the object.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(const std::filesystem::path& path);
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    bool is_open() const { return handle_ != nullptr; }
    void* symbol(const char* name) const;
    // The loader's message for the last failure to open or to find a symbol.
    const std::string& error() const { return error_; }
    // ".so" here, ".dll" on Windows.
    static std::string_view native_suffix();

private:
    void* handle_ = nullptr;
    mutable std::string error_;
};

// ---- Read-only file mappings ----------------------------------------------------------------
// The whole file mapped read-only for the object's life; any thread may read the bytes. A failed
// open says which step failed (open, fstat, mmap) and the errno in the developer log. An empty file
// cannot be mapped.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool open(const std::filesystem::path& path);
    void close();
    const uint8_t* data() const { return static_cast<const uint8_t*>(view_); }
    size_t size() const { return size_; }

private:
    int file_ = -1;
    void* view_ = nullptr;
    size_t size_ = 0;
};

// ---- Threads and time -----------------------------------------------------------------------
// Names the calling thread; names longer than the system allows are shortened.
void set_current_thread_name(std::string_view name);
std::string get_current_thread_name();
// Thread priorities; applied where the system allows it, silently kept otherwise. `idle` is for work
// that should only use otherwise idle processors (background shader compiles).
enum class ThreadPriority { idle, low, normal, high, very_high, critical };
void set_current_thread_priority(ThreadPriority priority);

// Monotonic performance counter.
uint64_t performance_counter();
uint64_t performance_frequency();

// ---- Folders --------------------------------------------------------------------------------
// The working directory when it holds "portable.txt", otherwise the user's application-data folder
// ($XDG_DATA_HOME or ~/.local/share) plus the program id.
std::filesystem::path app_folder(std::string_view program_id);
// The user's application-data folder ($XDG_DATA_HOME or ~/.local/share), without the portable rule.
std::filesystem::path user_data_folder();
std::filesystem::path program_folder();  // folder of the running executable

// ---- Message boxes --------------------------------------------------------------------------
enum class MessageBoxKind { error, warning, information };
using MessageBoxHandler = std::function<void(MessageBoxKind, const std::string& title, const std::string& text)>;
// Blocks until the user closes the box. Where no box can be shown (no display) the text goes to stderr
// as "<title>: <text>" instead.
void show_message_box(MessageBoxKind kind, const std::string& title, const std::string& text);
// The same box without the stderr fallback: false when none could be shown, for callers that have
// printed the text already.
bool try_show_message_box(MessageBoxKind kind, const std::string& title, const std::string& text);
// Tests install a recorder so nothing blocks; an empty handler restores the system's boxes.
void set_message_box_handler(MessageBoxHandler handler);

// ---- File dialogs -------------------------------------------------------------------------
// Native file and folder dialogs, shown by zenity. They block the calling thread until the user
// answers. A cancelled dialog, a missing zenity or one that fails gives an empty result (a failure
// is logged). One dialog at a time: a request while one is shown gives an empty result at once.
// Tests install a handler so nothing is spawned.
struct FileFilter {
    std::string name;                   // shown to the user, "Images"
    std::vector<std::string> patterns;  // "*.png", "*.jpg"
};
enum class FileDialogKind { open_file, open_files, save_file, pick_folder };
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::open_file;
    std::string title;
    std::vector<FileFilter> filters;
};
using FileDialogHandler = std::function<std::vector<std::filesystem::path>(const FileDialogRequest&)>;
std::vector<std::filesystem::path> show_file_dialog(const FileDialogRequest& request);
// An empty handler restores the system's dialogs.
void set_file_dialog_handler(FileDialogHandler handler);
// Closes the dialog being shown (its caller gets an empty result) and shows no more: the program calls
// it as it quits, so that no dialog process outlives it. Any thread.
void end_file_dialogs();

// ---- File browser -------------------------------------------------------------------------
// Shows a folder in the user's file browser through xdg-open, the path handed over as one argument
// (no shell reads it). Does not wait for the browser; the child is reaped on a thread of its own. A
// missing xdg-open is logged. Tests install a handler so nothing is spawned.
using OpenFolderHandler = std::function<void(const std::filesystem::path& folder)>;
void open_in_file_browser(const std::filesystem::path& folder);
// An empty handler restores xdg-open.
void set_open_folder_handler(OpenFolderHandler handler);

// ---- Process --------------------------------------------------------------------------------
// Ends the process at once with the status, without running static destructors.
[[noreturn]] void quick_exit_process(int status);

}  // namespace platform
