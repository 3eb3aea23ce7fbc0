// The compiler's resource slots as the memory and texture instructions reach them: buffer descriptions and
// element addresses, image sizes, coordinates and sample counts, and the tracking of UAV accesses.
#include "compiler_state.hpp"

// Turns a register operand into something the memory and texture instructions can address.
// describeBuffer is the hub: it looks the register up in its slot table and flattens shared
// memory, a UAV or a texture into one description, which elementPointer, queryImageSize and
// sampleCount then read. An id of zero in a slot means the register was not declared; zero
// likewise marks the push constant and sample table variables as not yet made, and those are
// emitted on first use. trackUavAccess stands apart: it keeps masks of pending UAV reads and
// writes between calls and clears them when it emits a barrier.
DxbcTextureSlot& DxbcCompiler::textureSlot(uint32_t index) {
    if (index >= textures_.size()) out_of_range();
    DxbcTextureSlot& slot = textures_[index];
    if (slot.varId == 0) throw dxtr::DxtrError(composeText("DxbcCompiler: Resource not declared: t", index));
    return slot;
}

// The u registers have their own table, so u0 and t0 are different slots. The result refers to the
// element in uavs_ itself, so a write through it changes the compiler's slot.
DxbcUavSlot& DxbcCompiler::uavSlot(uint32_t index) {
    if (index >= uavs_.size()) out_of_range();
    DxbcUavSlot& slot = uavs_[index];
    if (slot.varId == 0) throw dxtr::DxtrError(composeText("DxbcCompiler: UAV not declared: u", index));
    return slot;
}

DxbcSamplerSlot& DxbcCompiler::samplerSlot(uint32_t index) {
    if (index >= samplers_.size()) out_of_range();
    DxbcSamplerSlot& slot = samplers_[index];
    if (slot.varId == 0) throw dxtr::DxtrError(composeText("DxbcCompiler: Sampler not declared: s", index));
    return slot;
}

uint32_t DxbcCompiler::loadImage(uint32_t typeId, uint32_t varId) { return builder_.opLoad(typeId, varId); }

DxbcBufferDescription DxbcCompiler::describeBuffer(const DxbcOperand& op) {
    DxbcBufferDescription d;
    // The slot number is taken from the offset of the operand's first index alone.
    const auto index = static_cast<uint32_t>(op.idx[0].offset);
    switch (op.type) {
        case DxbcOperandType::ThreadGroupSharedMemory: {
            if (index >= sharedMemory_.size() || sharedMemory_[index].varId == 0) out_of_range();
            const DxbcSharedMemorySlot& s = sharedMemory_[index];
            // Shared memory has no image behind it, so it gets a fixed shape of dimension Buffer.
            // elementPointer branches on sharedMemory before it would reach the image path.
            d.shape = {spv::DimBuffer, 0, 0, 0, 0x7FFFFFFF};
            // Shared memory is addressed as 32-bit words whatever the program stores there, which
            // is why elementPointer turns byte addresses into word indices.
            d.valueType = DxbcValueType::U32;
            d.kind = s.kind;
            // Here typeId is a pointer type, while the UAV and texture cases put the image type in
            // it. loadImage uses typeId as the type of the loaded value, so it needs one of those
            // two cases.
            d.typeId = builder_.pointerTypeId(valueTypeId(DxbcValueType::U32), spv::StorageClassWorkgroup);
            d.varId = s.varId;
            d.stride = s.stride;
            d.coherence = spv::ScopeInvocation;
            d.sharedMemory = true;
            return d;
        }
        case DxbcOperandType::UnorderedAccessView: {
            const DxbcUavSlot& s = uavSlot(index);
            d.shape = s.shape;
            d.valueType = s.valueType;
            d.kind = s.kind;
            d.typeId = s.imageTypeId;
            d.varId = s.varId;
            d.stride = s.stride;
            // Coherence is carried over for UAVs; the texture case below has none to copy and
            // leaves the field as it was constructed.
            d.coherence = s.coherence;
            d.storageBuffer = s.storageBuffer;
            return d;
        }
        case DxbcOperandType::Resource: {
            const DxbcTextureSlot& s = textureSlot(index);
            d.shape = s.shape;
            d.valueType = s.valueType;
            d.kind = s.kind;
            d.typeId = s.imageTypeId;
            d.varId = s.varId;
            d.stride = s.stride;
            d.storageBuffer = s.storageBuffer;
            return d;
        }
        default:
            throw dxtr::DxtrError(composeText("DxbcCompiler: Invalid operand type for buffer: ", op.type));
    }
}

