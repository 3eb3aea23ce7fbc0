// A native library a mod lists under "native_libraries": its function is called like translated code.
#include <cstdint>

#include "kiln/register_context.hpp"

extern "C" {
extern const int32_t kiln_api_version;
const int32_t kiln_api_version = 1;

void beta_native_triple(uint8_t*, RegisterContext* ctx) {
    ctx->r2 = static_cast<int32_t>(static_cast<uint32_t>(ctx->r4) * 3);
}
}
