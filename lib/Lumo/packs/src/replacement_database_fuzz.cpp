// Feeds arbitrary "lumo.json" documents to the database reader, writes them back, and resolves their
// entries against a small pack listing. The listing holds files that only a path leaving the pack
// (a drive, a server, "..") would name, and every filter is matched against a plain reference
// matcher, so wrong answers stop the run as crashes do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "Lumo/replacement_database.hpp"
#include "platform/paths.hpp"

namespace {

// A pack of a few files, listed in a fixed order.
class ListedPack final : public Lumo::FileSystem {
    class Iterator final : public Lumo::FileSystemIteratorImplementation {
    public:
        Iterator(const std::vector<std::string>* files, size_t position) : files_(files), position_(position) {}
        const std::string& path() override { return (*files_)[position_]; }
        void next() override { ++position_; }
        bool equals(const FileSystemIteratorImplementation& other) const override {
            return position_ == static_cast<const Iterator&>(other).position_;
        }

    private:
        const std::vector<std::string>* files_;
        size_t position_;
    };

public:
    std::shared_ptr<Lumo::FileSystemIteratorImplementation> begin() const override {
        return std::make_shared<Iterator>(&files_, 0);
    }
    std::shared_ptr<Lumo::FileSystemIteratorImplementation> end() const override { return end_; }
    bool load(const std::string&, void*, size_t) const override { return false; }
    size_t getSize(const std::string&) const override { return 0; }
    bool exists(const std::string& path) const override {
        for (const auto& file : files_) {
            if (file == path) return true;
        }
        return false;
    }
    std::string makeCanonical(const std::string& path) const override { return path; }

private:
    std::vector<std::string> files_{
        "a.dds",   "0123456789abcdef.png", "x#ab_c.png", "dir\\b.dds", "c.txt",   "C:/d.dds",
        "C:d.dds", "\\\\s\\d.dds",         "../d.dds",   "//s/d.dds",  "*ab.dds", "a**bc.png"};
    std::shared_ptr<Iterator> end_ = std::make_shared<Iterator>(&files_, files_.size());
};

// "*" any run of bytes, "?" any one byte, by the table of which prefixes match which.
bool reference_match(const std::string& wildcard, const std::string& path) {
    std::vector<char> row(path.size() + 1, 0);
    row[0] = 1;
    for (const char w : wildcard) {
        std::vector<char> next(path.size() + 1, 0);
        for (size_t i = 0; i <= path.size(); ++i) {
            if (w == '*') {
                next[i] = static_cast<char>(row[i] || (i > 0 && next[i - 1]));
            } else if (i > 0) {
                next[i] = static_cast<char>(row[i - 1] && (w == '?' || w == path[i - 1]));
            }
        }
        row.swap(next);
    }
    return row[path.size()] != 0;
}

void check_filter(const std::string& wildcard, const std::vector<std::string>& paths) {
    if (wildcard.size() > 64) return;  // the reference is quadratic
    for (const std::string& path : paths) {
        if (path.size() <= 256 && Lumo::wildcardMatch(wildcard, path) != reference_match(wildcard, path)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false, false);
    if (document.is_discarded()) return 0;
    Lumo::ReplacementDatabase database;
    try {
        from_json(document, database);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    nlohmann::json written;
    to_json(written, database);
    (void)written.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    static const ListedPack pack;
    std::unordered_map<uint64_t, Lumo::ReplacementResolvedPath> table;
    std::unordered_set<std::string> streamed;
    database.resolvePaths(&pack, 0, table, &streamed);
    database.resolveOperations(table);
    database.resolveShifts(table);

    // An entry that names a file by a path leaving the pack resolves to nothing, unless another entry
    // of its hash found an image by the naming convention.
    std::unordered_set<uint64_t> automatic;
    for (const auto& texture : database.textures) {
        if (texture.path.empty()) automatic.insert(texture.hashes.lumoHash());
    }
    std::vector<std::string> paths{"a.dds", "*ab.dds", "a**bc.png", "dir\\b.dds"};
    for (const auto& texture : database.textures) {
        if (texture.path.empty()) continue;
        paths.push_back(texture.path);
        std::string base = Lumo::ReplacementDatabase::removeKnownExtension(texture.path);
        for (char& c : base) {
            if (c == '\\') c = '/';
        }
        const auto found = table.find(texture.hashes.lumoHash());
        if (!platform::is_contained_relative_path(base) && found != table.end() &&
            !automatic.contains(texture.hashes.lumoHash()) &&
            Lumo::ReplacementDatabase::removeKnownExtension(found->second.relativePath) == base) {
            std::abort();
        }
    }
    for (const auto& filter : database.operationFilters) check_filter(filter.wildcard, paths);
    for (const auto& filter : database.shiftFilters) check_filter(filter.wildcard, paths);
    return 0;
}
