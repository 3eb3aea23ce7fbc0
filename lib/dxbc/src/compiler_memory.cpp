// The compiler's buffer and shared-memory access, atomics, UAV counters and barriers.
#include <bit>

#include "compiler_state.hpp"

// Emits SPIR-V for raw and structured buffer access, size queries, atomics, UAV counters and sync
// instructions. Reads and writes first note the UAV they touch, then let describeBuffer tell which
// of three forms backs the memory: a shared array, a storage buffer or a texel image. That form
// selects between access chains and image instructions, while the description's coherence selects
// the operands that order the access. With raw access chains enabled, neighbouring components of a
// storage buffer go in one vector access; the other paths go word by word.
MemoryAccessOperands DxbcCompiler::memoryOperands(const DxbcBufferDescription& info, bool store) {
    MemoryAccessOperands m;
    // The option comes first and returns, so for shared memory it overrides the coherence in the
    // description.
    if (info.sharedMemory && input_.options.volatileSharedMemory) {
        // A store makes its value available to the scope and a load makes others' values visible.
        // SPIR-V allows either flag only together with the non-private one.
        m.mask = spv::MemoryAccessVolatileMask | spv::MemoryAccessNonPrivatePointerMask |
                 (store ? spv::MemoryAccessMakePointerAvailableMask : spv::MemoryAccessMakePointerVisibleMask);
        (store ? m.makeAvailable : m.makeVisible) = builder_.u32Const(spv::ScopeWorkgroup);
        return m;
    }
    // Here 0 means that no ordering is asked for, and the access gets no operands at all.
    if (info.coherence != 0) {
        m.mask = spv::MemoryAccessNonPrivatePointerMask;
        // Coherence within one invocation needs no availability or visibility step, as no other
        // invocation takes part. Wider scopes add the flag with the scope as its operand.
        if (info.coherence != spv::ScopeInvocation) {
            m.mask |= store ? spv::MemoryAccessMakePointerAvailableMask : spv::MemoryAccessMakePointerVisibleMask;
            (store ? m.makeAvailable : m.makeVisible) = builder_.u32Const(info.coherence);
        }
    }
    return m;
}

// The image counterpart of memoryOperands, with the same rules for coherence. Shared memory has no
// case here because it is never backed by an image.
ImageOperands DxbcCompiler::texelOperands(const DxbcBufferDescription& info, bool store) {
    ImageOperands o;
    if (info.coherence != 0) {
        o.mask = spv::ImageOperandsNonPrivateTexelMask;
        if (info.coherence != spv::ScopeInvocation) {
            o.mask |= store ? spv::ImageOperandsMakeTexelAvailableMask : spv::ImageOperandsMakeTexelVisibleMask;
            (store ? o.makeTexelAvailable : o.makeTexelVisible) = builder_.u32Const(info.coherence);
        }
    }
    return o;
}

// Returns the largest power of two known to divide the address of component `first`. It must never
// be too large, because the driver may rely on the alignment it is told.
uint32_t DxbcCompiler::rawChainAlignment(const DxbcBufferDescription& info, const DxbcOperand* offsetOperand,
                                         uint32_t first) {
    // Buffers are addressed in 32-bit words, so 4 holds even when nothing is known about the
    // offset.
    uint32_t a = 4;
    if (info.kind == DxbcResourceKind::Structured && offsetOperand != nullptr &&
        offsetOperand->type == DxbcOperandType::Imm32) {
        // An element's address is index times stride plus offset, so the lowest bit set in either
        // stride or offset divides it for every index. Stride 16 with offset 8 gives 24, whose
        // lowest set bit is 8.
        const uint32_t v = offsetOperand->imm[0] | info.stride;
        // With no bit set there is no limit from these values, so the largest 32-bit power of two
        // stands in until the steps below reduce it.
        a = v == 0 ? 0x80000000u : (v & (~v + 1));
        // The start of the buffer is itself aligned only to this limit, so no address inside can
        // be promised more. A limit of 0 leaves the value uncapped.
        const uint64_t limit = input_.options.minStorageBufferAlignment;
        if (limit != 0 && limit < a) a = static_cast<uint32_t>(limit);
    }
    // Moving on by `first` words can lower the alignment: 16 with first 2 gives 16 | 8 = 24 and so
    // 8, while first 0 leaves it unchanged.
    const uint32_t v = a | (4 * first);
    return v & (~v + 1);
}

