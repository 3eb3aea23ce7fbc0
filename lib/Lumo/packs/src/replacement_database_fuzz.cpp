// Feeds arbitrary "lumo.json" documents to the database reader, writes them back, and resolves their
// entries against a small pack listing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "Lumo/replacement_database.hpp"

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
    std::vector<std::string> files_{"a.dds", "0123456789abcdef.png", "x#ab_c.png", "dir\\b.dds", "c.txt"};
    std::shared_ptr<Iterator> end_ = std::make_shared<Iterator>(&files_, files_.size());
};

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
    return 0;
}
