/*
 * Wraps dlopen, dlsym and dlclose in a move-only owner of one handle. A null handle means closed,
 * and failures leave their text in error_ instead of throwing.
 */
#include <dlfcn.h>
#include <utility>

#include "platform/platform.hpp"

namespace platform {

DynamicLibrary::DynamicLibrary(const std::filesystem::path& path) {
    // RTLD_NOW resolves undefined symbols here, so a library with unmet dependencies fails at open
    // rather than at some later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* message = dlerror();
        error_ = message ? message : "unknown error opening " + path.string();
    }
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        // The old handle is closed before it is overwritten, so pointers obtained from it through
        // symbol() must no longer be used.
        if (handle_) dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_) dlclose(handle_);
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!handle_) {
        error_ = "library is not open";
        return nullptr;
    }
    dlerror();  // a null symbol value is legal, so only dlerror tells failure apart
    void* address = dlsym(handle_, name);
    if (const char* message = dlerror()) {
        error_ = message;
        return nullptr;
    }
    return address;
}

std::string_view DynamicLibrary::native_suffix() { return ".so"; }

}  // namespace platform