uint32_t DxbcCompiler::rawChainPointer(const DxbcBufferDescription& info, uint32_t elementType,
                                       const DxbcValue& byteOffset, uint32_t structIndex, uint32_t first) {
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    uint32_t offset = bitcast(byteOffset, DxbcValueType::U32).id;
    // Components are 4 bytes apart, so a run that starts at z adds 8 to the byte offset.
    if (first != 0) offset = builder_.opIAdd(u32, offset, builder_.u32Const(4 * first));
    const bool structured = info.kind == DxbcResourceKind::Structured;
    // A structured access passes stride, index and offset within the element, with bounds handled
    // per element. A raw one sets stride and index to 0, lets the byte offset do all the
    // addressing, and has its bounds handled per component.
    return builder_.opRawAccessChain(
        builder_.pointerTypeId(elementType, spv::StorageClassStorageBuffer), info.varId,
        builder_.u32Const(structured ? info.stride : 0), structured ? structIndex : builder_.u32Const(0), offset,
        structured ? kSpvRawAccessChainRobustnessPerElementNV : kSpvRawAccessChainRobustnessPerComponentNV);
}

void DxbcCompiler::handleBufferRead(const DxbcInstruction& ins) {
    // Opcode 227 shares the operand layout of the structured load: the index in the first source
    // and the byte offset in the second.
    const bool structured = ins.op == DxbcOpcode::LdStructured || ins.op == static_cast<DxbcOpcode>(227);
    // The resource is the last source in both layouts, so it is found from the count.
    const DxbcOperand& resource = ins.src[ins.srcCount - 1];
    // Recorded as a read. The mask keeps the shift below 64, the width of the tracking word.
    if (resource.type == DxbcOperandType::UnorderedAccessView)
        trackUavAccess(uint64_t{1} << (static_cast<uint32_t>(resource.idx[0].offset) & 63), 0);
    const DxbcBufferDescription info = describeBuffer(resource);
    requireWordBuffer(info);
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t s32 = valueTypeId(DxbcValueType::S32);
    uint32_t image = 0;
    // Only the texel form needs a loaded image; the other two are reached through pointers.
    if (!info.sharedMemory && !info.storageBuffer) image = loadImage(info.typeId, info.varId);
    // Just the two plain loads may use raw chains; the other opcodes handled here go word by word.
    const bool rawChain = rawAccessChainsEnabled_ && info.storageBuffer &&
                          (ins.op == DxbcOpcode::LdRaw || ins.op == DxbcOpcode::LdStructured);
    const DxbcOperand& dst = ins.dst[0];
    // Collects the source components that the destination really needs, each once. A destination
    // mask of 0x3 whose swizzle picks z twice gives 0x4, a single load.
    uint32_t wanted = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (dst.mask & (1u << i)) wanted |= 1u << ((resource.swizzle >> (2 * i)) & 3);
    if (wanted == 0) return;

    const DxbcOperand& offsetOperand = ins.src[structured ? 1 : 0];
    const DxbcValue byteOffset = bitcast(loadSource(offsetOperand, 0x1), DxbcValueType::S32);
    uint32_t structIndex = 0;
    uint32_t address = 0;
    if (structured) {
        structIndex = bitcast(loadSource(ins.src[0], 0x1), DxbcValueType::S32).id;
        // The address counts 32-bit words. Index 2 with a stride of 16 bytes and a byte offset of
        // 8 gives 2 * 4 + 2 = 10.
        address = builder_.opIAdd(
            s32, builder_.opIMul(s32, structIndex, builder_.i32Const(static_cast<int32_t>(info.stride / 4))),
            builder_.opShiftRightLogical(s32, byteOffset.id, builder_.i32Const(2)));
    } else {
        // A raw buffer has only the byte offset: 20 becomes word 5.
        address = builder_.opShiftRightLogical(s32, byteOffset.id, builder_.i32Const(2));
    }

    // Indexed by source component, not by destination; entries that were not wanted stay 0 and are
    // not used.
    std::array<uint32_t, 4> read = {};
    uint32_t residency = 0;
    // A second destination asks for the residency status of the access.
    const bool status = ins.dstCount == 2;
    if (rawChain) {
        // Joins neighbouring wanted components into one load. For 0xB the first run is x and y,
        // the second w alone.
        for (uint32_t e = 0; e < 4;) {
            if (!(wanted & (1u << e))) {
                ++e;
                continue;
            }
            uint32_t r = 0;
            while (e + r < 4 && (wanted & (1u << (e + r)))) ++r;
            // SPIR-V has no vector of one component, so a run of one uses the scalar type, and its
            // value needs no extraction below.
            const uint32_t elementType = r == 1 ? u32 : builder_.vectorTypeId(u32, r);
            const uint32_t p = rawChainPointer(info, elementType, byteOffset, structIndex, e);
            MemoryAccessOperands m = memoryOperands(info, false);
            m.mask |= spv::MemoryAccessAlignedMask;
            // The alignment is worked out per run, since each run starts at another component.
            m.alignment = rawChainAlignment(info, &offsetOperand, e);
            const uint32_t v = builder_.opLoad(elementType, p, m);
            for (uint32_t k = 0; k < r; ++k) {
                const uint32_t at[] = {k};
                read[e + k] = r == 1 ? v : builder_.opCompositeExtract(u32, v, at);
            }
            e += r;
        }
    } else {
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(wanted & (1u << c))) continue;
            const uint32_t element = builder_.opIAdd(s32, address, builder_.i32Const(static_cast<int32_t>(c)));
            if (info.sharedMemory) {
                // Shared memory is an array of words by itself, so one index reaches the element.
                const uint32_t idx[] = {element};
                read[c] = builder_.opLoad(u32, builder_.opAccessChain(info.typeId, info.varId, idx),
                                          memoryOperands(info, false));
            } else if (info.storageBuffer) {
                // A storage buffer wraps its words in a block: index 0 picks the array member, the
                // second index the word.
                const uint32_t idx[] = {builder_.u32Const(0), element};
                read[c] = builder_.opLoad(u32, builder_.opAccessChain(info.typeId, info.varId, idx),
                                          memoryOperands(info, false));
            } else {
                const uint32_t uvec4 = builder_.vectorTypeId(u32, 4);
                ImageOperands o = texelOperands(info, false);
                // Only the first texel read asks for the status. After it `residency` holds an id,
                // so the remaining reads are ordinary ones.
                const bool sparse = status && residency == 0;
                o.sparse = sparse;
                const uint32_t resultType = texelResultType(uvec4, sparse);
                uint32_t texel = 0;
                // A UAV is a storage image and takes OpImageRead, a shader resource is a sampled
                // one and takes OpImageFetch. Neither instruction accepts the other kind.
                if (resource.type == DxbcOperandType::UnorderedAccessView) {
                    texel = builder_.opImageRead(resultType, image, element, o);
                } else if (resource.type == DxbcOperandType::Resource) {
                    texel = builder_.opImageFetch(resultType, image, element, o);
                } else {
                    throw dxtr::DxtrError("DxbcCompiler: Invalid operand type for strucured/raw load");
                }
                // A sparse read returns a structure of the status code and the texel, which has to
                // be taken apart before the word can be used.
                if (sparse) {
                    const uint32_t i0[] = {0};
                    const uint32_t i1[] = {1};
                    residency = builder_.opCompositeExtract(u32, texel, i0);
                    texel = builder_.opCompositeExtract(uvec4, texel, i1);
                }
                // Each texel holds one word of the buffer, in its first component.
                const uint32_t i0[] = {0};
                read[c] = builder_.opCompositeExtract(u32, texel, i0);
            }
        }
    }
    // Puts the loaded words into destination order. A component named twice by the swizzle uses
    // the same id twice.
    std::vector<uint32_t> parts;
    for (uint32_t i = 0; i < 4; ++i)
        if (dst.mask & (1u << i)) parts.push_back(read[(resource.swizzle >> (2 * i)) & 3]);
    storeDestination(dst, compose(DxbcValueType::U32, parts));
    if (status && residency != 0 && ins.dst[1].type != DxbcOperandType::Null)
        storeDestination(ins.dst[1], {DxbcValueType::U32, 1, residency});
}

