// The compiler's declarations: bindings and built-ins, constant buffers, samplers, typed, raw and structured
// resources, UAV counters, shared memory, indexable temporaries and the immediate constant buffer.
#include <bit>

#include "compiler_state.hpp"

namespace {

// Shared memory a thread group may hold; larger declarations are refused rather than handed to a device.
constexpr uint64_t kMaxSharedMemoryBytes = 32768;

// Each stage owns 160 consecutive bindings: 16 constant buffers, 16 samplers from +16 and 128
// resources from +32. Texture 3 of stage value 1 lands at 160 + 32 + 3 = 195. Everything shares
// one descriptor set, so the register limits checked in the declare methods are what keeps the
// ranges apart.
uint32_t binding_base(DxbcProgramType type) { return 160 * static_cast<uint32_t>(type); }
// UAVs sit above the stage blocks, which end at 959 for stage values 0 to 5. Compute has 64
// numbers of its own and the other stages share 64, so u2 is 1090 or 962.
uint32_t uav_binding(DxbcProgramType type, uint32_t n) {
    return (type == DxbcProgramType::ComputeShader ? 1088 : 960) + n;
}
// Counters mirror the UAV numbers 64 higher: compute's u2 at 1090 has its counter at 1154. This
// holds while UAV indices stay below 64.
uint32_t counter_binding(DxbcProgramType type, uint32_t n) {
    return (type == DxbcProgramType::ComputeShader ? 1152 : 1024) + n;
}

}  // namespace

void DxbcCompiler::bind(uint32_t varId, uint32_t binding) {
    builder_.annotate(varId, spv::DecorationDescriptorSet, 0);
    builder_.annotate(varId, spv::DecorationBinding, binding);
}

// Routes a declaration to the method for its kind and deals with the short ones in place. The
// resource methods read analysis_, so the analysis has to be complete before the first declaration
// arrives.
void DxbcCompiler::handleDeclaration(const DxbcInstruction& ins) {
    const auto bitsOf = [&](uint32_t first, uint32_t count) { return (ins.controls >> first) & ((1u << count) - 1); };
    // A missing immediate reads as 0, so a thread group given only two sizes is refused like one
    // with a written 0.
    const auto immediate = [&](uint32_t i) { return i < ins.immCount ? ins.imm[i].u32() : 0u; };
    switch (ins.op) {
        case DxbcOpcode::DclResource:
        case DxbcOpcode::DclUavTyped:
            declareTypedResource(ins);
            break;
        case DxbcOpcode::DclConstantBuffer: {
            const DxbcOperand& op = ins.dst[0];
            const uint32_t index = register_index(op.idx[0].offset, 16);
            // Bit 11 marks a buffer that is indexed dynamically, which gets the full 4096
            // registers whatever size it states.
            const uint32_t size = (ins.controls & (1u << 11)) ? 4096 : static_cast<uint32_t>(op.idx[1].offset);
            // Direct3D's constant buffers hold 1 to 4,096 registers; no array type has length 0.
            if (size == 0 || size > 4096)
                throw dxtr::DxtrError(composeText("DxbcCompiler: Constant buffer of ", size, " registers"));
            declareConstantBuffer(index, size, 4, composeText("cb", index));
            break;
        }
        case DxbcOpcode::DclSampler:
            declareSampler(ins);
            break;
        case DxbcOpcode::DclResourceRaw:
        case DxbcOpcode::DclResourceStructured:
        case DxbcOpcode::DclUavRaw:
        case DxbcOpcode::DclUavStructured:
            declareBufferResource(ins);
            break;
        case DxbcOpcode::DclThreadGroupSharedMemoryRaw:
        case DxbcOpcode::DclThreadGroupSharedMemoryStructured:
            requireStage(ins, DxbcProgramType::ComputeShader);
            declareSharedMemory(ins);
            break;
        case DxbcOpcode::DclIndexableTemp:
            declareIndexableTemp(ins);
            break;
        case DxbcOpcode::DclInput:
        case DxbcOpcode::DclInputSgv:
        case DxbcOpcode::DclInputSiv:
        case DxbcOpcode::DclInputPs:
        case DxbcOpcode::DclInputPsSgv:
        case DxbcOpcode::DclInputPsSiv:
        case DxbcOpcode::DclOutput:
        case DxbcOpcode::DclOutputSgv:
        case DxbcOpcode::DclOutputSiv:
            declareSpecialRegister(ins);
            break;
        case DxbcOpcode::DclTemps:
            break;
        case DxbcOpcode::DclIndexRange: {
            const DxbcOperand& op = ins.dst[0];
            // The range starts at the register number, which is the operand's last index: idx[1]
            // for a two-dimensional operand, idx[0] for a one-dimensional one. A dimension outside
            // 1 to 3 falls back to idx[0], which keeps the subscript in range.
            const uint32_t last = op.indexDim > 0 && op.indexDim <= 3 ? op.indexDim - 1 : 0;
            indexRanges_.push_back({op.type, static_cast<uint32_t>(op.idx[last].offset), immediate(0)});
            break;
        }
        case DxbcOpcode::DclGlobalFlags:
            // With bit 11 set the shader allows its arithmetic to be rearranged, so handleAlu then
            // decorates just the instructions with their own precise flag.
            if (bitsOf(11, 1)) preciseByDefault_ = false;
            // Early depth tests mean nothing to the other stages, whose models have no such mode.
            if (bitsOf(13, 1) && type_ == DxbcProgramType::PixelShader)
                builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeEarlyFragmentTests);
            break;
        case DxbcOpcode::DclThreadGroup:
            requireStage(ins, DxbcProgramType::ComputeShader);
            // A group needs at least one thread in each dimension, and one size.
            if (threadGroup_[0] != 0) throw dxtr::DxtrError("DxbcCompiler: Thread group declared twice");
            threadGroup_[0] = immediate(0);
            threadGroup_[1] = immediate(1);
            threadGroup_[2] = immediate(2);
            if (threadGroup_[0] == 0 || threadGroup_[1] == 0 || threadGroup_[2] == 0)
                throw dxtr::DxtrError("DxbcCompiler: Thread group of no threads");
            builder_.declareExecutionModeLocalSize(entryPointId_, threadGroup_[0], threadGroup_[1], threadGroup_[2]);
            break;
        default:
            handleStageDeclaration(ins);
            break;
    }
}

