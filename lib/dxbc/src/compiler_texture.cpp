// The compiler's texture and image instructions: fetches, sampling, gathers, queries and typed UAV access.
#include <bit>

#include "compiler_state.hpp"

// Lowers texture, image and typed UAV instructions to SPIR-V image operations emitted through
// builder_. handleTexture picks a handler by opcode class. A typical handler finds the slot its
// resource operand names, rejects kinds and shapes the operation cannot use, fits the coordinates
// to the image, gathers optional arguments in an ImageOperands and emits one image instruction.
// Texel-returning handlers finish in storeTexelResult, which undoes the struct that
// texelResultType builds for sparse forms. The residency code stored there is what
// handleAccessCheck later turns into a boolean.
void DxbcCompiler::requireTyped(DxbcResourceKind kind) {
    // A raw or structured resource is a storage buffer or a word buffer; it has no texels to address.
    if (kind != DxbcResourceKind::Typed)
        throw dxtr::DxtrError("DxbcCompiler: Typed access to a raw or structured resource");
}

// Called after requireTyped and before an image is paired with a sampler. Both tests throw, so
// sampling, gathers and LOD queries emit no image instruction for such a shape.
void DxbcCompiler::requireFiltered(const DxbcImageShape& shape) {
    // A multisampled image is read sample by sample (ld2dms); SPIR-V has no sampling or gathering of one.
    if (shape.multisampled) throw dxtr::DxtrError("DxbcCompiler: Sampling a multisampled resource");
    // A buffer's texels are fetched by index; Vulkan has no sampler over a texel buffer.
    if (shape.dim == spv::DimBuffer) throw dxtr::DxtrError("DxbcCompiler: Sampling a buffer resource");
}

// SPIR-V's sparse image instructions return a struct of a residency code and the texel, in that
// order. storeTexelResult extracts members 0 and 1 by position, so the order here must not change.
// The plain form keeps the bare texel type and asks for no capability.
uint32_t DxbcCompiler::texelResultType(uint32_t valueType, bool sparse) {
    if (!sparse) return valueType;
    builder_.requireCapability(spv::CapabilitySparseResidency);
    const uint32_t members[] = {valueTypeId(DxbcValueType::U32), valueType};
    return builder_.structTypeId(members);
}

void DxbcCompiler::handleTexture(const DxbcInstruction& ins) {
    switch (ins.opClass) {
        case DxbcOpcodeClass::Fetch:
            return handleFetch(ins);
        case DxbcOpcodeClass::Sampling:
            return handleSampling(ins);
        case DxbcOpcodeClass::Gather:
            return handleGather(ins);
        case DxbcOpcodeClass::LodQuery:
            return handleLodQuery(ins);
        case DxbcOpcodeClass::ResourceInfo:
            return handleResInfo(ins);
        case DxbcOpcodeClass::SampleCountQuery:
            return handleSampleInfo(ins);
        case DxbcOpcodeClass::SamplePosQuery:
            return handleSamplePos(ins);
        case DxbcOpcodeClass::UavTypedRead:
            return handleUavTypedRead(ins);
        case DxbcOpcodeClass::UavTypedWrite:
            return handleUavTypedWrite(ins);
        case DxbcOpcodeClass::AccessCheck:
            return handleAccessCheck(ins);
        default:
            // An unknown class only warns. Nothing is emitted, so the instruction's destination is
            // not written.
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
    }
}

// Adds the immediate texel offset from the opcode's extended token, each part a signed 4-bit
// number from -8 to 7. All zeros leaves the operand mask untouched. For dims of 2, U = -1 and V =
// 2 become the constant vector (-1, 2) and W is ignored.
void DxbcCompiler::addConstOffset(const DxbcInstruction& ins, uint32_t dims, ImageOperands& operands) {
    if (ins.sampleControlsU == 0 && ins.sampleControlsV == 0 && ins.sampleControlsW == 0) return;
    const int32_t values[] = {ins.sampleControlsU, ins.sampleControlsV, ins.sampleControlsW};
    operands.mask |= spv::ImageOperandsConstOffsetMask;
    // SPIR-V vectors have at least two components, so a one-dimensional offset must be a plain
    // scalar constant.
    if (dims == 1) {
        operands.constOffset = builder_.i32Const(values[0]);
        return;
    }
    std::vector<uint32_t> parts;
    for (uint32_t i = 0; i < dims; ++i) parts.push_back(builder_.i32Const(values[i]));
    operands.constOffset = builder_.compositeConst(vectorType(DxbcValueType::S32, dims), parts);
}

