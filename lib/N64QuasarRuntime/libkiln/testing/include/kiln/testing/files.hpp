// Scratch folders for the runtime's files (application folder, stored ROMs, saves, configurations)
// and plain reads and writes of whole files, independent of the runtime's own file code.
#pragma once

#include "platform/testing/files.hpp"

namespace kiln::testing {

using platform::testing::file_bytes;
using platform::testing::file_text;
using platform::testing::ScratchFolder;
using platform::testing::write_file;

}  // namespace kiln::testing
