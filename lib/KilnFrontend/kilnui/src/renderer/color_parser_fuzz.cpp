// Colour values come from style sheets, mods' included; whatever a value holds, reading it must not crash,
// and a value that reads must read the same the second time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "renderer/color_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = [] {
        uiengine::Core core(nullptr, nullptr);
        kilnui::install_color_parser_hack(core);
        return true;
    }();
    (void)installed;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    uiengine::Colourb first, second;
    if (kilnui::parse_color(text, first)) {
        if (!kilnui::parse_color(text, second) || !(first == second)) std::abort();
    }
    return 0;
}