// Stores what an image instruction returned. valueType is the texel's own type id, never the
// sparse struct's, while type and count describe the same value for the register store. Pass
// swizzled as false for a scalar result, which has no channels to pick from.
void DxbcCompiler::storeTexelResult(const DxbcInstruction& ins, uint32_t resultId, uint32_t valueType,
                                    DxbcValueType type, uint32_t count, bool sparse, uint8_t swizzle, bool swizzled) {
    uint32_t value = resultId;
    if (sparse) {
        // Member 1 of the sparse struct is the texel; see texelResultType.
        const uint32_t i1[] = {1};
        value = builder_.opCompositeExtract(valueType, resultId, i1);
    }
    DxbcValue v{type, count, value};
    // The swizzle belongs to the resource operand. It chooses which texel channels land in the
    // components the destination mask writes, so it is applied to the full four-component texel.
    if (swizzled) v = swizzleValue(v, swizzle, ins.dst[0].mask);
    storeDestination(ins.dst[0], v);
    // The shader may discard the residency code by naming a null register as second destination.
    // The texel still has to be unpacked from the struct in that case, which is why the two steps
    // test separately.
    if (sparse && ins.dstCount > 1 && ins.dst[1].type != DxbcOperandType::Null) {
        const uint32_t i0[] = {0};
        storeDestination(ins.dst[1], {DxbcValueType::U32, 1,
                                      builder_.opCompositeExtract(valueTypeId(DxbcValueType::U32), resultId, i0)});
    }
}

// Loads image and sampler at the point of use and pairs them. The image is loaded with its
// declared type, while imageTypeId, the colour or depth variant chosen by the caller, shapes only
// the combined type. handleSampling and handleGather deal with a variant id of 0 before calling.
uint32_t DxbcCompiler::sampledImage(uint32_t imageTypeId, const DxbcTextureSlot& tex, const DxbcSamplerSlot& smp) {
    const uint32_t image = builder_.opLoad(tex.imageTypeId, tex.varId);
    const uint32_t sampler = builder_.opLoad(smp.typeId, smp.varId);
    return builder_.opSampledImage(builder_.sampledImageTypeId(imageTypeId), image, sampler);
}

// Reads one texel by integer address, without a sampler. Sources are the address, the resource
// and, for multisample reads, the sample index.
void DxbcCompiler::handleFetch(const DxbcInstruction& ins) {
    const DxbcOperand& resource = ins.src[1];
    const DxbcTextureSlot& tex = textureSlot(static_cast<uint32_t>(resource.idx[0].offset));
    requireTyped(tex.kind);
    // A cube's texels are reached through a direction and a sampler only; SPIR-V has no fetch of one.
    if (tex.shape.dim == spv::DimCube) throw dxtr::DxtrError("DxbcCompiler: Fetching from a cube resource");
    const uint32_t dims = coordinate_dims(tex.shape.dim);
    // All four components are loaded because w carries the mip level. fitCoordinates derives the
    // coordinate separately, so address must stay available for the level below.
    const DxbcValue address = loadSource(ins.src[0], 0xF);
    const DxbcValue coord = fitCoordinates(address, tex.shape);
    ImageOperands operands;
    // A second destination marks the sparse form of an instruction; the other texel-returning
    // handlers use the same test.
    const bool sparse = ins.dstCount == 2;
    addConstOffset(ins, dims, operands);
    const bool multisample = ins.op == DxbcOpcode::LdMs || ins.op == static_cast<DxbcOpcode>(224);
    // SPIR-V allows a Lod operand on neither texel buffers nor multisampled images. When a
    // multisample read meets a single-sampled image, the level is fixed at 0 rather than taken
    // from w.
    if (tex.shape.dim != spv::DimBuffer && !tex.shape.multisampled) {
        operands.mask |= spv::ImageOperandsLodMask;
        operands.lod = multisample ? builder_.u32Const(0) : extract(address, 3).id;
    }
    // The sample index is passed on only if the image really is multisampled, since SPIR-V forbids
    // the Sample operand on others. On a single-sampled image src[2] is ignored.
    if (multisample && tex.shape.multisampled) {
        operands.mask |= spv::ImageOperandsSampleMask;
        operands.sample = loadSource(ins.src[2], 0x1).id;
    }
    const uint32_t valueType = vectorType(tex.valueType, 4);
    const uint32_t resultType = texelResultType(valueType, sparse);
    operands.sparse = sparse;
    const uint32_t image = builder_.opLoad(tex.imageTypeId, tex.varId);
    const uint32_t texel = builder_.opImageFetch(resultType, image, coord.id, operands);
    storeTexelResult(ins, texel, valueType, tex.valueType, 4, sparse, resource.swizzle, true);
}

