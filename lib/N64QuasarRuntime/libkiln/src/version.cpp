/*
 * Parses, prints and orders three-part version numbers, and holds the version of the running
 * project. Parsing cuts the text at its first two dots, checks each number with parse_part and
 * fills a local Version that is moved to the caller only when everything was accepted. The project
 * version is a single shared object handed out by reference, so a later set shows through
 * references already held.
 */
#include "kiln/version.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

namespace kiln {

namespace {

Version project_version;

constexpr int32_t kMaxVersionPart = 65535;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A whole run of digits with a value that fits a version part. Stops accumulating once the value
// is out of range, so arbitrarily long runs cannot overflow.
bool parse_part(std::string_view text, int32_t& out) {
    if (text.empty()) return false;
    int32_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return false;
        // The value is at most 65535 here, so the largest result is 655359, far within int32_t.
        value = value * 10 + (c - '0');
        if (value > kMaxVersionPart) return false;
    }
    out = value;
    return true;
}

}  // namespace

std::string Version::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + suffix;
}

bool Version::from_string(const std::string& text, Version& out) {
    const std::string_view view(text);
    const size_t first_dot = view.find('.');
    // Something must follow the first dot, so "1." ends here.
    if (first_dot == std::string_view::npos || first_dot + 1 >= view.size()) return false;
    const size_t second_dot = view.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) return false;

    Version parsed;
    if (!parse_part(view.substr(0, first_dot), parsed.major)) return false;
    // Two dots in a row give an empty middle part, which parse_part refuses.
    if (!parse_part(view.substr(first_dot + 1, second_dot - first_dot - 1), parsed.minor)) return false;

    const std::string_view rest = view.substr(second_dot + 1);
    size_t patch_end = 0;
    while (patch_end < rest.size() && is_digit(rest[patch_end])) ++patch_end;
    if (!parse_part(rest.substr(0, patch_end), parsed.patch)) return false;

    const std::string_view suffix = rest.substr(patch_end);
    if (!suffix.empty() && suffix.front() != '-' && suffix.front() != '+') return false;
    parsed.suffix = std::string(suffix);

    out = std::move(parsed);
    return true;
}

const Version& get_project_version() { return project_version; }

void set_project_version(const Version& version) { project_version = version; }

// Returns -1, 0 or 1 from the first part that differs. The suffix does not count, so 1.2.3-beta
// equals 1.2.3.
int compare_versions(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    return 0;
}

}  // namespace kiln
