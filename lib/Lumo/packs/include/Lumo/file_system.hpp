// The file systems a texture pack is read through: a folder tree, or a zip (".lmz") optionally
// rooted at a folder inside it. Paths are UTF-8 and relative to the pack's root.
//
// The pack loader creates one per source and owns it for as long as the source is loaded. After
// construction load, getSize and exists may run on any number of threads at once (the upload thread
// and the stream workers); begin, the iterators and makeCanonical belong to the loader's thread.
// A file system must outlive every call made on it.
//
// Packs are outside input. The zip file system checks every entry's data range against the file,
// refuses entries larger than kMaxPackEntrySize, verifies every entry's CRC-32 and never reads less
// than an entry's recorded size and calls it success. The folder walk and folder exists raise the
// standard library's filesystem errors; nothing else throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Lumo {

// No texture image comes near this; a larger entry reads as missing.
constexpr uint64_t kMaxPackEntrySize = uint64_t{1} << 30;

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    // Valid until the iterator moves or dies.
    virtual const std::string& path() = 0;
    virtual void next() = 0;
    // An exhausted iterator equals the end iterator.
    virtual bool equals(const FileSystemIteratorImplementation& other) const = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::shared_ptr<FileSystemIteratorImplementation> begin() const = 0;
    // The same object on every call.
    virtual std::shared_ptr<FileSystemIteratorImplementation> end() const = 0;
    // Reads the file into `data`. A folder reads `size` bytes and fails when the file holds fewer; a
    // zip writes the entry's whole size and fails when `size` is smaller. False for a missing file.
    virtual bool load(const std::string& path, void* data, size_t size) const = 0;
    // 0 when the size is unknown.
    virtual size_t getSize(const std::string& path) const = 0;
    virtual bool exists(const std::string& path) const = 0;
    // The path in the form the walk lists it; empty when it cannot be formed.
    virtual std::string makeCanonical(const std::string& path) const = 0;
};

class FileSystemDirectory final : public FileSystem {
public:
    explicit FileSystemDirectory(const std::filesystem::path& basePath);
    ~FileSystemDirectory() override;
    FileSystemDirectory(const FileSystemDirectory&) = delete;
    FileSystemDirectory& operator=(const FileSystemDirectory&) = delete;

    std::shared_ptr<FileSystemIteratorImplementation> begin() const override;
    std::shared_ptr<FileSystemIteratorImplementation> end() const override;
    bool load(const std::string& path, void* data, size_t size) const override;
    size_t getSize(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    std::string makeCanonical(const std::string& path) const override;

private:
    std::filesystem::path basePath;
    std::shared_ptr<FileSystemIteratorImplementation> endIterator;
    int folder = -1;  // the open folder that paths are looked up from
};

class FileSystemZip final : public FileSystem {
public:
    // Null when the zip cannot be mapped or its central directory read completely. `basePath`, when
    // not empty, is the folder inside the zip that serves as the root.
    static std::unique_ptr<FileSystemZip> open(const std::filesystem::path& zipPath, const std::string& basePath);
    ~FileSystemZip() override;

    std::shared_ptr<FileSystemIteratorImplementation> begin() const override;
    std::shared_ptr<FileSystemIteratorImplementation> end() const override;
    bool load(const std::string& path, void* data, size_t size) const override;
    size_t getSize(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    // Keys are canonical already: any path comes back unchanged.
    std::string makeCanonical(const std::string& path) const override;

    struct Implementation;

private:
    explicit FileSystemZip(std::unique_ptr<Implementation> implementation);
    std::unique_ptr<Implementation> impl;
};

}  // namespace Lumo
