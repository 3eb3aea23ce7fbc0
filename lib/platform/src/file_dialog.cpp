#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_dialog_testing.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"

extern char** environ;

namespace platform {
namespace {

std::mutex handler_mutex;
FileDialogHandler handler;
std::string program = "zenity";
// Under handler_mutex: a dialog is shown (by zenity or the handler); the zenity process showing it, 0
// once its answer is read; and the program has ended its dialogs, so that none is started any more.
bool dialog_shown = false;
pid_t shown_process = 0;
bool dialogs_ended = false;

}  // namespace

std::vector<std::string> file_dialog_testing::zenity_arguments(const FileDialogRequest& request) {
    std::vector<std::string> arguments = {"--file-selection"};
    switch (request.kind) {
        case FileDialogKind::open_file:
            break;
        case FileDialogKind::open_files:
            arguments.push_back("--multiple");
            break;
        case FileDialogKind::save_file:
            arguments.push_back("--save");
            arguments.push_back("--confirm-overwrite");
            break;
        case FileDialogKind::pick_folder:
            arguments.push_back("--directory");
            break;
    }
    // A newline cannot be typed into the dialog's name field, unlike zenity's default "|".
    arguments.push_back("--separator=\n");
    if (!request.title.empty()) arguments.push_back("--title=" + request.title);
    for (const FileFilter& filter : request.filters) {
        std::string argument = "--file-filter=" + filter.name + " |";
        for (const std::string& pattern : filter.patterns) argument += " " + pattern;
        arguments.push_back(argument);
    }
    return arguments;
}

void file_dialog_testing::set_program(std::string name) {
    std::lock_guard lock(handler_mutex);
    program = std::move(name);
}

std::vector<std::filesystem::path> file_dialog_testing::run_zenity(const FileDialogRequest& request) {
    std::string name;
    {
        std::lock_guard lock(handler_mutex);
        name = program;
    }
    std::vector<std::string> arguments = zenity_arguments(request);
    arguments.insert(arguments.begin(), name);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        log::warn(log::Channel::Platform, "file dialog: pipe failed: {}", std::strerror(errno));
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    pid_t child = 0;
    int spawned = 0;
    {
        // Spawned under the lock so that end_file_dialogs either prevents the process or sees it.
        std::lock_guard lock(handler_mutex);
        spawned =
            dialogs_ended ? ECANCELED : posix_spawnp(&child, name.c_str(), &actions, nullptr, argv.data(), environ);
        if (spawned == 0) shown_process = child;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (spawned == ECANCELED) {
        close(pipe_ends[0]);
        return {};
    }
    if (spawned != 0) {
        close(pipe_ends[0]);
        log::warn(log::Channel::Platform, "file dialog: cannot start {}: {}", name, std::strerror(spawned));
        return {};
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_ends[0]);
    {
        // Forgotten before it is reaped: a process id that is reaped may be given to another process.
        std::lock_guard lock(handler_mutex);
        shown_process = 0;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // Exit 1 is the user's cancel; anything else but 0 is a failure of the dialog itself.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1)
            log::warn(log::Channel::Platform, "file dialog: {} ended with status {}", name, status);
        return {};
    }
    std::vector<std::filesystem::path> chosen;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = std::min(output.find('\n', start), output.size());
        if (end > start) chosen.emplace_back(output.substr(start, end - start));
        start = end + 1;
    }
    if (request.kind != FileDialogKind::open_files && chosen.size() > 1) chosen.resize(1);
    return chosen;
}

std::vector<std::filesystem::path> show_file_dialog(const FileDialogRequest& request) {
    FileDialogHandler current;
    {
        std::lock_guard lock(handler_mutex);
        // A second dialog would answer the same question twice, each answer acted on.
        if (dialog_shown || dialogs_ended) return {};
        dialog_shown = true;
        current = handler;
    }
    struct Shown {
        ~Shown() {
            std::lock_guard lock(handler_mutex);
            dialog_shown = false;
        }
    } shown;
    if (current) return current(request);
    return file_dialog_testing::run_zenity(request);
}

void end_file_dialogs() {
    std::lock_guard lock(handler_mutex);
    dialogs_ended = true;
    // The dialog is a process of its own: left alone it would outlive the program.
    if (shown_process > 0) kill(shown_process, SIGTERM);
}

void file_dialog_testing::reset() {
    std::lock_guard lock(handler_mutex);
    dialogs_ended = false;
}

pid_t file_dialog_testing::dialog_process() {
    std::lock_guard lock(handler_mutex);
    return shown_process;
}

void set_file_dialog_handler(FileDialogHandler new_handler) {
    std::lock_guard lock(handler_mutex);
    handler = std::move(new_handler);
}

}  // namespace platform
