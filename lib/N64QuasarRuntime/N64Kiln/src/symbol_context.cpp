#include "N64Kiln/symbol_context.hpp"

namespace N64Kiln {

bool SymbolContext::add_dependency(const std::string& mod_id) {
    if (dependencies_by_name.contains(mod_id)) return false;
    dependencies_by_name.emplace(mod_id, dependencies.size());
    dependencies.push_back(mod_id);
    imports_by_name.emplace_back();
    dependency_events_by_name.emplace_back();
    return true;
}

void SymbolContext::add_import(const std::string& name, size_t dependency_index) {
    imports_by_name[dependency_index][name] = imports.size();
    imports.push_back(ImportSymbol{name, import_section_index, 0, true, dependency_index});
}

bool SymbolContext::add_dependency_event(const std::string& name, size_t dependency_index, size_t& index) {
    if (dependency_index >= dependencies.size()) return false;
    auto& by_name = dependency_events_by_name[dependency_index];
    if (auto found = by_name.find(name); found != by_name.end()) {
        index = found->second;
        return true;
    }
    index = dependency_events.size();
    dependency_events.push_back(DependencyEvent{dependency_index, name});
    by_name.emplace(name, index);
    return true;
}

bool SymbolContext::add_callback(size_t dependency_event_index, size_t function_index) {
    callbacks.push_back(Callback{function_index, dependency_event_index});
    return true;
}

void SymbolContext::add_event(const std::string& name) {
    symbols_by_name[name] = {event_section_index, events.size()};
    events.push_back(EventSymbol{name, event_section_index, 0, true});
}

}  // namespace N64Kiln