// Builds a uniform block whose one member is an array of size vectors. Ordinary buffers pass 4
// components, a stride of 16 bytes; the immediate constants may pass fewer.
void DxbcCompiler::declareConstantBuffer(uint32_t index, uint32_t size, uint32_t components, const std::string& name) {
    const uint32_t element = vectorType(DxbcValueType::F32, components);
    // Decorations belong to the type id, so a fresh id keeps this stride off equal array types
    // used elsewhere, such as the undecorated ones of declareIndexableTemp.
    const uint32_t arrayType = builder_.freshArrayTypeId(element, builder_.u32Const(size));
    builder_.annotate(arrayType, spv::DecorationArrayStride, 4 * components);
    const uint32_t members[] = {arrayType};
    const uint32_t structType = builder_.freshStructTypeId(members);
    builder_.annotate(structType, spv::DecorationBlock);
    builder_.annotateMemberOffset(structType, 0, 0);
    builder_.debugName(structType, composeText(name, "_t"));
    builder_.debugMemberName(structType, 0, "m");
    const uint32_t var = builder_.declareVariable(builder_.pointerTypeId(structType, spv::StorageClassUniform),
                                                  spv::StorageClassUniform);
    builder_.debugName(var, name);
    bind(var, binding_base(type_) + index);
    constantBuffers_[index] = {var, size};
}

void DxbcCompiler::declareSampler(const DxbcInstruction& ins) {
    const uint32_t index = register_index(ins.dst[0].idx[0].offset, 16);
    const uint32_t type = builder_.samplerTypeId();
    const uint32_t var = builder_.declareVariable(builder_.pointerTypeId(type, spv::StorageClassUniformConstant),
                                                  spv::StorageClassUniformConstant);
    builder_.debugName(var, composeText("s", index));
    bind(var, binding_base(type_) + 16 + index);
    samplers_[index] = {var, type};
}

