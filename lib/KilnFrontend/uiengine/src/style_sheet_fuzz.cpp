// Style sheets come from documents and mods; whatever a sheet holds, parsing it and applying it to a
// document with every kind of element the engine has must not crash or run away.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "uiengine/style_sheet.h"
#include "uiengine_fuzzing.h"

namespace {

constexpr const char* kMarkup =
    "<div id=\"a\" class=\"x y\">text <b>bold</b><br/>more<span class=\"x\">inline</span></div>"
    "<div id=\"f\"><p>one</p><p class=\"y\">two words</p><div id=\"abs\">abs</div> tail</div>"
    "<input id=\"in\" type=\"text\" value=\"v\"/><input type=\"password\" disabled/>"
    "<select id=\"sel\"><option value=\"0\">zero</option><option value=\"1\" disabled>one</option></select>"
    "<img src=\"missing.png\"/><div id=\"scroll\"><p>1</p><p>2</p><p>3</p></div>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uiengine::testing::FuzzEngine* engine = new uiengine::testing::FuzzEngine;
    std::vector<std::string> errors;
    auto sheet = uiengine::StyleSheet::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz",
                                             engine->core().style_specification(), &errors);
    uiengine::ElementDocument* doc = engine->new_document();
    doc->set_style_sheet(sheet);
    doc->set_inner_rml(kMarkup);
    engine->run(doc);
    return 0;
}