void DxbcCompiler::handleBufferWrite(const DxbcInstruction& ins) {
    const bool structured = ins.op == DxbcOpcode::StoreStructured;
    const DxbcOperand& dst = ins.dst[0];
    // Recorded as a write only; handleAtomic records both.
    if (dst.type == DxbcOperandType::UnorderedAccessView)
        trackUavAccess(0, uint64_t{1} << (static_cast<uint32_t>(dst.idx[0].offset) & 63));
    // Loading with the destination mask packs the value: it holds just the written components,
    // without gaps. The code below has to translate component numbers with packedIndex.
    const DxbcValue value = bitcast(loadSource(ins.src[ins.srcCount - 1], dst.mask), DxbcValueType::U32);
    const DxbcBufferDescription info = describeBuffer(dst);
    requireWordBuffer(info);
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t s32 = valueTypeId(DxbcValueType::S32);
    uint32_t image = 0;
    if (!info.sharedMemory && !info.storageBuffer) image = loadImage(info.typeId, info.varId);
    const bool rawChain = rawAccessChainsEnabled_ && info.storageBuffer;
    const DxbcOperand& offsetOperand = ins.src[structured ? 1 : 0];
    const DxbcValue byteOffset = bitcast(loadSource(offsetOperand, 0x1), DxbcValueType::S32);
    uint32_t structIndex = 0;
    uint32_t address = 0;
    if (structured) {
        structIndex = bitcast(loadSource(ins.src[0], 0x1), DxbcValueType::S32).id;
        address = builder_.opIAdd(
            s32, builder_.opIMul(s32, structIndex, builder_.i32Const(static_cast<int32_t>(info.stride / 4))),
            builder_.opShiftRightLogical(s32, byteOffset.id, builder_.i32Const(2)));
    } else {
        address = builder_.opShiftRightLogical(s32, byteOffset.id, builder_.i32Const(2));
    }
    // Gives the place of component c in the packed value by counting the mask bits below it. With
    // mask 0xD, z is at 1 and w at 2.
    const auto packedIndex = [&](uint32_t c) {
        return static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(dst.mask) & ((1u << c) - 1)));
    };
    if (rawChain) {
        // Stores each run of neighbouring components at once. A gap in the mask must split the
        // store, or the word in between would be overwritten.
        for (uint32_t e = 0; e < 4;) {
            if (!(dst.mask & (1u << e))) {
                ++e;
                continue;
            }
            uint32_t r = 0;
            while (e + r < 4 && (dst.mask & (1u << (e + r)))) ++r;
            const uint32_t elementType = r == 1 ? u32 : builder_.vectorTypeId(u32, r);
            uint32_t stored = 0;
            const uint32_t o = packedIndex(e);
            // A run as long as the value covers all of it, so it is stored as it is. Mask 0xB has
            // a value of three components: its run x, y is shuffled out as 0 and 1, and w is
            // extracted from place 2.
            if (r == value.count) {
                stored = value.id;
            } else if (r == 1) {
                stored = extract(value, o).id;
            } else {
                std::vector<uint32_t> sel;
                for (uint32_t k = 0; k < r; ++k) sel.push_back(o + k);
                stored = builder_.opVectorShuffle(elementType, value.id, value.id, sel);
            }
            MemoryAccessOperands m = memoryOperands(info, true);
            m.mask |= spv::MemoryAccessAlignedMask;
            m.alignment = rawChainAlignment(info, &offsetOperand, e);
            builder_.opStore(rawChainPointer(info, elementType, byteOffset, structIndex, e), stored, m);
            e += r;
        }
        return;
    }
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(dst.mask & (1u << c))) continue;
        const uint32_t component = extract(value, packedIndex(c)).id;
        // The first component lies at the address itself, so no addition is emitted for it.
        const uint32_t element =
            c == 0 ? address : builder_.opIAdd(s32, address, builder_.i32Const(static_cast<int32_t>(c)));
        if (info.sharedMemory) {
            const uint32_t idx[] = {element};
            builder_.opStore(builder_.opAccessChain(info.typeId, info.varId, idx), component,
                             memoryOperands(info, true));
        } else if (info.storageBuffer) {
            const uint32_t idx[] = {builder_.u32Const(0), element};
            builder_.opStore(builder_.opAccessChain(info.typeId, info.varId, idx), component,
                             memoryOperands(info, true));
        } else {
            // Shared memory and storage buffers were dealt with above. Of the image-backed
            // operands only a UAV can be written.
            if (dst.type != DxbcOperandType::UnorderedAccessView)
                throw dxtr::DxtrError("DxbcCompiler: Invalid operand type for strucured/raw store");
            // The texel operand is given four components, so the word is repeated to fill them.
            const uint32_t parts[] = {component, component, component, component};
            builder_.opImageWrite(image, element, builder_.opCompositeConstruct(builder_.vectorTypeId(u32, 4), parts),
                                  texelOperands(info, true));
        }
    }
}