// Gives the memory scope for accesses to one UAV, with 0 standing for none. It also raises
// globallyCoherentUav_ and rasterizerOrderedUav_, which speak for the whole shader and aren't
// cleared here.
uint32_t DxbcCompiler::uavCoherence(uint32_t index, uint32_t controls) {
    const uint32_t access = analysis_->uavs[index].access;
    const bool globallyCoherent = (controls >> 16) & 1;
    const bool rasterizerOrdered = (controls >> 17) & 1;
    // Rasterizer order matters as soon as the UAV is written, so this comes before the next test,
    // which would turn a write-only UAV away.
    if (rasterizerOrdered && (access & kAccessWrite)) {
        globallyCoherentUav_ = true;
        rasterizerOrderedUav_ = true;
        return spv::ScopeQueueFamily;
    }
    // With only reads or only writes in this shader, none of its reads can depend on its own
    // writes, so no scope is given, even to a UAV flagged globally coherent.
    if (access != (kAccessRead | kAccessWrite)) return 0;
    if (globallyCoherent) {
        globallyCoherentUav_ = true;
        return spv::ScopeQueueFamily;
    }
    return type_ == DxbcProgramType::ComputeShader ? spv::ScopeInvocation : 0;
}

// The return type picks the component type, the dimension picks the shape and capability, and for
// a UAV the analysis of its use picks the format. The result lands in uavs_ or textures_.
void DxbcCompiler::declareTypedResource(const DxbcInstruction& ins) {
    const DxbcOperand& op = ins.dst[0];
    const bool isUav = ins.op == DxbcOpcode::DclUavTyped;
    const uint32_t index = register_index(op.idx[0].offset, isUav ? 64 : 128);
    if (isUav) {
        if (input_.options.readStorageWithoutFormat)
            builder_.requireCapability(spv::CapabilityStorageImageReadWithoutFormat);
        builder_.requireCapability(spv::CapabilityStorageImageWriteWithoutFormat);
    }
    // The token holds a four-bit return type per component. The lowest decides for all, since a
    // SPIR-V image has a single sampled type.
    const uint32_t returnTypes = ins.immCount > 0 ? ins.imm[0].u32() : 0;
    const auto returnType = static_cast<DxbcResourceReturnType>(returnTypes & 0xF);
    DxbcValueType valueType = DxbcValueType::F32;
    switch (returnType) {
        case DxbcResourceReturnType::Sint:
            valueType = DxbcValueType::S32;
            break;
        case DxbcResourceReturnType::Uint:
        case DxbcResourceReturnType::Mixed:
            valueType = DxbcValueType::U32;
            break;
        case DxbcResourceReturnType::Unorm:
        case DxbcResourceReturnType::Snorm:
        case DxbcResourceReturnType::Float:
            valueType = DxbcValueType::F32;
            break;
        default:
            throw dxtr::DxtrError(composeText("DxbcCompiler: Invalid sampled type: ", returnType));
    }
    const auto dim = static_cast<DxbcResourceDim>((ins.controls >> 11) & 0x1F);
    // With singleSampledMultisample set, multisampled textures are declared as plain ones, so code
    // that reads them has to go by the slot's shape and not by the Direct3D dimension.
    const uint32_t ms = input_.options.singleSampledMultisample ? 0 : 1;
    // Direct3D has no multisampled or cube UAVs, and Vulkan storage images of those kinds need features
    // the shaders never ask for.
    if (isUav && (dim == DxbcResourceDim::Texture2DMs || dim == DxbcResourceDim::Texture2DMsArr ||
                  dim == DxbcResourceDim::TextureCube || dim == DxbcResourceDim::TextureCubeArr))
        throw dxtr::DxtrError(composeText("DxbcCompiler: Unsupported UAV type: ", dim));
    DxbcImageShape shape;
    spv::Capability capability = spv::CapabilityMax;
    switch (dim) {
        case DxbcResourceDim::Buffer:
            shape = {spv::DimBuffer, 0, 0, 0, 0x7FFFFFFF};
            capability = isUav ? spv::CapabilityImageBuffer : spv::CapabilitySampledBuffer;
            break;
        case DxbcResourceDim::Texture1D:
            shape = {spv::Dim1D, 0, 0, 0, 0};
            capability = isUav ? spv::CapabilityImage1D : spv::CapabilitySampled1D;
            break;
        case DxbcResourceDim::Texture2D:
            shape = {spv::Dim2D, 0, 0, 0, 1};
            break;
        case DxbcResourceDim::Texture2DMs:
            shape = {spv::Dim2D, 0, ms, 0, 1};
            break;
        case DxbcResourceDim::Texture3D:
            shape = {spv::Dim3D, 0, 0, 0, 2};
            break;
        case DxbcResourceDim::TextureCube:
            shape = {spv::DimCube, 0, 0, 0, 3};
            break;
        case DxbcResourceDim::Texture1DArr:
            shape = {spv::Dim1D, 1, 0, 0, 4};
            capability = isUav ? spv::CapabilityImage1D : spv::CapabilitySampled1D;
            break;
        case DxbcResourceDim::Texture2DArr:
            shape = {spv::Dim2D, 1, 0, 0, 5};
            break;
        case DxbcResourceDim::Texture2DMsArr:
            shape = {spv::Dim2D, 1, ms, 0, 5};
            break;
        case DxbcResourceDim::TextureCubeArr:
            shape = {spv::DimCube, 1, 0, 0, 6};
            capability = spv::CapabilitySampledCubeArray;
            break;
        default:
            throw dxtr::DxtrError(composeText("DxbcCompiler: Unsupported resource type: ", dim));
    }
    if (capability != spv::CapabilityMax) builder_.requireCapability(capability);
    // The cases above leave this 0, which in SPIR-V means known only at run time. 1 is an image
    // used with a sampler or sampled reads, 2 a storage image.
    shape.sampled = isUav ? 2 : 1;
    spv::ImageFormat format = spv::ImageFormatUnknown;
    if (isUav) {
        const DxbcUavUsage& usage = analysis_->uavs[index];
        // Image atomics need a declared format, and so do typed loads unless the device can read
        // storage without one. A U32 UAV with atomics becomes R32ui; a float UAV that is only
        // written stays Unknown, which the write-without-format capability covers.
        if (usage.atomic || (usage.typedLoad && !input_.options.readStorageWithoutFormat)) {
            format = valueType == DxbcValueType::U32   ? spv::ImageFormatR32ui
                     : valueType == DxbcValueType::S32 ? spv::ImageFormatR32i
                                                       : spv::ImageFormatR32f;
        }
    }
    const uint32_t sampledType = valueTypeId(valueType);
    const uint32_t imageType = builder_.imageTypeId(sampledType, static_cast<spv::Dim>(shape.dim), 0, shape.arrayed,
                                                    shape.multisampled, shape.sampled, format);
    const uint32_t var = builder_.declareVariable(builder_.pointerTypeId(imageType, spv::StorageClassUniformConstant),
                                                  spv::StorageClassUniformConstant);
    builder_.debugName(var, composeText(isUav ? "u" : "t", index));
    bind(var, isUav ? uav_binding(type_, index) : binding_base(type_) + 32 + index);
    if (!isUav) {
        DxbcTextureSlot& slot = textures_[index];
        slot = {};
        slot.kind = DxbcResourceKind::Typed;
        slot.shape = shape;
        slot.varId = var;
        slot.valueType = valueType;
        slot.sampledTypeId = sampledType;
        slot.imageTypeId = imageType;
        slot.colorTypeId = imageType;
        const bool depthCapable = valueType == DxbcValueType::F32 &&
                                  (dim == DxbcResourceDim::Texture1D || dim == DxbcResourceDim::Texture2D ||
                                   dim == DxbcResourceDim::TextureCube || dim == DxbcResourceDim::Texture1DArr ||
                                   dim == DxbcResourceDim::Texture2DArr || dim == DxbcResourceDim::TextureCubeArr);
        // Depth is part of a SPIR-V image type, and the declaration doesn't say whether the
        // texture will be sampled with comparison. A second type, equal but for Depth = 1, is
        // therefore kept ready. Buffers, 3D, multisampled and integer textures get none.
        if (depthCapable)
            slot.depthTypeId = builder_.imageTypeId(sampledType, static_cast<spv::Dim>(shape.dim), 1, shape.arrayed,
                                                    shape.multisampled, shape.sampled, format);
        return;
    }
    DxbcUavSlot& slot = uavs_[index];
    slot = {};
    slot.kind = DxbcResourceKind::Typed;
    slot.shape = shape;
    slot.varId = var;
    slot.valueType = valueType;
    slot.sampledTypeId = sampledType;
    slot.imageTypeId = imageType;
    slot.coherence = uavCoherence(index, ins.controls);
    const uint32_t access = analysis_->uavs[index].access;
    // The analysis decides these marks, not the declaration, so an access it didn't count would
    // contradict them.
    if (!(access & kAccessWrite)) builder_.annotate(var, spv::DecorationNonWritable);
    if (!(access & kAccessRead)) builder_.annotate(var, spv::DecorationNonReadable);
}

