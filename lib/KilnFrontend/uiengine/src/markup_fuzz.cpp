// Markup from documents and mods goes through set_inner_rml; whatever it holds, building the tree
// and taking it through a frame must not crash, overflow the stack or run away.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "uiengine/style_sheet.h"
#include "uiengine_fuzzing.h"

namespace {

// Enough style that the markup reaches flex, absolute, scrolling and transformed layout.
constexpr const char* kSheet = R"(
div { display: block; }
.f { display: flex; align-items: baseline; }
.c { display: flex; flex-direction: column-reverse; min-height: 50px; max-height: 30%; }
.a { position: absolute; left: 10%; max-width: 50%; }
.s { overflow-y: auto; height: 40px; }
scrollbarvertical { width: 6px; }
scrollbarhorizontal { height: 6px; }
.t { transform: translate(-50%, 10px) rotate(20deg); }
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uiengine::testing::FuzzEngine* engine = new uiengine::testing::FuzzEngine;
    static std::shared_ptr<uiengine::StyleSheet> sheet =
        uiengine::StyleSheet::parse(kSheet, "fuzz", engine->core().style_specification());
    uiengine::ElementDocument* doc = engine->new_document();
    doc->set_style_sheet(sheet);
    doc->set_inner_rml(std::string_view(reinterpret_cast<const char*>(data), size));
    engine->run(doc);
    return 0;
}
