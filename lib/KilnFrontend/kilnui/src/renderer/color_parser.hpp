// The UI's colour vocabulary: the parser that every colour-valued style property goes through (hex forms,
// rgb()/rgba() with a 0-1 alpha, basic names and the 93 theme colours by name) and the "kiln-color"
// element that colours inline text with a theme colour chosen by an attribute.
//
// Callers: the UI runtime installs both on its engine core right after creating it, before any style
// sheet is parsed. Threads: the name table is filled once at installation and only read afterwards.
// Failures: a value that does not parse is refused; the engine drops that declaration.
#pragma once

#include <string>
#include <string_view>

#include <uiengine/core.h>
#include <uiengine/element.h>

namespace kilnui {

// Parses one colour value; false when it is not a colour.
bool parse_color(std::string_view value, uiengine::Colourb& out);
// Fills the name table from the fixed names and the theme colours as they are now, and makes the core's
// colour properties parse through parse_color.
void install_color_parser_hack(uiengine::Core& core);
void register_color_element(uiengine::Core& core);

class ElementColor : public uiengine::Element {
public:
    explicit ElementColor(std::string tag);

protected:
    void on_attribute_change(const std::string& name) override;
};

}  // namespace kilnui