// Declares a storage buffer of 32-bit words, or a texel buffer of R32ui elements where the storage
// form won't do. The slot's storageBuffer records the choice, and accesses have to follow it
// because the two forms need different instructions.
void DxbcCompiler::declareBufferResource(const DxbcInstruction& ins) {
    const DxbcOperand& op = ins.dst[0];
    const bool isUav = ins.op == DxbcOpcode::DclUavRaw || ins.op == DxbcOpcode::DclUavStructured;
    const bool structured = ins.op == DxbcOpcode::DclUavStructured || ins.op == DxbcOpcode::DclResourceStructured;
    const uint32_t index = register_index(op.idx[0].offset, isUav ? 64 : 128);
    const uint32_t stride = structured && ins.immCount > 0 ? ins.imm[0].u32() : 0;
    const bool sparse = isUav ? analysis_->uavs[index].sparseFeedback : analysis_->resourceSparseFeedback[index];
    // The expression isolates the lowest set bit, the largest power of two that divides each
    // element's offset: 24 gives 8 and 12 gives 4. With a required alignment of 16, a stride of 24
    // goes to a texel buffer and one of 32 can stay a storage buffer.
    const uint64_t alignment = structured ? (stride == 0 ? 0 : (stride & (~stride + 1))) : 16;
    // Sparse feedback forces the texel form, since SPIR-V returns residency codes from image
    // operations and not from storage-buffer loads.
    const bool texelBuffer = alignment < input_.options.minStorageBufferAlignment || sparse;
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    uint32_t var = 0;
    uint32_t imageType = 0;
    if (texelBuffer) {
        builder_.requireCapability(isUav ? spv::CapabilityImageBuffer : spv::CapabilitySampledBuffer);
        imageType = builder_.imageTypeId(u32, spv::DimBuffer, 0, 0, 0, isUav ? 2 : 1, spv::ImageFormatR32ui);
        var = builder_.declareVariable(builder_.pointerTypeId(imageType, spv::StorageClassUniformConstant),
                                       spv::StorageClassUniformConstant);
    } else {
        const uint32_t words = builder_.freshRuntimeArrayTypeId(u32);
        builder_.annotate(words, spv::DecorationArrayStride, 4);
        const uint32_t members[] = {words};
        const uint32_t structType = builder_.freshStructTypeId(members);
        builder_.annotate(structType, spv::DecorationBlock);
        builder_.annotateMemberOffset(structType, 0, 0);
        builder_.debugName(structType, composeText(isUav ? "u" : "t", index, "_t"));
        builder_.debugMemberName(structType, 0, "m");
        var = builder_.declareVariable(builder_.pointerTypeId(structType, spv::StorageClassStorageBuffer),
                                       spv::StorageClassStorageBuffer);
        // In this form imageType holds the pointer type of a single word, not an image type. It's
        // stored as imageTypeId either way, so test storageBuffer before using that field.
        imageType = builder_.pointerTypeId(u32, spv::StorageClassStorageBuffer);
    }
    builder_.debugName(var, composeText(isUav ? "u" : "t", index));
    bind(var, isUav ? uav_binding(type_, index) : binding_base(type_) + 32 + index);
    const DxbcImageShape shape{spv::DimBuffer, 0, 0, isUav ? 2u : 1u, 0x7FFFFFFF};
    const DxbcResourceKind kind = structured ? DxbcResourceKind::Structured : DxbcResourceKind::Raw;
    if (isUav) {
        const uint32_t access = analysis_->uavs[index].access;
        if (!(access & kAccessWrite)) builder_.annotate(var, spv::DecorationNonWritable);
        if (!(access & kAccessRead)) builder_.annotate(var, spv::DecorationNonReadable);
        DxbcUavSlot& slot = uavs_[index];
        slot = {};
        slot.kind = kind;
        slot.shape = shape;
        slot.varId = var;
        slot.valueType = DxbcValueType::U32;
        slot.sampledTypeId = u32;
        slot.imageTypeId = imageType;
        slot.stride = stride;
        slot.coherence = uavCoherence(index, ins.controls);
        slot.storageBuffer = !texelBuffer;
    } else {
        if (!texelBuffer) builder_.annotate(var, spv::DecorationNonWritable);
        DxbcTextureSlot& slot = textures_[index];
        slot = {};
        slot.kind = kind;
        slot.shape = shape;
        slot.varId = var;
        slot.valueType = DxbcValueType::U32;
        slot.sampledTypeId = u32;
        slot.imageTypeId = imageType;
        slot.colorTypeId = imageType;
        slot.stride = stride;
        slot.storageBuffer = !texelBuffer;
    }
    if (input_.options.rawAccessChains && !rawAccessChainsEnabled_) {
        builder_.requireExtension(kSpvNvRawAccessChainsExtension);
        builder_.requireCapability(kSpvCapabilityRawAccessChainsNV);
        rawAccessChainsEnabled_ = true;
    }
}

