// Feeds arbitrary JSON to every preset's reader, and what a preset that was read writes back to a second
// one: none may throw or crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "lumo/configuration/presets.hpp"
#include "platform/log.hpp"

namespace {

void readAndRewrite(Lumo::PresetBase& preset, Lumo::PresetBase& again, const nlohmann::json& document) {
    if (!preset.readJson(document)) return;
    nlohmann::json out;
    preset.writeJson(out);
    // What was written is read again; a light preset without lights writes no list, so only the
    // absence of crashes is checked here.
    again.readJson(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;
    Lumo::PresetMaterial material, material2;
    readAndRewrite(material, material2, document);
    Lumo::PresetLights lights, lights2;
    readAndRewrite(lights, lights2, document);
    Lumo::PresetScene scene, scene2;
    readAndRewrite(scene, scene2, document);
    Lumo::PresetDrawCall drawCall, drawCall2;
    readAndRewrite(drawCall, drawCall2, document);
    // A document may hold a preset under each of its members, as a library file would.
    if (document.is_object()) {
        for (const auto& [name, value] : document.items()) {
            Lumo::PresetDrawCall member, member2;
            readAndRewrite(member, member2, value);
        }
    }
    return 0;
}
