// Test fixture for hook slots and events: a mod context whose load order a test sets directly, and
// callbacks that record what they saw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiln/mods/mod_context.hpp"

namespace kiln::mods::testing {

// Load-order positions by mod index, without opening any package.
class OrderedContext : public ModContext {
public:
    explicit OrderedContext(std::vector<size_t> positions) { mod_order_positions = std::move(positions); }
};

// What the callbacks saw, in call order.
inline std::vector<std::string>& calls() {
    static std::vector<std::string> recorded;
    return recorded;
}

}  // namespace kiln::mods::testing