// Gives a UAV's counter a storage block of its own with one 32-bit word. The struct type is built
// on the first call and shared afterwards, with id 0 meaning not built yet. Each call declares
// another variable, so the caller has to keep the returned id.
uint32_t DxbcCompiler::declareUavCounter(uint32_t index) {
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    if (counterStructType_ == 0) {
        const uint32_t members[] = {u32};
        counterStructType_ = builder_.freshStructTypeId(members);
        builder_.annotate(counterStructType_, spv::DecorationBlock);
        builder_.annotateMemberOffset(counterStructType_, 0, 0);
        builder_.debugName(counterStructType_, "uav_meta");
        builder_.debugMemberName(counterStructType_, 0, "ctr");
        counterPointerType_ = builder_.pointerTypeId(counterStructType_, spv::StorageClassStorageBuffer);
    }
    const uint32_t var = builder_.declareVariable(counterPointerType_, spv::StorageClassStorageBuffer);
    builder_.debugName(var, composeText("u", index, "_meta"));
    bind(var, counter_binding(type_, index));
    return var;
}

// Structured memory comes as stride and count, raw memory as a byte count. Both become an array of
// 32-bit words: stride 16 with 8 elements is 128 bytes, 32 words. The stored count stays in the
// declared unit, elements or bytes.
void DxbcCompiler::declareSharedMemory(const DxbcInstruction& ins) {
    const uint32_t index = register_index(ins.dst[0].idx[0].offset, kMaxTempRegisters);
    const bool structured = ins.op == DxbcOpcode::DclThreadGroupSharedMemoryStructured;
    const uint32_t stride = structured && ins.immCount > 0 ? ins.imm[0].u32() : 0;
    const uint32_t count =
        structured ? (ins.immCount > 1 ? ins.imm[1].u32() : 0) : (ins.immCount > 0 ? ins.imm[0].u32() : 0);
    // Widened before multiplying: stride 16 with count 0x10000001 would wrap to 16 in 32 bits and
    // pass the limit, but gives 0x100000010 here.
    const uint64_t bytes = structured ? uint64_t{stride} * count : count;
    // Accesses index shared memory as an array of words, which an empty declaration has no type for.
    if (bytes < 4) throw dxtr::DxtrError("DxbcCompiler: Thread-group shared memory of no words");
    // A group's shared memory is small on every device; a file asking for more is not a shader to run.
    sharedMemoryBytes_ += bytes;
    // Judged alone and as a running total, so 20000 bytes followed by 16000 throws at the second
    // declaration.
    if (bytes > kMaxSharedMemoryBytes || sharedMemoryBytes_ > kMaxSharedMemoryBytes)
        throw dxtr::DxtrError("DxbcCompiler: Thread-group shared memory above 32 KiB");
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const auto words = static_cast<uint32_t>(bytes / 4);
    const uint32_t type = builder_.arrayTypeId(u32, builder_.u32Const(words));
    const uint32_t var =
        builder_.declareVariable(builder_.pointerTypeId(type, spv::StorageClassWorkgroup), spv::StorageClassWorkgroup);
    builder_.debugName(var, composeText("g", index));
    if (sharedMemory_.size() < index + 1) sharedMemory_.resize(index + 1);
    sharedMemory_[index] = {structured ? DxbcResourceKind::Structured : DxbcResourceKind::Raw, stride, count, var};
}

