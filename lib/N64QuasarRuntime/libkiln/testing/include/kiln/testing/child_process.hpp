// Runs code that ends the process (the runtime's fatal stops) in a child process and captures what
// it printed on both streams, since death tests only see standard error.
#pragma once

#include "platform/testing/child_process.hpp"

namespace kiln::testing {

using platform::testing::ChildResult;
using platform::testing::give_up_root;
using platform::testing::run_in_child;

}  // namespace kiln::testing