// Builds a pointer to a single element in two steps: the address becomes one coordinate according
// to the resource kind, then the pointer instruction is chosen by where the data lives. The result
// has one component of the resource's value type.
DxbcValuePointer DxbcCompiler::elementPointer(const DxbcOperand& buffer, const DxbcOperand& address) {
    const DxbcBufferDescription info = describeBuffer(buffer);
    const uint32_t s32 = valueTypeId(DxbcValueType::S32);
    uint32_t coordinate = 0;
    switch (info.kind) {
        case DxbcResourceKind::Raw: {
            const DxbcValue a = bitcast(loadSource(address, 0x1), DxbcValueType::S32);
            // A raw address counts bytes and the memory is an array of 32-bit words, so byte 20
            // becomes word 5. The shift drops the low two bits, so byte 22 reaches the same word.
            coordinate = builder_.opShiftRightLogical(s32, a.id, builder_.i32Const(2));
            break;
        }
        case DxbcResourceKind::Structured: {
            const DxbcValue a = bitcast(loadSource(address, 0x3), DxbcValueType::S32);
            const uint32_t structure = extract(a, 0).id;
            const uint32_t offset = a.count > 1 ? extract(a, 1).id : structure;
            // The word index is structure * (stride / 4) + offset / 4. With a stride of 16 bytes,
            // structure 3 and byte offset 8 this gives 3 * 4 + 2 = 14. The stride is known while
            // compiling, so its division costs no instruction.
            coordinate = builder_.opIAdd(
                s32, builder_.opIMul(s32, structure, builder_.i32Const(static_cast<int32_t>(info.stride / 4))),
                builder_.opShiftRightLogical(s32, offset, builder_.i32Const(2)));
            break;
        }
        case DxbcResourceKind::Typed: {
            if (info.sharedMemory) throw dxtr::DxtrError("DxbcCompiler: TGSM cannot be typed");
            // Up to four address components are loaded, then cut to as many as the image's
            // dimension and layers call for.
            coordinate = fitCoordinates(loadSource(address, 0xF), info.shape).id;
            break;
        }
        default:
            throw dxtr::DxtrError("DxbcCompiler: Unhandled resource type");
    }
    const uint32_t valueType = valueTypeId(info.valueType);
    if (info.sharedMemory) {
        // The shared memory variable is itself the array, so one index reaches the word.
        const uint32_t idx[] = {coordinate};
        return {info.valueType, 1,
                builder_.opAccessChain(builder_.pointerTypeId(valueType, spv::StorageClassWorkgroup), info.varId, idx)};
    }
    if (info.storageBuffer) {
        // A storage buffer variable is a block whose member 0 is the array, hence the leading
        // constant 0 before the word index.
        const uint32_t idx[] = {builder_.u32Const(0), coordinate};
        return {
            info.valueType, 1,
            builder_.opAccessChain(builder_.pointerTypeId(valueType, spv::StorageClassStorageBuffer), info.varId, idx)};
    }
    // Image texels have no access chain; SPIR-V reaches them through a texel pointer, which takes
    // the image variable itself and not a loaded image. The last operand is the sample number,
    // fixed at 0.
    return {info.valueType, 1,
            builder_.opImageTexelPointer(builder_.pointerTypeId(valueType, spv::StorageClassImage), info.varId,
                                         coordinate, builder_.u32Const(0))};
}