// Used alone by handleBufferSize, which also accepts typed buffers: an element count makes sense
// for them even though word addressing does not.
void DxbcCompiler::requireBufferShape(const DxbcBufferDescription& info) {
    // Raw and structured instructions address words of a buffer; a texture has no such addresses.
    if (info.shape.dim != spv::DimBuffer)
        throw dxtr::DxtrError("DxbcCompiler: Raw or structured access to a resource that is not a buffer");
}

// The stricter check for reads and writes. The shape is tested first, so a texture is reported as
// not being a buffer, whatever its kind.
void DxbcCompiler::requireWordBuffer(const DxbcBufferDescription& info) {
    requireBufferShape(info);
    // A typed buffer's elements are texels of its format, not words; read or written as words they would
    // be unsigned texels of an image whose sampled type may be another.
    if (info.kind == DxbcResourceKind::Typed)
        throw dxtr::DxtrError("DxbcCompiler: Raw or structured access to a typed resource");
}

void DxbcCompiler::handleBufferSize(const DxbcInstruction& ins) {
    const DxbcBufferDescription info = describeBuffer(ins.src[0]);
    requireBufferShape(info);
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    uint32_t size = 0;
    // Shared memory has no size query in this form, so it is refused before a storage path is
    // chosen.
    if (info.sharedMemory) throw dxtr::DxtrError("DxbcCompiler: Invalid operand type for buffer: TGSM");
    if (info.storageBuffer) {
        // Gives the number of 32-bit words in the array, member 0 of the block. The texel form
        // below counts texels, which are also words for raw and structured buffers.
        size = builder_.opArrayLength(u32, info.varId, 0);
    } else {
        size = builder_.opImageQuerySize(u32, loadImage(info.typeId, info.varId));
    }
    if (info.kind == DxbcResourceKind::Structured) {
        // Turns words into elements: 256 words with a stride of 16 bytes give 64. The lower bound
        // of 1 keeps a stride below 4 from dividing by zero.
        size = builder_.opUDiv(u32, size, builder_.u32Const(std::max(info.stride / 4, 1u)));
    } else if (info.kind == DxbcResourceKind::Raw) {
        // A raw buffer reports bytes, so 64 words give 256. A typed buffer falls through with its
        // texel count.
        size = builder_.opIMul(u32, size, builder_.u32Const(4));
    }
    storeDestination(ins.dst[0], {DxbcValueType::U32, 1, size});
}

