/*
 * Hashes the description's raw bytes with XXH3, including any padding.
 */
#include "lumo/shader_description.hpp"

#include <xxhash.h>

namespace Lumo {

uint64_t ShaderDescription::hash() const { return XXH3_64bits(this, sizeof(*this)); }

}  // namespace Lumo
