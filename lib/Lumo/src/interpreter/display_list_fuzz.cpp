// Display lists and raw RDP streams come from the game's memory: whatever they hold, the interpreter
// must end every list, stay inside RDRAM and keep its records consistent.
#include <cstddef>
#include <cstdint>

#include "display_list_fuzz_input.hpp"
#include "platform/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
        return true;
    }();
    (void)quiet;
    Lumo::testing::runFuzzInput(data, size);
    return 0;
}
