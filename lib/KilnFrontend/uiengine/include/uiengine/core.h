// The engine's root object: the interfaces, the property table, the element factory, fonts and the
// contexts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "uiengine/element.h"
#include "uiengine/font.h"
#include "uiengine/property.h"
#include "uiengine/style_sheet.h"

namespace uiengine {

class Context;
class ElementDocument;
class RenderInterface;
class SystemInterface;
class SvgCache;

// Makes an element for a tag.
using ElementInstancer = std::function<ElementPtr(const std::string& tag)>;

class Core {
public:
    // The interfaces must outlive the core. Either may be null in tests that neither draw nor need
    // the system (time then stands still, and the clipboard is empty).
    Core(RenderInterface* render, SystemInterface* system);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    RenderInterface* render_interface() const { return render_; }
    SystemInterface* system_interface() const { return system_; }
    double elapsed_time() const;
    void log(int type, const std::string& message) const;

    StyleSpecification& style_specification() { return spec_; }
    const StyleSpecification& style_specification() const { return spec_; }
    FontDatabase& fonts() { return fonts_; }
    SvgCache& svg_cache() { return *svg_; }

    // Custom tags: a registered instancer replaces the built-in element class of its tag.
    void register_element_instancer(const std::string& tag, ElementInstancer instancer);
    ElementPtr instance_element(const std::string& tag);

    // The built-in sheet that comes before every document's own sheet (display of the basic tags,
    // the parts of the form controls).
    const StyleSheet& user_agent_sheet() const { return *ua_sheet_; }

    // Called with every document a context creates, right after it exists; programs use it to give all
    // their documents a shared sheet. An empty function removes it.
    using DocumentHook = std::function<void(ElementDocument*)>;
    void set_document_created_hook(DocumentHook hook) { document_hook_ = std::move(hook); }
    const DocumentHook& document_created_hook() const { return document_hook_; }

    Context* create_context(const std::string& name, Vector2i dimensions);
    Context* get_context(const std::string& name) const;
    void remove_context(Context* context);

private:
    RenderInterface* render_;
    SystemInterface* system_;
    StyleSpecification spec_;
    FontDatabase fonts_;
    std::unique_ptr<SvgCache> svg_;
    std::shared_ptr<StyleSheet> ua_sheet_;
    std::unordered_map<std::string, ElementInstancer> instancers_;
    DocumentHook document_hook_;
    std::vector<std::unique_ptr<Context>> contexts_;
};

}  // namespace uiengine
