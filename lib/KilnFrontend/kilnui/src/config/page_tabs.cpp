#include "config/page_tabs.hpp"

#include <memory>

#include "config/config_registry.hpp"
#include "config/controls_page.hpp"
#include "kiln/app_folder.hpp"
#include "kilninput/controls_file.hpp"
#include "menus/launcher.hpp"
#include "menus/mod_menu.hpp"
#include "widgets/config_page.hpp"

namespace kilnui::config {

namespace {

template <typename Page>
void build_page(ContextId context, Element* parent) {
    const ResourceId id = context.create_resource_id();
    context.add_resource(id, std::make_unique<Page>(id, parent));
}

// The mod menu of the game chosen in the launcher; a game that takes no mods gets an empty tab.
void build_mod_menu(ContextId context, Element* parent) {
    if (get_game_mod_id().empty()) return;
    context.create_element<ModMenu>(parent);
    update_mod_list(false);
}

}  // namespace

void create_controls_tab(const std::string& title) {
    add_tab(title, "controls", build_page<ConfigPageControls>, {},
            [](TabCloseContext) { kilninput::save_controls(kiln::get_app_folder() / "controls.json"); });
}

void create_mods_tab(const std::string& title) { add_tab(title, "mods", build_mod_menu, {}, {}); }

}  // namespace kilnui::config