void DxbcCompiler::handleAtomic(const DxbcInstruction& ins) {
    // With two destinations the first receives the old value and the second is the memory; with
    // one, the memory is the only destination.
    const bool immediate = ins.dstCount == 2;
    const DxbcOperand& memory = ins.dst[ins.dstCount - 1];
    // Atomics write; a shader resource is read-only, and a typed one has no texel pointers in Vulkan.
    if (memory.type != DxbcOperandType::UnorderedAccessView && memory.type != DxbcOperandType::ThreadGroupSharedMemory)
        throw dxtr::DxtrError(composeText("DxbcCompiler: Invalid operand type for atomic: ", memory.type));
    if (memory.type == DxbcOperandType::UnorderedAccessView) {
        const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(memory.idx[0].offset) & 63);
        // An atomic both reads and writes, so the UAV's bit goes into both masks.
        trackUavAccess(bit, bit);
    }
    const DxbcBufferDescription info = describeBuffer(memory);
    const DxbcValuePointer pointer = elementPointer(memory, ins.src[0]);
    // Atomics work on 32-bit integers only; Direct3D has no float UAV atomics of this kind either.
    if (pointer.type != DxbcValueType::U32 && pointer.type != DxbcValueType::S32)
        throw dxtr::DxtrError("DxbcCompiler: Atomic on a resource that does not hold integers");
    const uint32_t type = valueTypeId(pointer.type);
    std::vector<uint32_t> values;
    // The first source is the address, already used for the pointer, so the values start at 1.
    // They are converted to the element type because SPIR-V requires the value, the result and the
    // pointee to have the same type.
    for (uint32_t i = 1; i < ins.srcCount; ++i) values.push_back(bitcast(loadSource(ins.src[i], 0x1), pointer.type).id);
    uint32_t scope = 0;
    uint32_t semantics = 0;
    // Shared memory is seen by one workgroup only, while a UAV can be reached by others on the
    // queue family. The semantics also differ by storage: shared memory, storage buffer and image
    // each have their own mask.
    if (info.sharedMemory) {
        scope = builder_.u32Const(spv::ScopeWorkgroup);
        semantics = builder_.u32Const(0x108);
    } else {
        scope = builder_.u32Const(spv::ScopeQueueFamily);
        semantics = builder_.u32Const(info.storageBuffer ? 0x48 : 0x808);
    }
    if (values.empty()) throw dxtr::DxtrError("DxbcCompiler: Atomic without a value");
    const uint32_t v = values[0];
    uint32_t result = 0;
    switch (ins.op) {
        case DxbcOpcode::AtomicAnd:
        case DxbcOpcode::ImmAtomicAnd:
            result = builder_.opAtomicAnd(type, pointer.id, scope, semantics, v);
            break;
        case DxbcOpcode::AtomicOr:
        case DxbcOpcode::ImmAtomicOr:
            result = builder_.opAtomicOr(type, pointer.id, scope, semantics, v);
            break;
        case DxbcOpcode::AtomicXor:
        case DxbcOpcode::ImmAtomicXor:
            result = builder_.opAtomicXor(type, pointer.id, scope, semantics, v);
            break;
        case DxbcOpcode::AtomicIAdd:
        case DxbcOpcode::ImmAtomicIAdd:
            result = builder_.opAtomicIAdd(type, pointer.id, scope, semantics, v);
            break;
        case DxbcOpcode::AtomicIMax:
        case DxbcOpcode::ImmAtomicIMax:
            // The opcode decides how the bits are compared, not the element type. Between
            // 0xFFFFFFFF and 1, the signed maximum is 1 and the unsigned one 0xFFFFFFFF.
            result = builder_.opAtomicSMax(type, pointer.id, scope, semantics, v);
            break;
        case DxbcOpcode::AtomicIMin:
        case DxbcOpcode::ImmAtomicIMin:
            result = builder_.opAtomicSMin(type, pointer.id, scope, semantics, v);
            break;
        case DxbcOpcode::AtomicUMax:
        case DxbcOpcode::ImmAtomicUMax:
            result = builder_.opAtomicUMax(type, pointer.id, scope, semantics, v);
            break;
        case DxbcOpcode::AtomicUMin:
        case DxbcOpcode::ImmAtomicUMin:
            result = builder_.opAtomicUMin(type, pointer.id, scope, semantics, v);
            break;
        case DxbcOpcode::ImmAtomicExch:
            result = builder_.opAtomicExchange(type, pointer.id, scope, semantics, v);
            break;
        case DxbcOpcode::AtomicCmpStore:
        case DxbcOpcode::ImmAtomicCmpExch:
            // This form needs the comparand and the new value; the check above ensured only one.
            if (values.size() < 2) throw dxtr::DxtrError("DxbcCompiler: Atomic without a value");
            // The sources come as comparand, then new value, and the call takes them the other way
            // round. The 0 is the semantics for a failed comparison, which writes nothing.
            result = builder_.opAtomicCompareExchange(type, pointer.id, scope, semantics, builder_.u32Const(0),
                                                      values[1], values[0]);
            break;
        default:
            warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
            return;
    }
    // SPIR-V atomics return the value from before the operation. The forms without a result drop
    // it.
    if (immediate) storeDestination(ins.dst[0], {pointer.type, 1, result});
}

