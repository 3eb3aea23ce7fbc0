/*
 * Holds the process-wide app folder behind a mutex; the getter copies the path under the lock, so
 * callers keep no reference into shared state.
 */
#include "kiln/app_folder.hpp"

#include <mutex>
#include <utility>

namespace kiln {

namespace {
std::mutex app_folder_mutex;
std::filesystem::path app_folder;
}  // namespace

void set_app_folder(std::filesystem::path&& folder) {
    std::lock_guard lock(app_folder_mutex);
    app_folder = std::move(folder);
}

std::filesystem::path get_app_folder() {
    std::lock_guard lock(app_folder_mutex);
    return app_folder;
}

}  // namespace kiln
