/*
 * Builds the memory and register state that tests hand to game code: a large address range is
 * reserved first and only its leading part is opened for access, while a register context is
 * cleared and then given its few non-zero fields.
 */
#include "kiln/testing/rdram.hpp"

#include <cstring>
#include <stdexcept>

#include "kiln/gamecode.hpp"
#include "kiln/rdram.hpp"
#include "platform/platform.hpp"

namespace kiln::testing {

TestRdram::TestRdram() {
    void* reserved = platform::reserve_memory(kRdramReservedSize);
    if (reserved == nullptr) throw std::runtime_error("Failed to reserve the test RDRAM");
    if (!platform::protect_memory(reserved, kRdramCommittedSize, platform::Protection::read_write)) {
        // A throwing constructor never reaches the destructor, so the reservation has to be
        // released here.
        platform::release_memory(reserved, kRdramReservedSize);
        throw std::runtime_error("Failed to make the test RDRAM writable");
    }
    base_ = static_cast<uint8_t*>(reserved);
}

TestRdram::~TestRdram() { platform::release_memory(base_, kRdramReservedSize); }

TestContext::TestContext(uint32_t sp) { reset(sp); }

void TestContext::reset(uint32_t sp) {
    std::memset(&ctx_, 0, sizeof(ctx_));
    ctx_.r29 = sext32(sp);
    // Set after the memset, which would wipe it; it is derived from this object's own ctx_.
    ctx_.f_odd = odd_float_base(&ctx_, false);
}

}  // namespace kiln::testing
