// Full-screen dialogs in UI contexts of their own: a dimming overlay, a centred panel with a header bar
// and a body, and a bar along the bottom edge that shows, for each menu action the modal handles, its
// label and the glyphs of the inputs bound to it. The tabbed modal adds a tab strip in the header and
// builds the current tab's page in the body at the next UI update after the tab changes.
//
// Callers: the configuration modal and the mod menu (built during UI start-up), owners adding actions and
// tabs; events and updates arrive on the present thread under the UI mutex.
// Threads: the create functions open the new context for the construction only; everything else runs
// with the modal's context open. Failures: a refused close returns false; a missing tab strip, indices
// out of range and ids without a tab are ignored.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/element.hpp"
#include "core/ui_context.hpp"

namespace kilnui {

class ConfigHeaderFooter;
class Document;
class TabSet;

enum class ModalType : int { Default = 0 };
enum class TabCloseContext : int { SwitchTab = 0, CloseModal = 1 };

class ModalOverlay : public Element {
public:
    ModalOverlay(ResourceId id, Element* parent);
    std::string_view get_type_name() override { return "ModalOverlay"; }

private:
    Element* creator_parent_;
};

class Modal : public Element {
public:
    Modal(ResourceId id, Element* parent, ContextId context, ModalType type);
    static Modal* create(ModalType type);

    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Modal"; }
    virtual void open();
    virtual bool close();

    // Stores or replaces the action's handler and redraws the hints; an empty label keeps the action
    // working but leaves it out of the bar.
    void add_menu_action(MenuAction action, std::function<void()> callback, std::string label);
    void set_on_close(std::function<void()> callback) { on_closed_ = std::move(callback); }
    void render_action_hints();
    // For a modal shown over another one: its panel hides the modal below instead of letting it show
    // through the panel's translucent colour.
    void make_panel_opaque();

    bool is_open() const { return is_open_; }
    ContextId get_context() const { return context_; }
    ConfigHeaderFooter* header = nullptr;
    Element* body = nullptr;
    Element* get_hints_bar() const { return hints_bar_; }
    Element* get_panel() const { return panel_; }

protected:
    // The device kind (0 controller, 1 keyboard, 2 none) and profile whose bindings the hints show.
    std::pair<int, int> choose_hint_source() const;

    bool is_open_ = false;
    Element* panel_ = nullptr;
    ModalOverlay* overlay_ = nullptr;
    Element* hints_bar_ = nullptr;
    ModalType type_;
    std::function<void()> on_closed_;
    struct ActionEntry {
        std::function<void()> callback;
        std::string label;
    };
    std::unordered_map<MenuAction, ActionEntry> actions_;
    int hint_device_kind_ = 2;
    int hint_profile_ = -1;
    ContextId context_;
};

struct TabContext {
    virtual ~TabContext() = default;
    std::string title;
    std::string id;
    std::function<void(ContextId, Element*)> create_page;
    std::function<bool(TabCloseContext)> can_close;
    std::function<void(TabCloseContext)> on_close;
};

class TabbedModal : public Modal {
public:
    TabbedModal(ResourceId id, Element* parent, ContextId context, ModalType type);
    static TabbedModal* create(ModalType type);

    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "TabbedModal"; }
    void open() override;
    bool close() override;

    void add_tab(const std::string& title, const std::string& id, std::function<void(ContextId, Element*)> create_page,
                 std::function<bool(TabCloseContext)> can_close = {},
                 std::function<void(TabCloseContext)> on_close = {});
    void set_current_tab(int index);
    void set_current_tab(const std::string& id);
    void set_tab_enabled(const std::string& id, bool enabled);
    TabSet* get_tab_set() const { return tab_set_; }
    int get_current_tab() const { return current_tab_; }
    int get_rendered_tab() const { return rendered_tab_; }

private:
    void initialize_tab(TabContext& tab);
    // Leaves the current tab for `index`; false when the tab refused, which restores the strip.
    bool switch_tab(int index, TabCloseContext reason);
    void step_tab(int step);
    int index_of(const std::string& id) const;

    std::vector<TabContext> tabs_;
    TabSet* tab_set_ = nullptr;
    int rendered_tab_ = -1;
    int current_tab_ = -1;
};

}  // namespace kilnui
