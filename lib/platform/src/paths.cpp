#include "platform/paths.hpp"

#include <algorithm>

namespace platform {

bool is_contained_relative_path(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    if (path.front() == '/' || path.front() == '\\') return false;
    // A drive letter, with or without a root after it ("C:x" is relative to that drive's folder).
    const char first = path.front();
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (path.size() >= 2 && letter && path[1] == ':') return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find_first_of("/\\", start), path.size());
        // Windows drops the dots and spaces that end a name, so ".. " and "..." may read as "..".
        const std::string_view part = path.substr(start, end - start);
        if (part.find_first_not_of(". ") == std::string_view::npos && part.find("..") != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace platform
