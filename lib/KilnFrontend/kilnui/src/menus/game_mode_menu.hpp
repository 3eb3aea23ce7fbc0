// The game mode menu: opened by the launcher instead of starting the game when enabled mods bring game
// modes of their own. It lists the base game first, then one entry per enabled (or auto-enabled) mod of
// the game that declares a custom game mode, each with a square thumbnail; choosing an entry starts the
// game in that mode, "Go back" and the Back and Toggle actions return to the launcher's options.
//
// Callers: the launcher (set_game, release_images), with the launcher context open on the present thread
// under the UI mutex. The mod queries take the mod context's lock themselves.
// Failures: an entry whose thumbnail has no bytes keeps its source name and shows an empty image; event
// payloads of the wrong kind throw std::bad_variant_access.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/element.hpp"

namespace kilnui {

class Image;
class Label;

// The image source names the menus register thumbnails under: the base game's, a mod's in the mod menu,
// and a mod's in the game mode menu. The renderer frees every texture of a name when it is released, so
// the two menus name a mod's thumbnail apart: either lets go of its copy while the other still shows it.
std::string game_thumbnail_source(const std::string& game_id);
std::string get_thumbnail_source(const std::string& mod_id);
std::string game_mode_thumbnail_source(const std::string& mod_id);

class GameModeOption : public Element {
public:
    GameModeOption(ResourceId id, Element* parent, std::function<void(const std::string&)> on_select,
                   std::string mode_id, const std::string& name, const std::string& thumbnail_src);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameModeOption"; }
    const std::string& get_mode_id() const { return id_; }
    void set_instant_scroll(bool instant) { instant_scroll_ = instant; }
    bool get_instant_scroll() const { return instant_scroll_; }
    Image* get_image() const { return image_; }
    Label* get_label() const { return label_; }

private:
    std::string id_;
    std::function<void(const std::string&)> on_select_;
    Image* image_ = nullptr;
    Element* text_column_ = nullptr;
    Label* label_ = nullptr;
    Style hover_style_;
    Style focus_style_;
    bool instant_scroll_ = false;
};

class GameModeMenu : public Element {
public:
    GameModeMenu(ResourceId id, Element* parent);
    ~GameModeMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameModeMenu"; }

    void set_game(const std::string& game_id, const std::string& display_name, std::span<const uint8_t> thumbnail);
    void make_options();
    // Lets the UI renderer go of every thumbnail the menu handed it.
    void release_images();

    const std::vector<GameModeOption*>& get_options() const { return options_; }
    const std::string& get_selected_mode_id() const { return selected_mode_id_; }
    const std::unordered_set<std::string>& get_image_sources() const { return image_sources_; }

private:
    Element* content_ = nullptr;
    Element* options_list_ = nullptr;
    std::vector<GameModeOption*> options_;
    bool needs_rebuild_ = false;
    int32_t scroll_countdown_ = 0;
    std::string game_id_;
    std::string display_name_;
    std::span<const uint8_t> thumbnail_;
    std::string selected_mode_id_;
    std::unordered_set<std::string> image_sources_;
};

}  // namespace kilnui