// Sources 0 to 2 are coordinate, resource and sampler. Source 3 holds the reference, level, bias
// or x gradient, depending on the opcode, and source 4 the y gradient. The operand blocks come
// first and the emitting branch after them, so an opcode added to one must be added to the other.
void DxbcCompiler::handleSampling(const DxbcInstruction& ins) {
    const DxbcOperand& resource = ins.src[1];
    const DxbcTextureSlot& tex = textureSlot(static_cast<uint32_t>(resource.idx[0].offset));
    requireTyped(tex.kind);
    requireFiltered(tex.shape);
    const DxbcSamplerSlot& smp = samplerSlot(static_cast<uint32_t>(ins.src[2].idx[0].offset));
    const uint32_t dims = coordinate_dims(tex.shape.dim);
    const DxbcValue coord = fitCoordinates(loadSource(ins.src[0], 0xF), tex.shape);
    ImageOperands operands;
    const bool sparse = ins.dstCount == 2;
    addConstOffset(ins, dims, operands);
    const auto op = static_cast<uint32_t>(ins.op);
    const bool compare = ins.op == DxbcOpcode::SampleC || ins.op == DxbcOpcode::SampleClz || op == 229 || op == 233;
    uint32_t reference = 0;
    if (compare) reference = loadSource(ins.src[3], 0x1).id;
    if (ins.op == DxbcOpcode::SampleL || op == 228) {
        operands.mask |= spv::ImageOperandsLodMask;
        operands.lod = loadSource(ins.src[3], 0x1).id;
    }
    if (ins.op == DxbcOpcode::SampleB || op == 231) {
        operands.mask |= spv::ImageOperandsBiasMask;
        operands.bias = loadSource(ins.src[3], 0x1).id;
    }
    if (ins.op == DxbcOpcode::SampleD || op == 232) {
        // One mask bit per image dimension: dims of 2 gives 0x3, dims of 3 gives 0x7. An array
        // layer has no gradient and is not counted.
        const auto gradMask = static_cast<uint8_t>((1u << dims) - 1);
        operands.mask |= spv::ImageOperandsGradMask;
        operands.gradX = loadSource(ins.src[3], gradMask).id;
        operands.gradY = loadSource(ins.src[4], gradMask).id;
    }
    // The minimum-level clamp is the last source, whose index varies with the opcode, hence the
    // lookup from srcCount. A null operand means no clamp, and then the MinLod capability is not
    // requested either.
    if ((op == 230 || op == 231 || op == 232 || op == 233) && ins.src[ins.srcCount - 1].type != DxbcOperandType::Null) {
        builder_.requireCapability(spv::CapabilityMinLod);
        operands.mask |= spv::ImageOperandsMinLodMask;
        operands.minLod = loadSource(ins.src[ins.srcCount - 1], 0x1).id;
    }
    // A depth comparison returns a single scalar, an ordinary sample four components. The count
    // and swizzled arguments at the end must agree with this choice.
    const uint32_t valueType = compare ? valueTypeId(tex.valueType) : vectorType(tex.valueType, 4);
    const uint32_t resultType = texelResultType(valueType, sparse);
    operands.sparse = sparse;
    const uint32_t imageType = compare ? tex.depthTypeId : tex.colorTypeId;
    uint32_t result = 0;
    // An id of 0 means the slot has no image type for this use. A zero of the full result type is
    // stored instead, so the destination is still written; for a sparse form the null struct
    // unpacks as usual.
    if (imageType == 0) {
        warn(composeText("DxbcCompiler: ", ins.op, ": Unsupported image type"));
        result = builder_.nullConst(resultType);
    } else {
        const uint32_t si = sampledImage(imageType, tex, smp);
        if (ins.op == DxbcOpcode::Sample || op == 230 || ins.op == DxbcOpcode::SampleB || op == 231) {
            // An implicit level of detail comes from derivatives, which only pixel shaders have.
            requireStage(ins, DxbcProgramType::PixelShader);
            result = builder_.opImageSampleImplicitLod(resultType, si, coord.id, operands);
        } else if (ins.op == DxbcOpcode::SampleL || op == 228 || ins.op == DxbcOpcode::SampleD || op == 232) {
            result = builder_.opImageSampleExplicitLod(resultType, si, coord.id, operands);
        } else if (ins.op == DxbcOpcode::SampleC || op == 233) {
            // The comparison form with implicit level needs derivatives too, so it has the same
            // stage limit.
            requireStage(ins, DxbcProgramType::PixelShader);
            result = builder_.opImageSampleDrefImplicitLod(resultType, si, coord.id, reference, operands);
        } else if (ins.op == DxbcOpcode::SampleClz || op == 229) {
            // The level is pinned to 0 and passed explicitly, so no derivatives are needed and any
            // stage may use this form.
            operands.mask |= spv::ImageOperandsLodMask;
            operands.lod = builder_.f32Const(0.0f);
            result = builder_.opImageSampleDrefExplicitLod(resultType, si, coord.id, reference, operands);
        } else {
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
        }
    }
    storeTexelResult(ins, result, valueType, tex.valueType, compare ? 1 : 4, sparse, resource.swizzle, !compare);
}

