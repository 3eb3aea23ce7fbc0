#include "config/page_tabs.hpp"

#include <memory>

#include "config/config_registry.hpp"
#include "config/controls_page.hpp"
#include "kiln/app_folder.hpp"
#include "kilninput/controls_file.hpp"
#include "widgets/config_page.hpp"

namespace kilnui::config {

namespace {

template <typename Page>
void build_page(ContextId context, Element* parent) {
    const ResourceId id = context.create_resource_id();
    context.add_resource(id, std::make_unique<Page>(id, parent));
}

// The mod list has no page of its own yet: the tab shows an empty page frame.
class EmptyModsPage : public ConfigPage {
public:
    EmptyModsPage(ResourceId id, Element* parent) : ConfigPage(id, parent, 0) {}
};

}  // namespace

void create_controls_tab(const std::string& title) {
    add_tab(title, "controls", build_page<ConfigPageControls>, {},
            [](TabCloseContext) { kilninput::save_controls(kiln::get_app_folder() / "controls.json"); });
}

void create_mods_tab(const std::string& title) { add_tab(title, "mods", build_page<EmptyModsPage>, {}, {}); }

}  // namespace kilnui::config
