/*
 * Keeps the table of UI contexts, each with an engine document, a root, the resources it owns and
 * two queues of work. A thread opens a context, which takes the UI mutex and then the context's
 * own, works on it through ContextId, and closes it again; thread-local variables remember which
 * one is open. New elements and changes are queued, and process_updates later dispatches the
 * Update events and then applies the texts. Misuse ends the program through context_error. The
 * last part builds the base style sheet and gives it to documents as they are created.
 */
#include "core/ui_context.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <platform/log.hpp>
#include <quasar/services.hpp>
#include <uiengine/context.h>
#include <uiengine/core.h>

#include "core/app_identity.hpp"
#include "core/document.hpp"
#include "core/element.hpp"
#include "core/theme.hpp"
#include "core/ui_runtime.hpp"

namespace kilnui {
namespace {

// Indexed by the numeric value of ContextError, so the order here has to match that enum. There
// are 21 messages, for codes 0 to 20.
constexpr const char* kMessages[] = {
    "Attempted to open a UI context without closing another UI context",
    "Attempted to open an invalid UI context",
    "Attempted to close a UI context without one being open",
    "Attempted to close a different UI context than the one that's open",
    "Attempted to destroy an invalid UI element",
    "Attempted to get the current UI context with no UI context open",
    "Attempted to create a UI resource with no open UI context",
    "Attempted to create a UI resource in a different UI context than the one that's open",
    "Attempted to update a UI element with no open UI context",
    "Attempted to update a UI element in a different UI context than the one that's open",
    "Attempted to set the text of a UI element with no open UI context",
    "Attempted to set the text of a UI element in a different UI context than the one that's open",
    "Attempted to get a UI resource with no open UI context",
    "Failed to get a UI resource from the current open UI context",
    "Attempted to destroy a UI resource with no open UI context",
    "Attempted to destroy a UI resource in a different UI context than the one that's open",
    "Attempted to destroy a UI resource that doesn't exist in the current context",
    "Attempted to get the document of an invalid UI context",
    "Attempted to get the autofocus element of an invalid UI context",
    "Attempted to set the autofocus element of an invalid UI context",
    "Internal error in UI context",
};

// Names its element by id and not by pointer, so a text whose element is destroyed before the
// queue runs is simply dropped.
struct PendingText {
    std::string text;
    ResourceId element;
};

// Members are destroyed bottom-up: queued texts and updates, wrapper children, the root and finally the
// resources with whatever they still hold.
struct ContextRecord {
    // Held from open to close. A std::mutex cannot be moved, so a record has to stay at one
    // address, which t_open_record relies on too.
    std::mutex mutex;
    SlotMap<std::unique_ptr<Style>> resources;
    // Not owned by the record: the engine unloads the document at the end of destroy_all_contexts.
    uiengine::ElementDocument* document = nullptr;
    std::optional<Document> root;
    // A plain pointer into resources; destroy_resource resets it when that element goes.
    Element* autofocus_element = nullptr;
    std::vector<ResourceId> wrapper_children;
    // Updates run in the order they were asked for. Per slot, the id queued there (kInvalid when none)
    // keeps an id from being queued twice; the root has a flag, its slot being a resource's too. The
    // spare lists keep the storage of the last run, so that a steady frame allocates nothing.
    std::vector<ResourceId> pending_updates;
    std::vector<ResourceId> spare_updates;
    // For example, queueing an id in slot 5 when the list is empty grows it to six entries, five
    // of them kInvalid.
    std::vector<uint32_t> queued_by_slot;
    bool root_queued = false;
    std::vector<PendingText> pending_texts;
    std::vector<PendingText> spare_texts;
    bool captures_input = true;
    bool takes_focus = true;
};

SlotMap<ContextRecord>& context_table() {
    static SlotMap<ContextRecord> table;
    return table;
}
std::unordered_map<const uiengine::ElementDocument*, ContextId>& document_map() {
    static std::unordered_map<const uiengine::ElementDocument*, ContextId> map;
    return map;
}
// Recursive, so code that runs under this lock in create_context can call lookup on the same
// thread without blocking itself.
std::recursive_mutex& contexts_mutex() {
    static std::recursive_mutex m;
    return m;
}

// These two change together: either kInvalid and null, or the id and record of the one context
// this thread has open.
thread_local uint32_t t_open_id = id_bits::kInvalid;
thread_local ContextRecord* t_open_record = nullptr;

// The root Document lives in ContextRecord::root and not in the resource table, so code that takes
// an id compares it with this one before it looks in the table.
constexpr ResourceId kRootId{1u << id_bits::kGenerationShift};

// The record of this id when it is the context open on the calling thread; raises `none` or `other`.
ContextRecord& require_open(uint32_t id, ContextError none, ContextError other) {
    if (t_open_id == id_bits::kInvalid) context_error(none);
    if (t_open_id != id) context_error(other);
    return *t_open_record;
}

// The lock covers the search only. The returned pointer stays good afterwards because records
// leave the table nowhere but in destroy_all_contexts.
ContextRecord* lookup(uint32_t id) {
    std::lock_guard lock(contexts_mutex());
    return context_table().get(id);
}

// Null in three cases: the id is no longer in the table, its slot is reserved but not yet filled,
// or it holds a plain Style.
Element* element_of(ContextRecord& record, ResourceId id) {
    std::unique_ptr<Style>* held = record.resources.get(id.value);
    if (!held || !*held || !(*held)->is_element()) return nullptr;
    return static_cast<Element*>(held->get());
}

}  // namespace

const char* context_error_message(uint32_t code) {
    // Code 21 and above gets the general text and does not read past the table.
    return code < std::size(kMessages) ? kMessages[code] : "Unknown UI context error";
}

void context_error(ContextError code) { context_error(static_cast<uint32_t>(code)); }

// Shows the message and ends the program with status 1. Callers count on it not coming back:
// require_open, for one, dereferences t_open_record straight after its checks.
void context_error(uint32_t code) {
    const std::string text = std::string("Fatal error in mod - ") + context_error_message(code) + ".";
    message_box(text.c_str());
    quasar::quick_exit(__FILE__, __LINE__, "context_error", 1);
}

// ---- Opening and closing

void ContextId::open() const {
    // This also rejects opening the same context twice on one thread. Locking the record's mutex
    // again would otherwise block the thread on itself; open_if_not_already is the call for that
    // case.
    if (t_open_id != id_bits::kInvalid) context_error(ContextError::OpenWithOtherOpen);
    ui_mutex().lock();
    ContextRecord* record = lookup(slot_id);
    if (!record) {
        // Released before context_error shows its message box, so that other threads are not kept
        // waiting behind the dialog.
        ui_mutex().unlock();
        context_error(ContextError::OpenInvalid);
    }
    record->mutex.lock();
    t_open_record = record;
    t_open_id = slot_id;
}

// Has to run on the thread that called open, since the open context is recorded per thread. The
// locks are released in the reverse order of open, the UI mutex last.
void ContextId::close() const {
    if (t_open_id == id_bits::kInvalid) context_error(ContextError::CloseWithNoneOpen);
    if (t_open_id != slot_id) context_error(ContextError::CloseWrongContext);
    t_open_record->mutex.unlock();
    t_open_id = id_bits::kInvalid;
    t_open_record = nullptr;
    ui_mutex().unlock();
}

// True means this call opened the context and the caller has to close it; false means it was open
// already and is left to whoever opened it. If a different context is open, open() raises
// OpenWithOtherOpen.
bool ContextId::open_if_not_already() const {
    if (t_open_id == slot_id) return false;
    open();
    return true;
}

ContextId get_current_context() {
    if (t_open_id == id_bits::kInvalid) context_error(ContextError::GetCurrentWithNoneOpen);
    return ContextId{t_open_id};
}

ContextId find_current_context() { return t_open_id == id_bits::kInvalid ? ContextId::null() : ContextId{t_open_id}; }

// Returns the id it closed, so that the caller can open the same context again later; null when
// there was nothing to close.
ContextId try_close_current_context() {
    if (t_open_id == id_bits::kInvalid) return ContextId::null();
    ContextId id{t_open_id};
    id.close();
    return id;
}

// Null for a document that create_context did not make, or once destroy_all_contexts has emptied
// the map.
ContextId get_context_from_document(const uiengine::ElementDocument* document) {
    std::lock_guard lock(contexts_mutex());
    auto it = document_map().find(document);
    return it == document_map().end() ? ContextId::null() : it->second;
}

// ---- Creation

ContextId create_context() {
    // The new document joins the engine's context at once, so the frame that lays out every document
    // must not run while its root element is being styled: the UI mutex is held throughout, before
    // the table's as everywhere.
    std::lock_guard ui_lock(ui_mutex());
    uiengine::ElementDocument* document = create_rml_document();
    if (!document) {
        platform::log::warn(platform::log::Channel::Ui, "A UI context was asked for before the UI started");
        return ContextId::null();
    }
    ContextId id;
    {
        std::lock_guard lock(contexts_mutex());
        std::optional<uint32_t> slot = context_table().emplace();
        if (!slot) {
            platform::log::warn(platform::log::Channel::Ui, "The table of UI contexts is full");
            return ContextId::null();
        }
        id = ContextId{*slot};
        ContextRecord& record = *context_table().get(*slot);
        record.document = document;
        record.root.emplace(kRootId, document);
        // Fills the first slot of the still empty table before any create_resource_id call can.
        // Teardown skips the entry with the value of kRootId when it collects the elements left
        // over.
        const uint32_t root_slot = *record.resources.emplace(std::make_unique<Element>(kRootId, document));
        (void)root_slot;
        document_map()[document] = id;
    }
    // The table's lock ended with the block above, because open takes the record's mutex and other
    // threads look in the table while holding theirs. open also locks the UI mutex a second time
    // on this thread, so that mutex has to allow it.
    id.open();
    // Relative URLs in the document resolve inside the assets folder.
    document->set_source_url(get_asset_path("").string());
    id.close();
    document->hide();
    return id;
}

// ---- Resources

ResourceId ContextId::create_resource_id(bool element) const {
    ContextRecord& record =
        require_open(slot_id, ContextError::CreateResourceWithNoneOpen, ContextError::CreateResourceWrongContext);
    // Reserves the slot with a null pointer, so that the object can be built knowing its id;
    // add_resource puts it in place afterwards. Until then element_of returns null for the id.
    std::optional<uint32_t> slot = record.resources.emplace(nullptr);
    if (!slot) context_error(ContextError::GetResourceFailed);
    return ResourceId{element ? *slot | id_bits::kElementFlag : *slot};
}

Style* ContextId::add_resource(ResourceId id, std::unique_ptr<Style> resource) const {
    ContextRecord& record =
        require_open(slot_id, ContextError::CreateResourceWithNoneOpen, ContextError::CreateResourceWrongContext);
    std::optional<std::unique_ptr<Style>>* cell = record.resources.cell(id.value & ~id_bits::kElementFlag);
    if (!cell) context_error(ContextError::GetResourceFailed);
    // Read before the move below, which leaves `resource` empty.
    Style* raw = resource.get();
    const bool element = raw->is_element();
    // emplace() destroys whatever the cell held before the new resource moves in.
    std::unique_ptr<Style> previous = std::exchange(cell->emplace(), std::move(resource));
    previous.reset();
    if (element) {
        auto* e = static_cast<Element*>(raw);
        const std::string_view type = e->get_type_name();
        // Builds the engine id from type name and number: type "div" with id value 12 becomes
        // "div-12". The dash and the ten digits a uint32_t can need fit in the 16 characters.
        // get_focused_element finds elements by this string, so it has to stay unique within the
        // context.
        char digits[16] = {'-'};
        const char* const digits_end = std::to_chars(digits + 1, digits + sizeof digits, id.value).ptr;
        std::string name;
        name.reserve(type.size() + static_cast<size_t>(digits_end - digits));
        name.append(type).append(digits, static_cast<size_t>(digits_end - digits));
        e->set_id(std::move(name));
        // Gives each new element a first Update event at the next process_updates.
        queue_update(id);
    }
    return raw;
}

void ContextId::register_wrapper_child(Element* child) const {
    ContextRecord& record =
        require_open(slot_id, ContextError::CreateResourceWithNoneOpen, ContextError::CreateResourceWrongContext);
    // Stored as an id, so that teardown can tell whether the child has gone already.
    record.wrapper_children.push_back(child->get_resource_id());
}

void ContextId::queue_update(ResourceId id) const {
    ContextRecord& record = require_open(slot_id, ContextError::UpdateWithNoneOpen, ContextError::UpdateWrongContext);
    if (id == kRootId) {
        if (record.root_queued) return;
        record.root_queued = true;
    } else {
        if (!record.resources.contains(id.value)) context_error(ContextError::UpdateWrongContext);
        const uint32_t slot = id_bits::slot_of(id.value);
        if (slot >= record.queued_by_slot.size()) record.queued_by_slot.resize(slot + 1, id_bits::kInvalid);
        // Compares the whole id and not only the slot. When a slot has been freed and reused, the
        // new resource has a different id and is queued even if the old one still stands in the
        // list.
        if (record.queued_by_slot[slot] == id.value) return;
        record.queued_by_slot[slot] = id.value;
    }
    record.pending_updates.push_back(id);
}

void ContextId::queue_set_text(Element* element, std::string text) const {
    ContextRecord& record = require_open(slot_id, ContextError::SetTextWithNoneOpen, ContextError::SetTextWrongContext);
    // Texts are not merged: two for one element are both applied, in order, and the last one
    // stays.
    record.pending_texts.push_back({std::move(text), element->get_resource_id()});
}

void ContextId::destroy_resource(ResourceId id) const {
    ContextRecord& record =
        require_open(slot_id, ContextError::DestroyResourceWithNoneOpen, ContextError::DestroyResourceWrongContext);
    std::unique_ptr<Style>* held = record.resources.get(id.value);
    if (!held) context_error(ContextError::DestroyMissingResource);
    // The slot is released before the object goes, so the children its destructor destroys find a
    // consistent table.
    if ((*held)->is_element()) {
        // A parent that still lists the element must not reach it once it is gone. The parent is
        // looked up by id, as it may itself be gone already.
        auto* element = static_cast<Element*>(held->get());
        if (Element* parent = element->get_parent()) {
            const ResourceId pid = element->get_parent_id();
            // The root is compared by address, as it is not in the resource table. For another
            // parent, element_of returns null when the id has gone, the comparison fails and the
            // dangling pointer is not used.
            const bool alive = pid == kRootId ? parent == &*record.root : element_of(record, pid) == parent;
            if (alive) parent->forget_child(element);
        }
    }
    std::unique_ptr<Style> doomed = std::move(*held);
    record.resources.erase(id.value);
    // Compared while `doomed` still owns the object, so that get_autofocus_element cannot return a
    // pointer to a destroyed element.
    if (record.autofocus_element && record.autofocus_element == doomed.get()) record.autofocus_element = nullptr;
    doomed.reset();
}

void ContextId::destroy_resource(Element* element) const {
    // The root is told while the element still exists. The overload that takes an id does not do
    // this step.
    get_root_element()->forget_element(element);
    destroy_resource(element->get_resource_id());
}

void ContextId::process_updates() const {
    if (t_open_id != slot_id) context_error(ContextError::Internal);
    ContextRecord& record = *t_open_record;
    // The list is moved to a local first, because handlers may call queue_update, and growing a
    // vector that is being looped over would invalidate the loop. The pending list takes over the
    // spare storage in exchange.
    std::vector<ResourceId> updates = std::exchange(record.pending_updates, std::move(record.spare_updates));
    record.pending_updates.clear();
    // Updates queued by the handlers below run in the next frame.
    record.root_queued = false;
    for (ResourceId id : updates) {
        if (id == kRootId) continue;
        uint32_t& queued = record.queued_by_slot[id_bits::slot_of(id.value)];
        // Clears the mark only if it is still this id's; a newer resource in the same slot has its
        // own entry. This happens before any event is sent, so a handler can queue its element
        // again for the next run.
        if (queued == id.value) queued = id_bits::kInvalid;
    }
    const Event update{EventType::Update, std::monostate{}};
    for (ResourceId id : updates) {
        if (id == kRootId) {
            record.root->dispatch_event(update);
        } else if (id.is_element()) {
            // An earlier handler in this loop may have destroyed the element, hence the lookup by
            // id for each event.
            if (Element* e = element_of(record, id)) e->dispatch_event(update);
        }
    }
    updates.clear();
    record.spare_updates = std::move(updates);
    // Taken after the Update events, so a text queued by a handler is applied in this same run.
    std::vector<PendingText> texts = std::exchange(record.pending_texts, std::move(record.spare_texts));
    record.pending_texts.clear();
    for (PendingText& t : texts) {
        if (Element* e = element_of(record, t.element)) e->get_base()->set_inner_rml(t.text);
    }
    // clear() drops the strings but keeps the vector's storage, which goes back to the spare list
    // for the next run.
    texts.clear();
    record.spare_texts = std::move(texts);
}

// ---- Lookups

Document* ContextId::get_root_element() const {
    // Like the other lookups that go through lookup(), this works without the context being open.
    ContextRecord* record = lookup(slot_id);
    if (!record) context_error(ContextError::DocumentOfInvalidContext);
    return &*record->root;
}

uiengine::ElementDocument* ContextId::get_document() const {
    ContextRecord* record = lookup(slot_id);
    if (!record) context_error(ContextError::DocumentOfInvalidContext);
    return record->document;
}

Element* ContextId::get_autofocus_element() const {
    ContextRecord* record = lookup(slot_id);
    if (!record) context_error(ContextError::GetAutofocusOfInvalidContext);
    return record->autofocus_element;
}

void ContextId::set_autofocus_element(Element* element) const {
    ContextRecord* record = lookup(slot_id);
    if (!record) context_error(ContextError::SetAutofocusOfInvalidContext);
    record->autofocus_element = element;
}

Element* ContextId::get_last_focused_element() const { return get_root_element()->get_last_focused(); }

// Asks the engine which element has the focus and searches the resources for the one with the same
// id string. The context has to be open. The result is null when nothing is focused or when the
// focused element is not one of this context's resources.
Element* ContextId::get_focused_element() const {
    ContextRecord& record =
        require_open(slot_id, ContextError::CreateResourceWithNoneOpen, ContextError::CreateResourceWrongContext);
    uiengine::Context* engine = record.document ? record.document->document_context() : nullptr;
    uiengine::Element* focus = engine ? engine->focus_element() : nullptr;
    if (!focus) return nullptr;
    Element* found = nullptr;
    record.resources.for_each([&](uint32_t, std::unique_ptr<Style>& held) {
        // for_each visits the whole table, so `found` makes the remaining visits do nothing.
        if (found || !held || !held->is_element()) return;
        auto* e = static_cast<Element*>(held.get());
        if (e->get_id() == focus->id()) found = e;
    });
    return found;
}

// An id that is not in the table gives false here and in takes_focus, where the getters above
// raise an error.
bool ContextId::captures_input() const {
    ContextRecord* record = lookup(slot_id);
    return record && record->captures_input;
}

bool ContextId::takes_focus() const {
    ContextRecord* record = lookup(slot_id);
    return record && record->takes_focus;
}

// ---- Teardown

void destroy_all_contexts() {
    hide_all_contexts();
    // The UI mutex keeps every other thread from opening a context meanwhile. The contexts mutex is only
    // held for the table itself, never while a context's own mutex is taken, which is the order every
    // other thread uses (context, then table lookups).
    std::lock_guard ui_lock(ui_mutex());
    // Collected first, so that the table's lock is free again before any record's mutex is taken.
    std::vector<std::pair<uint32_t, ContextRecord*>> records;
    {
        std::lock_guard lock(contexts_mutex());
        context_table().for_each([&](uint32_t id, ContextRecord& record) { records.emplace_back(id, &record); });
    }
    for (auto [id, record_ptr] : records) {
        ContextRecord& record = *record_ptr;
        // The calling thread must have no context open, or it would lock this mutex twice. Setting
        // the two thread-locals by hand does the rest of what open does, so that destroy_resource
        // and the destructors it runs pass require_open.
        std::lock_guard record_lock(record.mutex);
        t_open_record = &record;
        t_open_id = id;
        ContextId context{id};
        record.root->clear_children();
        // Clearing the root's children may already have destroyed some of these, so each id is
        // checked before its element is looked up.
        for (ResourceId child : record.wrapper_children)
            if (record.resources.contains(child.value)) context.destroy_resource(element_of(record, child));
        record.wrapper_children.clear();
        // Elements made without a parent have no owner that would destroy them; destroy them here, while
        // the context is still open for their own children.
        std::vector<ResourceId> rest;
        // The ids are gathered first because destroying an element erases from the table, which
        // must not happen during for_each.
        record.resources.for_each([&](uint32_t rid, std::unique_ptr<Style>& held) {
            if (rid != kRootId.value && held && held->is_element())
                rest.push_back(ResourceId{rid | id_bits::kElementFlag});
        });
        // Checked again for each id: destroying one element also destroys its children, which may
        // stand later in the list.
        for (ResourceId r : rest)
            if (record.resources.contains(r.value)) context.destroy_resource(r);
        t_open_id = id_bits::kInvalid;
        t_open_record = nullptr;
    }
    std::vector<uiengine::ElementDocument*> documents;
    {
        std::lock_guard lock(contexts_mutex());
        for (auto& [document, context] : document_map())
            documents.push_back(const_cast<uiengine::ElementDocument*>(document));
        // Destroys the records with the resources still in them. The document pointers were copied
        // out just before, as the map is emptied too, and the engine unloads the documents last,
        // when no record refers to them any more.
        context_table().clear();
        document_map().clear();
    }
    for (uiengine::ElementDocument* document : documents)
        if (uiengine::Context* engine = document->document_context()) engine->unload_document(document);
}

// ---- Base style sheet

const std::string& get_base_styles_text() {
    // Built once, at the first call, and kept for the life of the program; a font registered later
    // does not change it.
    static const std::string text = [] {
        const TypographyStyle& t = get_typography_style(Typography::Body);
        std::string s = "body {\n  width: 100%;\n  height: 100%;\n  color: Text;\n  font-size: ";
        // The casts cut off fractions. Body has 20, 0 and 20, so the text reads 20dp, 0dp and
        // 20dp; a spacing of 2.52 would come out as 2dp.
        s += std::to_string(static_cast<int>(t.font_size));
        s += "dp;\n  letter-spacing: ";
        s += std::to_string(static_cast<int>(t.letter_spacing));
        s += "dp;\n  line-height: ";
        s += std::to_string(static_cast<int>(t.line_height));
        s += "dp;\n  font-style: ";
        s += t.font_style != FontStyle::Normal ? "italic" : "normal";
        s += ";\n  font-weight: ";
        s += std::to_string(t.font_weight);
        s += ";\n  font-family: \"";
        s += get_primary_font_family();
        s += "\";\n}\n";
        s += "\n";
        s += "\n*, *:before, *:after {\n  box-sizing: border-box;\n}\n"
             "\ndiv, p, h1 { display: block; }\n"
             "\nem { font-style: italic; }\n"
             "strong { font-weight: bold; }\n"
             "select { text-align: left; }\n"
             "\np { text-align: left; }\n"
             "\ninput.text,\ninput.password,\nselect,\ntextarea {\n  height: auto;\n}\n"
             "\ninput.radio {\n  flex: 0;\n  width: 0dp;\n  nav-up: auto;\n  nav-right: auto;\n  nav-down: auto;\n"
             "  nav-left: auto;\n  tab-index: auto;\n  focus: auto;\n}\n"
             "\ninput.checkbox {\n  width: 20dp;\n  height: 20dp;\n  nav-up: auto;\n  nav-right: auto;\n"
             "  nav-down: auto;\n  nav-left: auto;\n  tab-index: auto;\n  focus: auto;\n}\n"
             "\nscrollbarvertical, scrollbarhorizontal {\n  margin: 0;\n  border: 0;\n}\n"
             "scrollbarvertical slidertrack, scrollbarhorizontal slidertrack {\n  background: PrimaryL;\n"
             "  opacity: 0.05;\n}\n"
             "scrollbarvertical sliderbar, scrollbarhorizontal sliderbar {\n  border-radius: 5dp;\n"
             "  background: PrimaryL;\n  opacity: 0.1;\n}\n"
             "scrollbarvertical sliderbar:hover:not(:active), scrollbarhorizontal sliderbar:hover:not(:active) {\n"
             "  opacity: 0.2;\n}\n"
             "scrollbarvertical sliderbar:active, scrollbarhorizontal sliderbar:active {\n  opacity: 0.3;\n}\n"
             "scrollbarvertical sliderarrowdec, scrollbarvertical sliderarrowinc, scrollbarhorizontal "
             "sliderarrowdec, scrollbarhorizontal sliderarrowinc {\n  width: 0;\n  height: 0;\n}\n"
             "\nscrollbarvertical {\n  width: 12dp;\n}\n"
             "scrollbarvertical slidertrack {\n  width: 12dp;\n}\n"
             "scrollbarvertical sliderbar {\n  width: 12dp;\n}\n"
             "\nscrollbarhorizontal {\n  height: 12dp;\n}\n"
             "scrollbarhorizontal slidertrack {\n  height: 12dp;\n}\n"
             "scrollbarhorizontal sliderbar {\n  height: 12dp;\n}\n";
        return s;
    }();
    return text;
}

namespace {
// Handed out as a shared pointer, so a document being set up keeps the sheet it fetched even if
// load_base_styles replaces it meanwhile.
std::shared_ptr<const uiengine::StyleSheet> g_base_sheet;
std::mutex g_base_sheet_mutex;
}  // namespace

std::shared_ptr<const uiengine::StyleSheet> get_base_style_sheet() {
    std::lock_guard lock(g_base_sheet_mutex);
    return g_base_sheet;
}

void load_base_styles(const std::filesystem::path& program_style_sheet) {
    std::lock_guard ui_lock(ui_mutex());
    UIState* state = ui_state();
    uiengine::StyleSpecification local_spec;
    // Before the UI has started there is no engine specification to parse with, so a local default
    // one is used.
    const uiengine::StyleSpecification& spec = state ? state->core->style_specification() : local_spec;
    std::shared_ptr<uiengine::StyleSheet> base =
        uiengine::StyleSheet::parse(get_base_styles_text(), "kilnui base styles", spec);
    std::ifstream file(program_style_sheet, std::ios::binary);
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        std::vector<std::string> errors;
        auto program = uiengine::StyleSheet::parse(text.str(), program_style_sheet.string(), spec, &errors);
        // Parse errors are logged one by one, and whatever was parsed is still merged.
        for (const std::string& e : errors) platform::log::warn(platform::log::Channel::Ui, "{}", e);
        base->merge(*program);
    } else {
        platform::log::warn(platform::log::Channel::Ui,
                            "The program style sheet {} could not be read; the UI uses the base styles alone",
                            program_style_sheet.string());
    }
    {
        // Published only after the merge, so that get_base_style_sheet does not hand out a
        // half-built sheet; the lock covers just the pointer.
        std::lock_guard lock(g_base_sheet_mutex);
        g_base_sheet = base;
    }
    // Without a running UI the sheet is stored but no hook is set.
    if (state) {
        state->core->set_document_created_hook([](uiengine::ElementDocument* document) {
            // Fetched anew for each document, so a reload reaches documents created after it;
            // those that exist keep the sheet they were given.
            std::shared_ptr<const uiengine::StyleSheet> sheet = get_base_style_sheet();
            if (!sheet) return;
            const auto& own = document->style_sheet();
            if (own) {
                document->set_style_sheet(uiengine::StyleSheet::combine(own.get(), sheet.get()));
            } else {
                // combine takes two sheets, so an empty one fills the place of the document's own.
                uiengine::StyleSheet empty;
                document->set_style_sheet(uiengine::StyleSheet::combine(sheet.get(), &empty));
            }
        });
    }
}

}  // namespace kilnui