// Fetches one channel of four neighbouring texels, or four comparison results. The forms with a
// programmable offset insert it as source 1, which moves the resource and sampler operands up by
// one.
void DxbcCompiler::handleGather(const DxbcInstruction& ins) {
    const auto op = static_cast<uint32_t>(ins.op);
    const bool position = ins.op == DxbcOpcode::Gather4Po || ins.op == DxbcOpcode::Gather4PoC || op == 221 || op == 222;
    const bool compare = ins.op == DxbcOpcode::Gather4C || ins.op == DxbcOpcode::Gather4PoC || op == 220 || op == 222;
    const DxbcOperand& resource = ins.src[position ? 2 : 1];
    const DxbcOperand& samplerOp = ins.src[position ? 3 : 2];
    const DxbcTextureSlot& tex = textureSlot(static_cast<uint32_t>(resource.idx[0].offset));
    requireTyped(tex.kind);
    requireFiltered(tex.shape);
    const DxbcSamplerSlot& smp = samplerSlot(static_cast<uint32_t>(samplerOp.idx[0].offset));
    const uint32_t dims = coordinate_dims(tex.shape.dim);
    const DxbcValue coord = fitCoordinates(loadSource(ins.src[0], 0xF), tex.shape);
    ImageOperands operands;
    const bool sparse = ins.dstCount == 2;
    if (position) {
        // An offset computed at run time needs the Offset operand and this capability. The
        // immediate offset of the other forms goes through addConstOffset.
        builder_.requireCapability(spv::CapabilityImageGatherExtended);
        operands.mask |= spv::ImageOperandsOffsetMask;
        operands.offset = loadSource(ins.src[1], static_cast<uint8_t>((1u << dims) - 1)).id;
    } else {
        addConstOffset(ins, dims, operands);
    }
    uint32_t reference = 0;
    // The reference follows the sampler as the last source, so counting from the end covers the
    // forms with and without an offset operand.
    if (compare) reference = loadSource(ins.src[ins.srcCount - 1], 0x1).id;
    // Unlike a comparison sample, a comparison gather returns four values, so the result is a
    // vector either way and is swizzled.
    const uint32_t valueType = vectorType(tex.valueType, 4);
    const uint32_t resultType = texelResultType(valueType, sparse);
    operands.sparse = sparse;
    const uint32_t imageType = compare ? tex.depthTypeId : tex.colorTypeId;
    uint32_t result = 0;
    if (imageType == 0) {
        warn(composeText("DxbcCompiler: ", ins.op, ": Unsupported image type"));
        result = builder_.nullConst(resultType);
    } else {
        const uint32_t si = sampledImage(imageType, tex, smp);
        if (compare) {
            result = builder_.opImageDrefGather(resultType, si, coord.id, reference, operands);
        } else {
            // The channel to gather is selected on the sampler operand. One that selects y is
            // decoded with swizzle 0x55, and 0x55 & 3 gives component 1. Comparison gathers take
            // no component.
            const uint32_t component = builder_.i32Const(static_cast<int32_t>(samplerOp.swizzle & 3));
            result = builder_.opImageGather(resultType, si, coord.id, component, operands);
        }
    }
    storeTexelResult(ins, result, valueType, tex.valueType, 4, sparse, resource.swizzle, true);
}

