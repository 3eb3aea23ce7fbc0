// UI contexts: independently shown layers of the UI (launcher, prompt, modals). Each owns one engine
// document, the root Document wrapping it and every element and style made inside it; code outside names
// contexts and their objects by generational ids that go stale when the thing is destroyed.
//
// Callers: the UI runtime (frames, show/hide), widgets and pages, mod callbacks on the game thread.
// Threads: work on a context's objects happens while it is open on the calling thread. A thread has at
// most one context open; opening takes the UI mutex and then the context's own mutex and holds both
// until close, so a frame on the present thread never lays out a document that another thread is
// changing (lock order: UI mutex, prompt mutex, context mutex).
// Failures: misuse (a second open, touching a context that is not the open one, stale ids) is a
// programming error and ends the program through context_error with one of 21 fixed messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <uiengine/document.h>

#include "core/slot_map.hpp"
#include "core/style.hpp"

namespace kilnui {

class Document;
class Element;

enum class ContextError : uint32_t {
    OpenWithOtherOpen = 0,
    OpenInvalid = 1,
    CloseWithNoneOpen = 2,
    CloseWrongContext = 3,
    DestroyInvalidElement = 4,
    GetCurrentWithNoneOpen = 5,
    CreateResourceWithNoneOpen = 6,
    CreateResourceWrongContext = 7,
    UpdateWithNoneOpen = 8,
    UpdateWrongContext = 9,
    SetTextWithNoneOpen = 10,
    SetTextWrongContext = 11,
    GetResourceWithNoneOpen = 12,
    GetResourceFailed = 13,
    DestroyResourceWithNoneOpen = 14,
    DestroyResourceWrongContext = 15,
    DestroyMissingResource = 16,
    DocumentOfInvalidContext = 17,
    GetAutofocusOfInvalidContext = 18,
    SetAutofocusOfInvalidContext = 19,
    Internal = 20,
};
// The message of a code; "Unknown UI context error" above 20.
const char* context_error_message(uint32_t code);
// Reports "Fatal error in mod - <message>." to the user and ends the process with status 1.
[[noreturn]] void context_error(ContextError code);
[[noreturn]] void context_error(uint32_t code);

class ContextId {
public:
    uint32_t slot_id = id_bits::kInvalid;

    constexpr ContextId() = default;
    constexpr explicit ContextId(uint32_t id) : slot_id(id) {}
    static constexpr ContextId null() { return ContextId{}; }
    constexpr bool operator==(const ContextId&) const = default;

    void open() const;
    void close() const;
    bool open_if_not_already() const;

    ResourceId create_resource_id(bool element = true) const;
    Style* add_resource(ResourceId id, std::unique_ptr<Style> resource) const;
    template <typename T, typename... Args>
    T* create_element(Element* parent, Args&&... args) const {
        const ResourceId id = create_resource_id(true);
        auto owned = std::make_unique<T>(id, parent, std::forward<Args>(args)...);
        T* raw = owned.get();
        add_resource(id, std::move(owned));
        return raw;
    }
    void register_wrapper_child(Element* child) const;
    void queue_update(ResourceId id) const;
    void queue_set_text(Element* element, std::string text) const;
    void destroy_resource(ResourceId id) const;
    void destroy_resource(Element* element) const;
    void process_updates() const;

    Document* get_root_element() const;
    uiengine::ElementDocument* get_document() const;
    Element* get_autofocus_element() const;
    void set_autofocus_element(Element* element) const;
    Element* get_last_focused_element() const;
    Element* get_focused_element() const;
    bool captures_input() const;
    bool takes_focus() const;
};

ContextId create_context();
void destroy_all_contexts();
ContextId get_current_context();
// The context open on this thread, or the null id when none is; never an error.
ContextId find_current_context();
// The context open on this thread, now closed; null when none was open.
ContextId try_close_current_context();
ContextId get_context_from_document(const uiengine::ElementDocument* document);

// Closes the caller's open context for a scope and opens it again at the end; for operations that take
// the UI mutex or open another context.
class ScopedContextSwitch {
public:
    ScopedContextSwitch() : previous_(try_close_current_context()) {}
    ~ScopedContextSwitch() {
        if (previous_ != ContextId::null()) previous_.open();
    }
    ScopedContextSwitch(const ScopedContextSwitch&) = delete;
    ScopedContextSwitch& operator=(const ScopedContextSwitch&) = delete;
    ContextId previous() const { return previous_; }

private:
    ContextId previous_;
};

// ---- The base style sheet every document receives
// The generated body rule and the fixed rules for form controls and scroll bars; built on first use.
const std::string& get_base_styles_text();
// Parses the base text, merges the program style sheet after it and makes every document created from
// now on combine its own sheet with the result. A missing or unreadable program sheet leaves the base
// rules alone and says so in the developer log.
void load_base_styles(const std::filesystem::path& program_style_sheet);
// The combined base sheet; null before load_base_styles.
std::shared_ptr<const uiengine::StyleSheet> get_base_style_sheet();

}  // namespace kilnui
