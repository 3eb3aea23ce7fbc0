/*
 * Assembles compute shaders as DXBC tokens and feeds them to the shader import inside a written
 * DLL. A shader's name gives its resource counts, the counts give the declarations, and a resource
 * id becomes the value the shader stores. The DLL gets one shader per resource id, and the map is
 * that DLL after translation. The two generate names get a blending shader instead, whose
 * declarations have to agree with the counts given for those names.
 */
#include "lsfg_testing/pass_shaders.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "dxbc/testing/assembler.hpp"
#include "lsfg_testing/pe_writer.hpp"

namespace lsfg_testing {

std::vector<uint8_t> interface_shader(const ShaderInterface& shape, uint32_t id) {
    using namespace dxbc_testing;
    using T = DxbcOperandType;
    using O = DxbcOpcode;
    // The token format keeps the resource dimension from bit 11 up, and 3 is a 2D texture. The
    // 0x5555 in the declarations is one nibble per component, each 5 for float.
    constexpr uint32_t kTexture2D = 3u << 11;
    const float value = static_cast<float>(id) / 1000.0f;
    // An immediate operand holds raw bits, so the float is copied bit for bit; a numeric
    // conversion would turn 0.255 (id 255) into 0.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Program p;
    // Register numbers start from 0 again for each kind of resource, and a count of 0 declares
    // nothing of that kind.
    for (uint32_t i = 0; i < shape.buffers; ++i)
        p.add(op(O::DclConstantBuffer, {reg(T::ConstantBuffer, {imm_index(i), imm_index(3)})}));
    for (uint32_t i = 0; i < shape.samplers; ++i) p.add(op(O::DclSampler, {reg(T::Sampler, {imm_index(i)})}));
    for (uint32_t i = 0; i < shape.textures; ++i)
        p.add(op(O::DclResource, {reg(T::Resource, {imm_index(i)})}, {0x5555}, kTexture2D));
    for (uint32_t i = 0; i < shape.storageImages; ++i)
        p.add(op(O::DclUavTyped, {reg(T::UnorderedAccessView, {imm_index(i)})}, {0x5555}, kTexture2D));
    p.add(op(O::DclInput, {reg(T::InputThreadId).mask(0x3)}));
    p.add(op(O::DclThreadGroup, {}, {8, 8, 1}));
    // The thread id's x and y are the pixel to write, so a dispatch fills 8 x 8 pixels per group.
    // A shape without storage images leaves only the return.
    for (uint32_t i = 0; i < shape.storageImages; ++i)
        p.add(op(O::StoreUavTyped, {reg(T::UnorderedAccessView, {imm_index(i)}).mask(0xF),
                                    reg(T::InputThreadId).swizzle(0, 1, 1, 1), imm32x4(bits, bits, bits, bits)}));
    p.add(op(O::Ret, {}));
    return Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, p.tokens())).build();
}

// Declares one constant buffer, two samplers, five textures and one storage image, the same counts
// pass_interface returns for "generate"; change both together. Only t0, t1 and the buffer are
// read.
std::vector<uint8_t> generate_shader() {
    using namespace dxbc_testing;
    using T = DxbcOperandType;
    using O = DxbcOpcode;
    constexpr uint32_t kTexture2D = 3u << 11;
    const auto temp = [](uint32_t index) { return reg(T::Temp, {imm_index(index)}); };
    Program p;
    p.add(op(O::DclConstantBuffer, {reg(T::ConstantBuffer, {imm_index(0), imm_index(3)})}));
    for (uint32_t i = 0; i < 2; ++i) p.add(op(O::DclSampler, {reg(T::Sampler, {imm_index(i)})}));
    for (uint32_t i = 0; i < 5; ++i)
        p.add(op(O::DclResource, {reg(T::Resource, {imm_index(i)})}, {0x5555}, kTexture2D));
    p.add(op(O::DclUavTyped, {reg(T::UnorderedAccessView, {imm_index(0)})}, {0x5555}, kTexture2D));
    p.add(op(O::DclInput, {reg(T::InputThreadId).mask(0x3)}));
    p.add(op(O::DclTemps, {}, {2}));
    p.add(op(O::DclThreadGroup, {}, {16, 16, 1}));
    // r0 = (x, y, 0, 0); r1 = previous frame (t0); r0 = current frame (t1); r0 = r1 + (r0 - r1) * time.
    p.add(op(O::Mov, {temp(0).mask(0x3), reg(T::InputThreadId).swizzle(0, 1, 0, 0)}));
    // Ld takes the mip level from the address's w, so the upper half of r0 must be zero before the
    // loads to read level 0.
    p.add(op(O::Mov, {temp(0).mask(0xC), imm32x4(0, 0, 0, 0)}));
    p.add(op(O::Ld,
             {temp(1).mask(0xF), temp(0).swizzle(0, 1, 2, 3), reg(T::Resource, {imm_index(0)}).swizzle(0, 1, 2, 3)}));
    // This load overwrites the coordinates in r0 with a colour, so it has to be the second one,
    // and the store below takes its address from the thread id again.
    p.add(op(O::Ld,
             {temp(0).mask(0xF), temp(0).swizzle(0, 1, 2, 3), reg(T::Resource, {imm_index(1)}).swizzle(0, 1, 2, 3)}));
    // Modifier 1 negates the operand, which makes the add a subtraction: current minus previous.
    p.add(op(O::Add, {temp(0).mask(0xF), temp(0).swizzle(0, 1, 2, 3), temp(1).swizzle(0, 1, 2, 3).modifier(1)}));
    // Register 1, component w of the buffer is byte 16 + 12 = 28. With previous 0.2, current 0.6
    // and t 0.25, the result is 0.4 * 0.25 + 0.2 = 0.3.
    p.add(op(O::Mad,
             {temp(0).mask(0xF), temp(0).swizzle(0, 1, 2, 3),
              reg(T::ConstantBuffer, {imm_index(0), imm_index(1)}).swizzle(3, 3, 3, 3), temp(1).swizzle(0, 1, 2, 3)}));
    p.add(op(O::StoreUavTyped, {reg(T::UnorderedAccessView, {imm_index(0)}).mask(0xF),
                                reg(T::InputThreadId).swizzle(0, 1, 1, 1), temp(0).swizzle(0, 1, 2, 3)}));
    p.add(op(O::Ret, {}));
    return Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, p.tokens())).build();
}

