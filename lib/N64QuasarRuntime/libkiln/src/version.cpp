#include "kiln/version.hpp"

namespace kiln {

namespace {
Version project_version;
}  // namespace

std::string Version::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + suffix;
}

const Version& get_project_version() { return project_version; }

void set_project_version(const Version& version) { project_version = version; }

}  // namespace kiln
