// Events and event listeners.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace uiengine {

class Element;

// A parameter value of an event: nothing, a bool, an int, a float or a string.
class Variant {
public:
    Variant() = default;
    Variant(bool v) : value_(v) {}
    Variant(int v) : value_(v) {}
    Variant(float v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}

    bool empty() const { return std::holds_alternative<std::monostate>(value_); }
    // Converts between the number kinds and bool; strings only convert to strings.
    template <typename T>
    bool get_into(T& out) const;
    template <typename T>
    T get(T fallback = T{}) const {
        T out;
        return get_into(out) ? out : fallback;
    }

private:
    std::variant<std::monostate, bool, int, float, std::string> value_;
};

template <typename T>
bool Variant::get_into(T& out) const {
    if constexpr (std::is_same_v<T, std::string>) {
        if (const std::string* s = std::get_if<std::string>(&value_)) {
            out = *s;
            return true;
        }
        return false;
    } else {
        if (const bool* b = std::get_if<bool>(&value_))
            out = static_cast<T>(*b);
        else if (const int* i = std::get_if<int>(&value_))
            out = static_cast<T>(*i);
        else if (const float* f = std::get_if<float>(&value_))
            out = static_cast<T>(*f);
        else
            return false;
        return true;
    }
}

using Dictionary = std::map<std::string, Variant, std::less<>>;

enum class EventPhase { None = 0, Capture = 1, Target = 2, Bubble = 4 };

class Event {
public:
    Event(std::string type, Element* target, Dictionary parameters, bool interruptible)
        : type_(std::move(type)), target_(target), parameters_(std::move(parameters)), interruptible_(interruptible) {}

    const std::string& type() const { return type_; }
    EventPhase phase() const { return phase_; }
    Element* target_element() const { return target_; }
    Element* current_element() const { return current_; }

    const Dictionary& parameters() const { return parameters_; }
    template <typename T>
    T get_parameter(std::string_view name, T fallback) const {
        auto it = parameters_.find(name);
        if (it == parameters_.end()) return fallback;
        return it->second.get<T>(fallback);
    }
    bool has_parameter(std::string_view name) const { return parameters_.find(name) != parameters_.end(); }

    // Stops the event after the listeners of the current element (when it can be interrupted).
    void stop_propagation() {
        if (interruptible_) propagating_ = false;
    }
    // Stops the event at once, skipping the remaining listeners of the current element too.
    void stop_immediate_propagation() {
        if (interruptible_) {
            propagating_ = false;
            immediate_propagating_ = false;
        }
    }
    bool is_propagating() const { return propagating_; }
    bool is_immediate_propagating() const { return immediate_propagating_; }
    bool is_interruptible() const { return interruptible_; }

private:
    friend class Element;
    std::string type_;
    Element* target_;
    Element* current_ = nullptr;
    Dictionary parameters_;
    EventPhase phase_ = EventPhase::None;
    bool interruptible_;
    bool propagating_ = true;
    bool immediate_propagating_ = true;
};

// Receives events from the elements it is attached to. A listener may outlive or predecease its
// elements: destroying it detaches it from every element it is still attached to.
class EventListener {
public:
    EventListener() = default;
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;
    virtual ~EventListener();

    virtual void process_event(Event& event) = 0;
    virtual void on_attach(Element* /*element*/) {}
    virtual void on_detach(Element* /*element*/) {}

private:
    friend class Element;
    std::vector<Element*> attached_;
};

}  // namespace uiengine