std::vector<uint8_t> interface_module(const ShaderInterface& shape, uint32_t id) {
    // The import reads whole DLLs only: every resource id holds the one shader.
    const std::vector<uint8_t> shader = interface_shader(shape, id);
    std::vector<PeResource> resources;
    for (const uint32_t resource : shader_resource_ids()) resources.push_back({resource, {shader}});
    lsfg::ShaderMap map;
    std::string error;
    // A failed import gives an empty module and drops the error text, so callers should check for
    // empty.
    if (!translate_lossless_shaders(write_dll(resources), map, error)) return {};
    // The resources all held the same blob, so the first entry serves whatever its name is.
    return map.begin()->second;
}

// Takes the name apart into an optional "p_" prefix, a pass and a step: "p_alpha[2]" gives c = 1
// and step 2, hence {0, 1, 1, 2}, while "alpha[2]" gives {0, 1, 2, 4}.
ShaderInterface pass_interface(const std::string& name) {
    const bool performance = name.rfind("p_", 0) == 0;
    const std::string base = performance ? name.substr(2) : name;
    const uint32_t c = performance ? 1 : 2;
    const uint32_t perSlot = 2 * c;
    const uint32_t nB = performance ? 2 : 4;
    if (base == "mipmaps") return {1, 1, 1, 7};
    if (base == "generate") return {1, 2, 5, 1};
    const size_t open = base.find('[');
    const std::string pass = base.substr(0, open);
    // stoi stops at the closing bracket. A name with no bracket must have returned above, since
    // find then yields npos and stoi would be handed the pass name and throw.
    const int step = std::stoi(base.substr(open + 1));
    if (pass == "alpha") {
        // Indexed without a check, so an alpha step must be 0 to 3.
        const ShaderInterface steps[4] = {{0, 1, 1, c}, {0, 1, c, c}, {0, 1, c, 2 * c}, {0, 1, 2 * c, 2 * c}};
        return steps[step];
    }
    if (pass == "beta")
        return step == 0   ? ShaderInterface{0, 1, 3 * perSlot, 2}
               : step == 4 ? ShaderInterface{1, 1, 2, 6}
                           : ShaderInterface{0, 1, 2, 2};
    // Passes other than alpha and beta share these rows. Step 0 has 2 * 4 + 1 = 9 textures, or 5
    // with the prefix; step 4 has 6, or 4.
    const ShaderInterface shared[5] = {
        {1, 2, 2 * perSlot + 1, 3}, {0, 1, 3, nB}, {0, 1, nB, nB}, {0, 1, nB, nB}, {1, 2, nB + 2, 1}};
    if (step < 5) return shared[step];
    if (step == 5) return {1, 2, 2 * perSlot + 2, c};
    if (step == 9) return {1, 2, c + 1, 1};
    return {0, 1, c, c};
}

std::vector<uint8_t> pass_stand_in_dll() {
    std::vector<PeResource> resources;
    std::set<uint32_t> done;
    // Several names can point at one resource id. The first row with an id decides its shader and
    // later ones are skipped, which works only while such names have equal interfaces.
    for (const lsfg::ShaderTableRow& row : lsfg::shader_table())
        if (done.insert(row.resourceId).second)
            resources.push_back({row.resourceId,
                                 {std::string(row.name) == "generate" || std::string(row.name) == "p_generate"
                                      ? generate_shader()
                                      : interface_shader(pass_interface(row.name), row.resourceId)}});
    // write_dll keeps the order it is given, and a PE resource directory lists integer ids in
    // ascending order, which the table's rows need not follow.
    std::sort(resources.begin(), resources.end(), [](const PeResource& a, const PeResource& b) { return a.id < b.id; });
    return write_dll(resources);
}

const lsfg::ShaderMap& pass_stand_in_map() {
    // A local static is initialised once even when threads race for it, and the returned reference
    // stays valid until the process exits.
    static const lsfg::ShaderMap map = [] {
        lsfg::ShaderMap shaders;
        std::string error;
        translate_lossless_shaders(pass_stand_in_dll(), shaders, error);
        return shaders;
    }();
    return map;
}

}  // namespace lsfg_testing