namespace {

// A cube's size has two components; its coordinates have three.
uint32_t layer_dims(const DxbcImageShape& shape, bool cubeAsThree) {
    // For a cube array the size has 2 + 1 = 3 components (width, height, layers), while its
    // coordinates have 3 + 1 = 4.
    const uint32_t n = shape.dim == spv::DimCube && !cubeAsThree ? 2 : coordinate_dims(shape.dim);
    return n + shape.arrayed;
}

}  // namespace

DxbcValue DxbcCompiler::queryImageSize(const DxbcOperand& resource, const DxbcValue& lod) {
    const DxbcBufferDescription info = describeBuffer(resource);
    const uint32_t n = layer_dims(info.shape, false);
    const uint32_t type = vectorType(DxbcValueType::U32, n);
    const uint32_t image = loadImage(info.typeId, info.varId);
    // SPIR-V allows a query with a level of detail only on sampled, single-sample images that are
    // not buffers. Storage images, multisampled images and texel buffers take the plain query, and
    // lod is ignored for them.
    if (info.shape.multisampled || info.shape.sampled != 1 || info.shape.dim == spv::DimBuffer)
        return {DxbcValueType::U32, n, builder_.opImageQuerySize(type, image)};
    return {DxbcValueType::U32, n, builder_.opImageQuerySizeLod(type, image, lod.id)};
}

DxbcValue DxbcCompiler::fitCoordinates(DxbcValue coord, const DxbcImageShape& shape) {
    // Instructions supply addresses as up to four components, but the image instruction expects an
    // exact number. For a 2D array n is 3, so the mask is (1 << 3) - 1 = 7 and x, y and the layer
    // are kept.
    const uint32_t n = layer_dims(shape, true);
    if (coord.count == n) return coord;
    return swizzleValue(coord, kIdentitySwizzle, static_cast<uint8_t>((1u << n) - 1));
}

DxbcValue DxbcCompiler::sampleCount(const DxbcOperand& op) {
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    // The rasterizer has no resource to query, so its sample count arrives in a push constant that
    // the host must fill before drawing.
    if (op.type == DxbcOperandType::Rasterizer) {
        // The block is declared once and its id kept, so later queries load from the same
        // variable. Vulkan permits one push constant block per entry point, so a second
        // declaration would make the module invalid.
        if (pushConstantVar_ == 0) {
            const uint32_t members[] = {u32};
            const uint32_t st = builder_.freshStructTypeId(members);
            builder_.annotate(st, spv::DecorationBlock);
            builder_.annotateMemberOffset(st, 0, 0);
            builder_.debugName(st, "pc_t");
            builder_.debugMemberName(st, 0, "RasterizerSampleCount");
            pushConstantVar_ = builder_.declareVariable(builder_.pointerTypeId(st, spv::StorageClassPushConstant),
                                                        spv::StorageClassPushConstant);
            builder_.debugName(pushConstantVar_, "pc");
        }
        const uint32_t idx[] = {builder_.u32Const(0)};
        const uint32_t p =
            builder_.opAccessChain(builder_.pointerTypeId(u32, spv::StorageClassPushConstant), pushConstantVar_, idx);
        return {DxbcValueType::U32, 1, builder_.opLoad(u32, p)};
    }
    const DxbcBufferDescription info = describeBuffer(op);
    // Shared memory and storage buffers have no image to load, so they must be turned away before
    // the image query below.
    if (info.sharedMemory || info.storageBuffer)
        throw dxtr::DxtrError("DxbcCompiler: Typed access to a raw or structured resource");
    if (info.shape.multisampled)
        return {DxbcValueType::U32, 1, builder_.opImageQuerySamples(u32, loadImage(info.typeId, info.varId))};
    // SPIR-V's sample query accepts multisampled images only; for other images the answer is a
    // constant and nothing is loaded.
    return {DxbcValueType::U32, 1, builder_.u32Const(1)};
}