// Makes a private array of float vectors just wide enough for the components in use. SPIR-V has no
// array of length 0, so a single vector stands in for one, and the recorded length tells the two
// apart.
void DxbcCompiler::declareIndexableTemp(const DxbcInstruction& ins) {
    const uint32_t index = ins.immCount > 0 ? ins.imm[0].u32() : 0;
    if (index >= kMaxTempRegisters) out_of_range();
    const uint32_t length = ins.immCount > 1 ? ins.imm[1].u32() : 0;
    const uint8_t mask = analysis_->indexableTempMasks[index];
    // The width reaches up to the highest used component: mask 0x5 has 29 leading zeros, and 32 -
    // 29 = 3, so y is kept and component numbers need no remapping. An unused array records 0
    // while its variable still gets one component.
    const uint32_t components = mask == 0 ? 0 : 32 - static_cast<uint32_t>(std::countl_zero(uint32_t{mask}));
    const uint32_t element = vectorType(DxbcValueType::F32, std::max(components, 1u));
    const uint32_t type = length != 0 ? builder_.arrayTypeId(element, builder_.u32Const(length)) : element;
    const uint32_t var =
        builder_.declareVariable(builder_.pointerTypeId(type, spv::StorageClassPrivate), spv::StorageClassPrivate);
    builder_.debugName(var, composeText("x", index));
    if (indexableTemps_.size() < index + 1) indexableTemps_.resize(index + 1);
    indexableTemps_[index] = {components, length, var};
}

