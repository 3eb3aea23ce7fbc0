// Program and mod versions.
#pragma once

#include <cstdint>
#include <string>

namespace kiln {

struct Version {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    std::string suffix;  // empty, or text beginning with "-" or "+"

    // major.minor.patch followed by the suffix.
    std::string to_string() const;
    // Parses "major.minor.patch" with an optional suffix starting with "-" or "+"; each number is
    // a plain run of decimal digits no larger than 65535. `out` is written only on success.
    static bool from_string(const std::string& text, Version& out);
};

// Versions order by major, minor, then patch, each as a signed number; the suffix takes no part, so
// 1.2.3-beta equals 1.2.3. Negative, zero or positive as `a` is older than, equal to or newer than `b`.
int compare_versions(const Version& a, const Version& b);

// The program's version, stored when the runtime starts.
const Version& get_project_version();
void set_project_version(const Version& version);

}  // namespace kiln