// Derivatives are needed to compute a level, hence the pixel shader check.
void DxbcCompiler::handleLodQuery(const DxbcInstruction& ins) {
    requireStage(ins, DxbcProgramType::PixelShader);
    const DxbcTextureSlot& tex = textureSlot(static_cast<uint32_t>(ins.src[1].idx[0].offset));
    requireTyped(tex.kind);
    requireFiltered(tex.shape);
    const DxbcSamplerSlot& smp = samplerSlot(static_cast<uint32_t>(ins.src[2].idx[0].offset));
    const uint32_t dims = coordinate_dims(tex.shape.dim);
    // SPIR-V's level query takes the coordinate without an array layer, so just the image's
    // dimensions are loaded and fitCoordinates is not used.
    const DxbcValue coord = loadSource(ins.src[0], static_cast<uint8_t>((1u << dims) - 1));
    const uint32_t vec2 = vectorType(DxbcValueType::F32, 2);
    const uint32_t lod = builder_.opImageQueryLod(vec2, sampledImage(tex.colorTypeId, tex, smp), coord.id);
    const uint32_t zero = builder_.f32Const(0.0f);
    // A composite may be built from a vector and scalars together: the query's two results fill x
    // and y, and z and w become 0.
    const uint32_t parts[] = {lod, zero, zero};
    const DxbcValue v{DxbcValueType::F32, 4, builder_.opCompositeConstruct(vectorType(DxbcValueType::F32, 4), parts)};
    storeDestination(ins.dst[0], swizzleValue(v, ins.src[1].swizzle, ins.dst[0].mask));
}

// Returns the size of one mip level in x to z and the level count in w. returnType 2 gives
// integers, 1 gives floats with reciprocal sizes, and other values give plain floats.
void DxbcCompiler::handleResInfo(const DxbcInstruction& ins) {
    const DxbcOperand& resource = ins.src[1];
    const uint32_t returnType = (ins.controls >> 11) & 3;
    const DxbcValue level = bitcast(loadSource(ins.src[0], 0x1), DxbcValueType::U32);
    const DxbcBufferDescription info = describeBuffer(resource);
    // describeBuffer also accepts thread-group shared memory, which has no image to query.
    if (info.sharedMemory) throw dxtr::DxtrError("DxbcCompiler: Invalid operand type for buffer: TGSM");
    requireTyped(info.kind);
    DxbcValue size = queryImageSize(resource, level);
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    uint32_t levels = 0;
    // SPIR-V can query levels only on a sampled, single-sampled image that is not a buffer. The
    // others have one level, so a constant stands in.
    if (info.shape.multisampled || info.shape.sampled != 1 || info.shape.dim == spv::DimBuffer) {
        levels = builder_.u32Const(1);
    } else {
        levels = builder_.opImageQueryLevels(u32, loadImage(info.typeId, info.varId));
    }
    // A level past the end yields a size of zero while the level count is still reported: asking
    // for level 5 of an image with 4 levels gives zeros and w = 4.
    const uint32_t inRange = builder_.opULessThan(builder_.boolTypeId(), level.id, levels);
    size.id = builder_.opSelect(vectorType(size), inRange, size.id, zeroValue(DxbcValueType::U32, size.count).id);
    DxbcValue result;
    if (returnType == 2) {
        std::vector<uint32_t> parts;
        // A 256x128 image with 9 levels becomes (256, 128, 0, 9). The padding keeps the level
        // count in w whatever the number of dimensions.
        for (uint32_t i = 0; i < size.count; ++i) parts.push_back(extract(size, i).id);
        while (parts.size() < 3) parts.push_back(builder_.u32Const(0));
        parts.push_back(levels);
        result = compose(DxbcValueType::U32, parts);
    } else {
        const uint32_t f32 = valueTypeId(DxbcValueType::F32);
        std::vector<uint32_t> parts;
        uint32_t sizeCount = size.count;
        uint32_t layers = 0;
        // The layer count is the last size component and must not be inverted. It is split off
        // here and added back after the reciprocals: 256x128 with 6 layers gives (1/256, 1/128, 6,
        // levels).
        if (returnType == 1 && info.shape.arrayed) {
            --sizeCount;
            layers = builder_.opConvertUToF(f32, extract(size, sizeCount).id);
        }
        for (uint32_t i = 0; i < sizeCount; ++i) {
            uint32_t c = builder_.opConvertUToF(f32, extract(size, i).id);
            if (returnType == 1) c = builder_.opFDiv(f32, builder_.f32Const(1.0f), c);
            parts.push_back(c);
        }
        // Result ids are never 0 in SPIR-V, so 0 can mean that no layer count was split off.
        if (layers != 0) parts.push_back(layers);
        while (parts.size() < 3) parts.push_back(builder_.f32Const(0.0f));
        parts.push_back(builder_.opConvertUToF(f32, levels));
        result = compose(DxbcValueType::F32, parts);
    }
    storeDestination(ins.dst[0], swizzleValue(result, resource.swizzle, ins.dst[0].mask));
}

