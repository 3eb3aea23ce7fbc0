#include "lumo/shaders/shader_description.hpp"

#include <charconv>
#include <xxhash.h>

namespace Lumo {

uint64_t ShaderDescription::hash() const { return XXH3_64bits(this, sizeof(*this)); }

namespace {
void appendNumber(std::string& text, uint32_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    text.append(digits, end);
}
}  // namespace

std::string ShaderDescription::renderParamsText() const {
    std::string text = "RenderParams rp;";
    const struct {
        const char* prefix;
        uint32_t value;
    } fields[] = {
        {"rp.omL = ", otherModeL}, {"rp.omH = ", otherModeH}, {"rp.ccL = ", combinerL}, {"rp.ccH = ", combinerH}};
    for (const auto& field : fields) {
        text += field.prefix;
        appendNumber(text, field.value);
        text += "U;";
    }
    // The flags are a typedef of uint in the generated text, so they take no suffix.
    text += "rp.flags = ";
    appendNumber(text, flags);
    text += ";";
    return text;
}

}  // namespace Lumo
