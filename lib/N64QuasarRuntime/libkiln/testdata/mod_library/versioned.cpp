// A mod native library built for mod API version 1 that needs its neighbour library.
#include <cstdint>

extern "C" int neighbour_value();

extern "C" {
extern const uint32_t kiln_api_version;
const uint32_t kiln_api_version = 1;
int mod_answer() { return neighbour_value() + 1; }
}
