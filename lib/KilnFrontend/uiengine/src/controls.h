// Built-in element classes of the engine (form controls and images), made by the core's factory.
#pragma once

#include <string>

#include "uiengine/element.h"

namespace uiengine {

ElementPtr make_select_element(const std::string& tag);
ElementPtr make_input_element(const std::string& tag);
ElementPtr make_image_element(const std::string& tag);
ElementPtr make_svg_element(const std::string& tag);

// Closes the list of options of a select element (does nothing for other elements).
void close_select(Element* select);

}  // namespace uiengine