void DxbcCompiler::handleSampleInfo(const DxbcInstruction& ins) {
    DxbcValue count = sampleCount(ins.src[0]);
    // Bit 11 of the opcode token asks for an integer result; without it the count is converted to
    // float.
    if (!((ins.controls >> 11) & 1))
        count = {DxbcValueType::F32, 1, builder_.opConvertUToF(valueTypeId(DxbcValueType::F32), count.id)};
    storeDestination(ins.dst[0], count);
}

// Looks up a sample's position in a private table indexed by count + index. With power-of-two
// counts the ranges do not overlap: 4 samples use entries 4 to 7, 8 samples use 8 to 15. Sample 2
// of 4 reads entry 6.
void DxbcCompiler::handleSamplePos(const DxbcInstruction& ins) {
    const uint32_t table = declareSamplePositions();
    const DxbcValue count = sampleCount(ins.src[0]);
    const DxbcValue index = bitcast(loadSource(ins.src[1], 0x1), DxbcValueType::U32);
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t boolType = builder_.boolTypeId();
    const uint32_t valid =
        builder_.opLogicalAnd(boolType, builder_.opULessThanEqual(boolType, count.id, builder_.u32Const(16)),
                              builder_.opULessThan(boolType, index.id, count.id));
    // Invalid pairs fall back to entry 0, which no valid pair reaches because a valid count is at
    // least 1. The checks also cap the entry at 16 + 15 = 31, so the access below cannot run past
    // that.
    const uint32_t entry =
        builder_.opSelect(u32, valid, builder_.opIAdd(u32, count.id, index.id), builder_.u32Const(0));
    const uint32_t vec2 = vectorType(DxbcValueType::F32, 2);
    const uint32_t idx[] = {entry};
    const uint32_t position = builder_.opLoad(
        vec2, builder_.opAccessChain(builder_.pointerTypeId(vec2, spv::StorageClassPrivate), table, idx));
    const uint32_t parts[] = {position, builder_.f32PairConst(0.0f, 0.0f)};
    const DxbcValue v{DxbcValueType::F32, 4, builder_.opCompositeConstruct(vectorType(DxbcValueType::F32, 4), parts)};
    storeDestination(ins.dst[0], swizzleValue(v, ins.src[0].swizzle, ins.dst[0].mask));
}

