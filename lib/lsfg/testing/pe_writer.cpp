#include "lsfg_testing/pe_writer.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "dxbc/testing/assembler.hpp"
#include "lsfg/shader_import.hpp"

namespace lsfg_testing {

namespace {

// Copies in the host's byte order, so the little-endian PE fields come out right on a
// little-endian host. The bytes must already exist, as nothing here grows the buffer or checks the
// offset.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The section's address once mapped and its place in the file differ: a blob at section offset
// 0x80 has RVA 0x1080 and file offset 0x280.
constexpr uint32_t kSectionRva = 0x1000;
constexpr size_t kSectionFile = 0x200;

}  // namespace

// Resources and languages are written in the order given, without sorting or checks, so a caller
// that wants a well-formed directory passes ascending, distinct ids.
std::vector<uint8_t> write_dll(const std::vector<PeResource>& resources, PeLayout* layout) {
    // The resource section: root, the RT_RCDATA directory, one language directory per id, the data
    // entries, then the blobs.
    std::vector<uint8_t> rsrc;
    // Returns an offset, since a later call may reallocate the buffer and leave a pointer
    // dangling. The new bytes are zero, so directory fields not set below, such as the count of
    // named entries, read as 0.
    const auto grow = [&](size_t n) {
        const size_t at = rsrc.size();
        rsrc.resize(at + n);
        return at;
    };
    // A directory is a 16-byte header, with the count of integer-id entries at byte 14, followed
    // by 8 bytes per entry: the id, then an offset.
    const size_t root = grow(16 + 8);
    put16(rsrc, root + 14, 1);
    // Type 10 is RT_RCDATA.
    put32(rsrc, root + 16, 10);
    const size_t types = grow(16 + 8 * resources.size());
    // The high bit marks the offset as a subdirectory. The types directory follows the 24-byte
    // root, so this writes 0x80000018.
    put32(rsrc, root + 20, 0x80000000u | static_cast<uint32_t>(types));
    put16(rsrc, types + 14, static_cast<uint16_t>(resources.size()));
    // Filled by resource and then language; the blob loop below runs in the same order, so one
    // running index pairs each blob with its entry.
    std::vector<size_t> dataEntries;
    for (size_t i = 0; i < resources.size(); ++i) {
        const PeResource& r = resources[i];
        const size_t langs = grow(16 + 8 * r.languages.size());
        put32(rsrc, types + 16 + 8 * i, r.id);
        put32(rsrc, types + 20 + 8 * i, 0x80000000u | static_cast<uint32_t>(langs));
        put16(rsrc, langs + 14, static_cast<uint16_t>(r.languages.size()));
        for (size_t l = 0; l < r.languages.size(); ++l) {
            const size_t entry = grow(16);
            // Languages get consecutive ids from 1033 (US English), which keeps the entries of one
            // resource distinct and ascending.
            put32(rsrc, langs + 16 + 8 * l, 1033 + static_cast<uint32_t>(l));
            // The high bit stays clear here, which makes this a leaf pointing at a data entry.
            put32(rsrc, langs + 20 + 8 * l, static_cast<uint32_t>(entry));
            dataEntries.push_back(entry);
        }
    }
    size_t next = 0;
    for (const PeResource& r : resources) {
        for (const std::vector<uint8_t>& blob : r.languages) {
            while (rsrc.size() % 8) rsrc.push_back(0);
            const size_t at = grow(blob.size());
            std::copy(blob.begin(), blob.end(), rsrc.begin() + static_cast<std::ptrdiff_t>(at));
            // Unlike the directory offsets, a data entry's address is an RVA, so the section's
            // base is added.
            put32(rsrc, dataEntries[next], kSectionRva + static_cast<uint32_t>(at));
            put32(rsrc, dataEntries[next] + 4, static_cast<uint32_t>(blob.size()));
            ++next;
        }
    }
    while (rsrc.size() % 0x200) rsrc.push_back(0);

    // The headers end at 64 + 24 + 240 + 40 = 368 bytes, which fits the 512 reserved here; a
    // second section header would still fit, a much longer table would not.
    std::vector<uint8_t> file(kSectionFile, 0);
    file[0] = 'M';
    file[1] = 'Z';
    const size_t pe = 64;
    // Byte 60 of the DOS header says where the PE signature is, here straight after that 64-byte
    // header.
    put32(file, 60, pe);
    put32(file, pe, 0x00004550);
    put16(file, pe + 4, 0x8664);
    put16(file, pe + 6, 1);              // NumberOfSections
    put16(file, pe + 20, 112 + 16 * 8);  // SizeOfOptionalHeader
    put16(file, pe + 22, 0x2022);        // executable image, large-address aware, DLL
    const size_t optional = pe + 24;
    // 0x20B marks PE32+, whose data directories start 112 bytes into the optional header.
    put16(file, optional, 0x20B);
    put32(file, optional + 108, 16);  // NumberOfRvaAndSizes
    const size_t directories = optional + 112;
    // Directory entries are 8 bytes each, so the resource entry, number 2, is at byte 16.
    put32(file, directories + 16, kSectionRva);
    put32(file, directories + 20, static_cast<uint32_t>(rsrc.size()));
    const size_t section = optional + 112 + 16 * 8;
    std::memcpy(file.data() + section, ".rsrc", 5);
    // The virtual and raw sizes are equal because the section was already padded to a multiple of
    // 0x200.
    put32(file, section + 8, static_cast<uint32_t>(rsrc.size()));
    put32(file, section + 12, kSectionRva);
    put32(file, section + 16, static_cast<uint32_t>(rsrc.size()));
    put32(file, section + 20, kSectionFile);
    const size_t base = file.size();
    file.resize(base + rsrc.size());
    std::memcpy(file.data() + base, rsrc.data(), rsrc.size());
    if (layout != nullptr) *layout = {pe, directories + 16, section, kSectionFile};
    return file;
}

std::vector<uint8_t> looping_resource_dll(uint16_t entries) {
    // One resource whose blob only makes the section large enough for the root to be rewritten in place.
    PeLayout layout;
    // The blob alone is as big as the new root, so the rewrite stays inside the section: 1600
    // entries need 16 + 12800 bytes. It runs over the old directories, which nothing refers to
    // afterwards.
    std::vector<uint8_t> file = write_dll({{1, {std::vector<uint8_t>(16 + 8 * size_t{entries})}}}, &layout);
    const size_t root = layout.resourceData;
    put16(file, root + 12, 0);
    put16(file, root + 14, entries);
    for (size_t i = 0; i < entries; ++i) {
        put32(file, root + 16 + 8 * i, 10);
        // Subdirectory bit with offset 0: the entry leads back to the root.
        put32(file, root + 20 + 8 * i, 0x80000000u);
    }
    return file;
}

// Gives the same program as interface_shader with one resource of each kind. The id changes the
// stored value, so shaders of different resources can be told apart.
std::vector<uint8_t> stand_in_shader(uint32_t id) {
    using namespace dxbc_testing;
    using T = DxbcOperandType;
    using O = DxbcOpcode;
    constexpr uint32_t kTexture2D = 3u << 11;
    float value = static_cast<float>(id) / 1000.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Program p;
    p.add(op(O::DclConstantBuffer, {reg(T::ConstantBuffer, {imm_index(0), imm_index(3)})}));
    p.add(op(O::DclSampler, {reg(T::Sampler, {imm_index(0)})}));
    p.add(op(O::DclResource, {reg(T::Resource, {imm_index(0)})}, {0x5555}, kTexture2D));
    p.add(op(O::DclUavTyped, {reg(T::UnorderedAccessView, {imm_index(0)})}, {0x5555}, kTexture2D));
    p.add(op(O::DclInput, {reg(T::InputThreadId).mask(0x3)}));
    p.add(op(O::DclThreadGroup, {}, {8, 8, 1}));
    p.add(op(O::StoreUavTyped, {reg(T::UnorderedAccessView, {imm_index(0)}).mask(0xF),
                                reg(T::InputThreadId).swizzle(0, 1, 1, 1), imm32x4(bits, bits, bits, bits)}));
    p.add(op(O::Ret, {}));
    return Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, p.tokens())).build();
}

// The set drops ids shared by several names and yields the rest in ascending order, the order
// write_dll needs from its caller.
std::vector<uint32_t> shader_resource_ids() {
    std::set<uint32_t> ids;
    for (const lsfg::ShaderTableRow& row : lsfg::shader_table()) ids.insert(row.resourceId);
    return {ids.begin(), ids.end()};
}

std::vector<uint8_t> stand_in_dll() {
    std::vector<PeResource> resources;
    for (const uint32_t id : shader_resource_ids()) resources.push_back({id, {stand_in_shader(id)}});
    return write_dll(resources);
}

}  // namespace lsfg_testing