// A small table becomes an initialised private array inside the module; a larger one becomes a
// constant buffer, with its contents left in icbData_. icbVarId_ is set on the first path, while
// the second is reached through constantBuffers_[14].
void DxbcCompiler::declareImmediateConstants(const uint32_t* words, uint32_t count) {
    if (icbDeclared_) throw dxtr::DxtrError("DxbcCompiler: Immediate constant buffer already declared");
    if (count % 4 != 0)
        throw dxtr::DxtrError("DxbcCompiler: Immediate constant buffer size not a multiple of four DWORDs");
    const uint32_t rows = count / 4;
    uint32_t used = 1;
    // Finds the rightmost column with a non-zero word in any row, so trailing zero columns can be
    // cut. Rows (1, 0, 0, 0) and (0, 5, 0, 0) give 2.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            if (words[4 * r + c] != 0) used = std::max(used, c + 1);
    icbDeclared_ = true;
    // Sixteen rows of 4 columns make 64 words and stay in the module; seventeen make 68 and go to
    // the buffer, while seventeen rows of 2 make 34 and stay.
    if (uint64_t{used} * rows <= 64) {
        const uint32_t elementType = vectorType(DxbcValueType::U32, used);
        std::vector<uint32_t> entries;
        // Running one past the last row appends zeros at index rows. A lookup clamped to icbRows_
        // then reads 0, as Direct3D wants out of range, and an empty table still gets an array of
        // length 1.
        for (uint32_t r = 0; r <= rows; ++r) {
            std::vector<uint32_t> parts;
            for (uint32_t c = 0; c < used; ++c) parts.push_back(builder_.u32Const(r < rows ? words[4 * r + c] : 0));
            entries.push_back(used == 1 ? parts[0] : builder_.compositeConst(elementType, parts));
        }
        const uint32_t arrayType = builder_.arrayTypeId(elementType, builder_.u32Const(rows + 1));
        const uint32_t init = builder_.compositeConst(arrayType, entries);
        icbVarId_ = builder_.declareVariable(builder_.pointerTypeId(arrayType, spv::StorageClassPrivate),
                                             spv::StorageClassPrivate, init);
        builder_.debugName(icbVarId_, "icb");
        builder_.annotate(icbVarId_, spv::DecorationNonWritable);
        icbComponents_ = used;
        icbRows_ = rows;
        return;
    }
    // Three used columns widen to 4, and so do one or two unless keepImmediateComponents is set.
    const uint32_t k = (used <= 2 && input_.options.keepImmediateComponents) ? used : 4;
    // Slot 14 follows the slots 0 to 13 that Direct3D 11 gives applications. The block has 4096
    // rows whatever the table's length, so the real count is in icbRows_.
    declareConstantBuffer(14, 4096, k, "icb");
    // The data must keep k words per row to match the array stride; otherwise each row after the
    // first would be read from the wrong place.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < k; ++c) icbData_.push_back(words[4 * r + c]);
    icbComponents_ = k;
    icbRows_ = rows;
}

// Other classes of custom data only produce a warning, and the compile goes on without them.
void DxbcCompiler::handleCustomData(const DxbcInstruction& ins) {
    if (ins.customDataClass == DxbcCustomDataClass::ImmConstBuf) {
        declareImmediateConstants(ins.customData, ins.customDataSize);
        return;
    }
    warn(composeText("DxbcCompiler: Unsupported custom data block: ", ins.customDataClass));
}