void DxbcCompiler::handleCounter(const DxbcInstruction& ins) {
    const auto index = static_cast<uint32_t>(ins.dst[1].idx[0].offset);
    DxbcUavSlot& slot = uavSlot(index);
    // The counter is a buffer of its own, declared at the first use of the UAV's counter and kept
    // in the slot, so that later instructions work on the same one.
    if (slot.counterId == 0) slot.counterId = declareUavCounter(index);
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t idx[] = {builder_.i32Const(0)};
    const uint32_t p =
        builder_.opAccessChain(builder_.pointerTypeId(u32, spv::StorageClassStorageBuffer), slot.counterId, idx);
    const uint32_t scope = builder_.u32Const(spv::ScopeQueueFamily);
    const uint32_t semantics = builder_.u32Const(0x48);
    const uint32_t one = builder_.u32Const(1);
    uint32_t result = 0;
    if (ins.op == DxbcOpcode::ImmAtomicAlloc) {
        // Alloc returns the count before the increment: at 5 the shader gets slot 5 and the
        // counter becomes 6.
        result = builder_.opAtomicIAdd(u32, p, scope, semantics, one);
    } else if (ins.op == DxbcOpcode::ImmAtomicConsume) {
        // Consume returns the count after the decrement, but the atomic yields the one before, so
        // 1 is subtracted again. At 6 the counter becomes 5 and the shader gets 5, the slot that
        // alloc handed out last.
        result = builder_.opISub(u32, builder_.opAtomicISub(u32, p, scope, semantics, one), one);
    } else {
        warn(composeText("DxbcCompiler: Unhandled instruction: ", ins.op));
        return;
    }
    storeDestination(ins.dst[0], {DxbcValueType::U32, 1, result});
}