void DxbcCompiler::handleUavTypedRead(const DxbcInstruction& ins) {
    const DxbcOperand& uav = ins.src[1];
    // The register's index alone would name a UAV for a shader resource operand, one the first pass never
    // saw read and so declared without the format a typed read needs.
    if (uav.type != DxbcOperandType::UnorderedAccessView)
        throw dxtr::DxtrError(composeText("DxbcCompiler: Invalid operand type for typed UAV load: ", uav.type));
    const auto index = static_cast<uint32_t>(uav.idx[0].offset);
    // The access masks have 64 bits, and shifting by 64 or more is undefined in C++, so the check
    // must precede the shift.
    if (index >= 64) throw std::out_of_range("invalid array<T, N> subscript");
    // Reads go in the first mask; handleUavTypedWrite passes its bit in the second.
    trackUavAccess(uint64_t{1} << index, 0);
    const DxbcUavSlot& slot = uavSlot(index);
    requireTyped(slot.kind);
    const DxbcValue coord = fitCoordinates(loadSource(ins.src[0], 0xF), slot.shape);
    ImageOperands operands;
    // A nonzero coherence is the memory scope in which other invocations' writes must be visible
    // to this read. SPIR-V requires NonPrivateTexel together with MakeTexelVisible.
    if (slot.coherence != 0) {
        operands.mask = spv::ImageOperandsMakeTexelVisibleMask | spv::ImageOperandsNonPrivateTexelMask;
        operands.makeTexelVisible = builder_.u32Const(slot.coherence);
    }
    const bool sparse = ins.dstCount == 2;
    const uint32_t valueType = vectorType(slot.valueType, 4);
    const uint32_t resultType = texelResultType(valueType, sparse);
    operands.sparse = sparse;
    const uint32_t texel =
        builder_.opImageRead(resultType, loadImage(slot.imageTypeId, slot.varId), coord.id, operands);
    storeTexelResult(ins, texel, valueType, slot.valueType, 4, sparse, uav.swizzle, true);
}

void DxbcCompiler::handleUavTypedWrite(const DxbcInstruction& ins) {
    const DxbcOperand& uav = ins.dst[0];
    // Only a UAV's image can be written: a shader resource's texture is sampled, and Vulkan has no
    // writes to it.
    if (uav.type != DxbcOperandType::UnorderedAccessView)
        throw dxtr::DxtrError(composeText("DxbcCompiler: Invalid operand type for typed store: ", uav.type));
    const auto index = static_cast<uint32_t>(uav.idx[0].offset);
    if (index >= 64) throw std::out_of_range("invalid array<T, N> subscript");
    const DxbcBufferDescription info = describeBuffer(uav);
    requireTyped(info.kind);
    trackUavAccess(0, uint64_t{1} << index);
    ImageOperands operands;
    // The counterpart of the read's visibility operand: the written texel is made available to the
    // same kind of scope, so a coherent read elsewhere can observe it.
    if (info.coherence != 0) {
        operands.mask = spv::ImageOperandsMakeTexelAvailableMask | spv::ImageOperandsNonPrivateTexelMask;
        operands.makeTexelAvailable = builder_.u32Const(info.coherence);
    }
    const DxbcValue coord = fitCoordinates(loadSource(ins.src[0], 0xF), info.shape);
    // An image write replaces the whole texel, so all four components are loaded regardless of the
    // destination's mask.
    DxbcValue value = loadSource(ins.src[1], 0xF);
    // The texel's component type must match the image's. The bits are reinterpreted, not
    // converted: a float 1.0 written as an unsigned value becomes 0x3F800000.
    if (value.type != info.valueType) value = bitcast(value, info.valueType);
    builder_.opImageWrite(loadImage(info.typeId, info.varId), coord.id, value.id, operands);
}

// Turns the residency code a sparse instruction stored into a shader boolean: all ones if every
// texel it touched was resident, otherwise 0.
void DxbcCompiler::handleAccessCheck(const DxbcInstruction& ins) {
    builder_.requireCapability(spv::CapabilitySparseResidency);
    // The source is read through the destination's mask, so the first extracted component is the
    // one belonging to the first written component.
    const DxbcValue status = bitcast(loadSource(ins.src[0], ins.dst[0].mask), DxbcValueType::U32);
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t resident = builder_.opImageSparseTexelsResident(builder_.boolTypeId(), extract(status, 0).id);
    storeDestination(
        ins.dst[0],
        {DxbcValueType::U32, 1, builder_.opSelect(u32, resident, builder_.u32Const(0xFFFFFFFF), builder_.u32Const(0))});
}