uint32_t DxbcCompiler::declareSamplePositions() {
    if (samplePositionsVar_ != 0) return samplePositionsVar_;
    // The sets for 1, 2, 4, 8 and 16 samples are packed one after another, so the set for n
    // samples starts at entry n and sample i sits at n + i. Sample 2 of 4 is entry 6, (-0.375,
    // 0.125). Entry 0 belongs to no set and holds (0, 0).
    static constexpr float kPositions[32][2] = {{0, 0},
                                                {0, 0},
                                                {0.25f, 0.25f},
                                                {-0.25f, -0.25f},
                                                {-0.125f, -0.375f},
                                                {0.375f, -0.125f},
                                                {-0.375f, 0.125f},
                                                {0.125f, 0.375f},
                                                {0.0625f, -0.1875f},
                                                {-0.0625f, 0.1875f},
                                                {0.3125f, 0.0625f},
                                                {-0.1875f, -0.3125f},
                                                {-0.3125f, 0.3125f},
                                                {-0.4375f, -0.0625f},
                                                {0.1875f, 0.4375f},
                                                {0.4375f, -0.4375f},
                                                {0.0625f, 0.0625f},
                                                {-0.0625f, -0.1875f},
                                                {-0.1875f, 0.125f},
                                                {0.25f, -0.0625f},
                                                {-0.3125f, -0.125f},
                                                {0.125f, 0.3125f},
                                                {0.3125f, 0.1875f},
                                                {0.1875f, -0.3125f},
                                                {-0.125f, 0.375f},
                                                {0, -0.4375f},
                                                {-0.25f, -0.375f},
                                                {-0.375f, 0.25f},
                                                {-0.5f, 0},
                                                {0.4375f, -0.25f},
                                                {0.375f, 0.4375f},
                                                {-0.4375f, -0.5f}};
    const uint32_t vec2 = vectorType(DxbcValueType::F32, 2);
    std::vector<uint32_t> entries;
    for (const auto& p : kPositions) entries.push_back(builder_.f32PairConst(p[0], p[1]));
    const uint32_t arrayType = builder_.arrayTypeId(vec2, builder_.u32Const(32));
    const uint32_t init = builder_.compositeConst(arrayType, entries);
    // The table is a Private variable with a constant initializer, so it can be indexed by a value
    // known only at run time, and it needs no binding from the host.
    samplePositionsVar_ = builder_.declareVariable(builder_.pointerTypeId(arrayType, spv::StorageClassPrivate),
                                                   spv::StorageClassPrivate, init);
    builder_.debugName(samplePositionsVar_, "g_sample_pos");
    builder_.annotate(samplePositionsVar_, spv::DecorationNonWritable);
    return samplePositionsVar_;
}

// The masks hold one bit per UAV register, so bit 3 stands for u3. Barriers are considered only
// for compute shaders with the option on; otherwise nothing is recorded either.
void DxbcCompiler::trackUavAccess(uint64_t readMask, uint64_t writeMask) {
    if (!input_.options.automaticUavBarriers || type_ != DxbcProgramType::ComputeShader) return;
    const uint64_t candidates =
        (readMask | writeMask) != 0 ? (pendingReads_ & pendingWrites_) : (pendingReads_ | pendingWrites_);
    bool needed = (pendingReads_ & pendingWrites_) != 0;
    for (uint32_t i = 0; !needed && i < 64; ++i)
        if ((candidates >> i) & 1) {
            const uint32_t access = analysis_->uavs[i].access;
            needed = (access & kAccessRead) && (access & kAccessWrite);
        }
    // A control barrier has to be reached by all threads of the workgroup. Inside an open block,
    // or once control flow may differ between threads, some could miss it and the others would
    // wait without end. The pending masks are then kept, so a later call can still act on them.
    if (needed && blocks_.empty() && topLevelUniform_) {
        builder_.opControlBarrier(builder_.u32Const(spv::ScopeWorkgroup),
                                  builder_.u32Const(globallyCoherentUav_ ? spv::ScopeQueueFamily : spv::ScopeWorkgroup),
                                  builder_.u32Const(0x6948));
        pendingReads_ = 0;
        pendingWrites_ = 0;
    }
    // The new access is recorded after the barrier decision, so it lies behind a barrier emitted
    // here and counts as pending for the next call.
    pendingReads_ |= readMask;
    pendingWrites_ |= writeMask;
}