void DxbcCompiler::handleSync(const DxbcInstruction& ins) {
    const uint32_t flags = ins.controls;
    const bool groupSync = flags & 0x800;
    const bool sharedMemory = flags & 0x1000;
    const bool uavGroup = flags & 0x2000;
    const bool uavGlobal = flags & 0x4000;
    // The two masks differ only in the bit 0x100, present when shared memory is included.
    uint32_t semantics = sharedMemory ? 0x6948 : 0x6848;
    uint32_t scope = spv::ScopeInvocation;
    if (uavGlobal) {
        // A compute shader without a globally coherent UAV orders its accesses only within the
        // workgroup, even for the global flag. Otherwise the barrier reaches the whole queue
        // family.
        scope = type_ == DxbcProgramType::ComputeShader && !globallyCoherentUav_ ? spv::ScopeWorkgroup
                                                                                 : spv::ScopeQueueFamily;
    } else {
        // Without a UAV flag the semantics shrink to shared memory alone, or to none.
        if (!uavGroup) semantics = sharedMemory ? 0x6108 : 0;
        // With neither kind of memory named, the scope falls to the single invocation, which the
        // branches below read as no memory to order.
        scope = (sharedMemory || uavGroup) ? spv::ScopeWorkgroup : spv::ScopeInvocation;
    }
    if (groupSync) {
        // Threads wait for each other within the workgroup, whatever the memory scope. Flags
        // 0x1800 give a barrier over shared memory with semantics 0x6108; 0x800 alone gives
        // semantics 0, a pure wait.
        builder_.opControlBarrier(builder_.u32Const(spv::ScopeWorkgroup), builder_.u32Const(scope),
                                  builder_.u32Const(semantics));
    } else if (scope == spv::ScopeInvocation) {
        // Without a thread wait and without memory to order there is nothing to emit, so the
        // instruction is dropped with a warning.
        warn("DxbcCompiler: sync instruction has no effect");
    } else {
        builder_.opMemoryBarrier(builder_.u32Const(scope), builder_.u32Const(semantics));
    }
}
