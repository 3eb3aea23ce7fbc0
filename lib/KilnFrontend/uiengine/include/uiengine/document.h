// Documents: the root elements that a context shows, each with its own style sheet.
#pragma once

#include <memory>
#include <string>

#include "uiengine/element.h"
#include "uiengine/style_sheet.h"

namespace uiengine {

class ElementDocument : public Element {
public:
    ElementDocument(Context* context, std::string tag = "body");
    ~ElementDocument() override;

    Context* document_context() const { return context_; }

    // Creates an element owned by the caller until it is appended somewhere. Tags registered with the
    // core's factory get their own element class.
    ElementPtr create_element(const std::string& tag);
    ElementPtr create_text_node(const std::string& text);

    void set_style_sheet(std::shared_ptr<const StyleSheet> sheet);
    const std::shared_ptr<const StyleSheet>& style_sheet() const { return sheet_; }

    // Relative paths of vector images resolve against this folder.
    void set_source_url(std::string url) { source_url_ = std::move(url); }
    const std::string& source_url() const { return source_url_; }

    void show();
    void hide();
    bool is_shown() const { return shown_; }
    // Moves the document above (or below) every other document of its context.
    void pull_to_front();
    void push_to_back();

    Element* get_element_by_id(const std::string& id);

    // Brings the computed style of every element up to date (after changes since the last time).
    void update_style();
    void update_layout();
    bool style_dirty() const { return style_dirty_; }
    bool layout_dirty() const { return layout_dirty_; }

private:
    friend class Element;
    friend class Context;
    Context* context_;
    std::shared_ptr<const StyleSheet> sheet_;
    std::string source_url_;
    bool shown_ = false;
    bool style_dirty_ = true;
    bool layout_dirty_ = true;
};

}  // namespace uiengine
