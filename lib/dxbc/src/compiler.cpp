// The compiler's analysis pass, its stage set-up and finish: the top of the compiler, which calls on its
// parts (the other compiler_*.cpp files), which build on compiler_state.cpp.
#include "compiler_state.hpp"

namespace {

// How deep the module's structured constructs nest: every merge instruction opens a construct that its
// merge block closes, and a block's merge block follows all of the construct's blocks.
size_t structured_nesting(const SpirvWordBuffer& module) {
    // Merge block ids of the constructs open at this point, innermost last. Its size right after a
    // push is the depth there: a selection inside a loop gives the loop's merge block, then the
    // selection's, and so 2.
    std::vector<uint32_t> open;
    size_t deepest = 0;
    for (size_t pos = module.walkBegin(); !module.walkDone(pos); pos = module.walkNext(pos)) {
        switch (module.opAt(pos)) {
            case spv::OpFunction:
                // Constructs never reach across functions, so each function starts from an empty
                // stack and ids left over from the one before can't add to its depth.
                open.clear();
                break;
            case spv::OpSelectionMerge:
            case spv::OpLoopMerge:
                // The first operand of both merge instructions is the merge block's id, and the
                // first word of OpLabel is the label's own id. That is what makes the comparison
                // below work.
                open.push_back(module.word(pos + 1));
                deepest = std::max(deepest, open.size());
                break;
            // Reaching a merge block ends its construct. Popping goes on while the top matches, so
            // constructs sharing one merge block would all close at the same label.
            case spv::OpLabel:
                while (!open.empty() && open.back() == module.word(pos + 1)) open.pop_back();
                break;
            default:
                break;
        }
    }
    return deepest;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Analysis pass

DxbcAnalysisPass::DxbcAnalysisPass(const DxbcCompileInput&, DxbcProgramType, std::shared_ptr<const DxbcSignature> isgn,
                                   std::shared_ptr<const DxbcSignature> osgn, std::shared_ptr<const DxbcSignature> psgn,
                                   DxbcAnalysisResult& result)
    : isgn_(std::move(isgn)), osgn_(std::move(osgn)), psgn_(std::move(psgn)), result_(&result) {
    // Counts single distances, not signature elements, by adding up the bits of the component
    // masks: elements with masks 0xF and 0x3 give 4 + 2 = 6. A null signature counts as zero.
    const auto count = [](const std::shared_ptr<const DxbcSignature>& sig, DxbcSystemValue sv) {
        uint32_t n = 0;
        if (!sig) return n;
        for (const DxbcSignatureElement& e : sig->elements())
            if (e.systemValue == sv) n += popcount(e.componentMask);
        return n;
    };
    result.inputClipCount = count(isgn_, DxbcSystemValue::ClipDistance);
    result.inputCullCount = count(isgn_, DxbcSystemValue::CullDistance);
    result.outputClipCount = count(osgn_, DxbcSystemValue::ClipDistance);
    result.outputCullCount = count(osgn_, DxbcSystemValue::CullDistance);
}

// Only ever adds to the result: bits are set, flags raised and masks widened. The outcome
// therefore doesn't depend on the order of the instructions, and a register number past a table is
// passed over without an error.
void DxbcAnalysisPass::processInstruction(const DxbcInstruction& ins) {
    DxbcAnalysisResult& r = *result_;
    // Null means there is nothing to record: the operand is another kind of register, such as the
    // shared memory an atomic may work on, or its number is 64 or more. Each caller has to test
    // for it.
    const auto uav = [&](const DxbcOperand& op) -> DxbcUavUsage* {
        if (op.type != DxbcOperandType::UnorderedAccessView) return nullptr;
        const auto index = static_cast<uint32_t>(op.idx[0].offset);
        return index < 64 ? &r.uavs[index] : nullptr;
    };
    switch (ins.opClass) {
        case DxbcOpcodeClass::Decl: {
            // A declaration without a destination names no register. For the ones recorded below,
            // the register number is the first index of that destination.
            if (ins.dstCount == 0) break;
            const auto n = static_cast<uint32_t>(ins.dst[0].idx[0].offset);
            switch (ins.op) {
                case DxbcOpcode::DclResource:
                case DxbcOpcode::DclResourceRaw:
                case DxbcOpcode::DclResourceStructured:
                    if (n < 128) r.declared.resources.set(n);
                    break;
                case DxbcOpcode::DclConstantBuffer:
                    if (n < 16) r.declared.constantBuffers.set(n);
                    break;
                case DxbcOpcode::DclSampler:
                    if (n < 16) r.declared.samplers.set(n);
                    break;
                case DxbcOpcode::DclUavTyped:
                case DxbcOpcode::DclUavRaw:
                case DxbcOpcode::DclUavStructured:
                    if (n < 64) r.declared.uavs.set(n);
                    break;
                default:
                    break;
            }
            break;
        }
        case DxbcOpcodeClass::AtomicOp:
            if (ins.dstCount > 0) {
                // The UAV is the last destination. An atomic that returns the old value has its
                // result first and the UAV second; one that returns nothing has the UAV alone.
                if (DxbcUavUsage* u = uav(ins.dst[ins.dstCount - 1])) {
                    u->atomic = true;
                    u->access |= kAccessRead | kAccessWrite;
                }
            }
            break;
        case DxbcOpcodeClass::BufferRead: {
            // A structured read has an element index and a byte offset ahead of the resource,
            // which makes the resource source 2. A raw read has a single offset, which makes it
            // source 1.
            const uint32_t resourceIndex =
                ins.op == DxbcOpcode::LdStructured || ins.op == static_cast<DxbcOpcode>(227) ? 2 : 1;
            if (resourceIndex >= ins.srcCount) break;
            const DxbcOperand& res = ins.src[resourceIndex];
            if (DxbcUavUsage* u = uav(res)) {
                u->access |= kAccessRead;
                // The second destination receives the status of a sparse read, so its mere
                // presence tells that feedback is wanted.
                if (ins.dstCount == 2) u->sparseFeedback = true;
            } else if (res.type == DxbcOperandType::Resource && ins.dstCount == 2) {
                const auto index = static_cast<uint32_t>(res.idx[0].offset);
                if (index < 128) r.resourceSparseFeedback[index] = true;
            }
            break;
        }
        case DxbcOpcodeClass::BufferWrite:
            if (ins.dstCount > 0)
                if (DxbcUavUsage* u = uav(ins.dst[0])) u->access |= kAccessWrite;
            break;
        case DxbcOpcodeClass::UavTypedRead:
            if (ins.srcCount > 1)
                if (DxbcUavUsage* u = uav(ins.src[1])) {
                    // Typed reads alone raise this flag; the raw and structured reads above record
                    // their access without it.
                    u->typedLoad = true;
                    u->access |= kAccessRead;
                }
            break;
        case DxbcOpcodeClass::UavTypedWrite:
            if (ins.dstCount > 0)
                if (DxbcUavUsage* u = uav(ins.dst[0])) u->access |= kAccessWrite;
            break;
        default:
            break;
    }
    // Runs after the switch for every opcode class, since any destination may be an indexable
    // temp. The mask gathers all components written: .x and .zw together leave 0x1 | 0xC = 0xD.
    for (uint32_t i = 0; i < ins.dstCount; ++i) {
        const DxbcOperand& d = ins.dst[i];
        if (d.type != DxbcOperandType::IndexableTemp) continue;
        const auto index = static_cast<uint32_t>(d.idx[0].offset);
        // Registers past the table are refused by their declaration; they leave no trace here.
        if (index < kMaxTempRegisters) r.indexableTempMasks[index] |= d.mask;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Construction, stages, finish

DxbcCompiler::DxbcCompiler(const std::string& fileName, const DxbcCompileInput& input, DxbcProgramType type,
                           std::shared_ptr<const DxbcSignature> isgn, std::shared_ptr<const DxbcSignature> osgn,
                           std::shared_ptr<const DxbcSignature> psgn, const DxbcAnalysisResult& analysis)
    : input_(input),
      type_(type),
      isgn_(std::move(isgn)),
      osgn_(std::move(osgn)),
      psgn_(std::move(psgn)),
      analysis_(&analysis) {
    // Reserved before anything else because execution modes and the entry point declaration refer
    // to it. For a compute shader the function with this id is opened only in finish().
    entryPointId_ = builder_.takeId();
    const uint32_t file = builder_.debugString(fileName);
    builder_.debugSource(spv::SourceLanguageUnknown, 0, file, nullptr);
    // SPIR-V accepts the Vulkan memory model only together with this capability, so the two calls
    // must stay a pair.
    builder_.requireCapability(spv::CapabilityVulkanMemoryModel);
    builder_.declareMemoryModel(spv::AddressingModelLogical, spv::MemoryModelVulkan);
    // Comes last because it emits into the builder prepared above. For a compute shader it leaves
    // a function open, into which the translated instructions go.
    beginStage();
}

void DxbcCompiler::beginStage() {
    // An enum variable can hold a number that has no enumerator, and the switch below has no
    // default. Without this test such a number would fall through to the compute set-up.
    if (static_cast<uint32_t>(type_) > 5) throw dxtr::DxtrError("Invalid shader stage");
    builder_.requireCapability(spv::CapabilityShader);
    builder_.requireCapability(spv::CapabilityImageQuery);
    switch (type_) {
        case DxbcProgramType::PixelShader:
            return beginPixelStage();
        case DxbcProgramType::VertexShader:
            return beginVertexStage();
        case DxbcProgramType::GeometryShader:
            return beginGeometryStage();
        case DxbcProgramType::HullShader:
            return beginHullStage();
        case DxbcProgramType::DomainShader:
            return beginDomainStage();
        case DxbcProgramType::ComputeShader:
            break;
    }
    // Only compute shaders get here. Their body becomes a function of its own, so that finish()
    // can write an entry function that does its work first and then calls the body.
    stageFunctionId_ = builder_.takeId();
    builder_.debugName(stageFunctionId_, "cs_main");
    openFunction(stageFunctionId_);
}

// Shares the clearing among the threads of a group: thread i clears words i, i + threads, i + 2 *
// threads and so on. With 64 threads and 200 words, full is 3 and rest is 8: every thread stores
// at 0, 64 and 128 past its index, and threads 0 to 7 also at 192.
void DxbcCompiler::zeroWorkgroupMemory() {
    // Products in 64 bits: a file's thread-group size must not wrap into a small count.
    const uint64_t threads = uint64_t{threadGroup_[0]} * threadGroup_[1] * threadGroup_[2];
    if (threads == 0) return;  // no thread group: nothing can run the stores
    bool any = false;
    const uint32_t u32 = valueTypeId(DxbcValueType::U32);
    const uint32_t ptr = builder_.pointerTypeId(u32, spv::StorageClassWorkgroup);
    const uint32_t zero = builder_.u32Const(0);
    // Under the Vulkan memory model only non-private accesses are ordered between threads. Without
    // this flag the closing barrier would not cover the stores, and other threads might not see
    // the zeros.
    const MemoryAccessOperands nonPrivate{spv::MemoryAccessNonPrivatePointerMask, 0, 0, 0};
    for (const DxbcSharedMemorySlot& slot : sharedMemory_) {
        if (slot.varId == 0) continue;
        any = true;
        const uint32_t index = builder_.opLoad(u32, threadIndexInGroupVar());
        // A raw slot counts bytes and a structured one counts elements of stride bytes, while the
        // stores go by 32-bit words. Ten elements of 24 bytes make 60 words.
        const uint64_t words =
            slot.kind == DxbcResourceKind::Raw ? slot.elementCount / 4 : uint64_t{slot.elementCount} * slot.stride / 4;
        const uint64_t full = words / threads;
        const uint64_t rest = words % threads;
        const auto store = [&](uint64_t offset) {
            const uint32_t element = builder_.opIAdd(u32, index, builder_.u32Const(static_cast<uint32_t>(offset)));
            const uint32_t indices[] = {element};
            builder_.opStore(builder_.opAccessChain(ptr, slot.varId, indices), zero, nonPrivate);
        };
        // The loop runs here, not in the shader: it emits one store per full round of the threads.
        // 8192 words and 64 threads give 128 stores.
        for (uint64_t k = 0; k < full; ++k) store(k * threads);
        if (rest != 0) {
            // The last round is partial. Threads whose index is rest or higher would store past
            // the end of the block, so they branch around it.
            const uint32_t cond =
                builder_.opULessThan(builder_.boolTypeId(), index, builder_.u32Const(static_cast<uint32_t>(rest)));
            const uint32_t body = builder_.takeId();
            const uint32_t end = builder_.takeId();
            // SPIR-V wants the merge instruction directly before the branch that ends the block.
            // The code for the next slot then continues in the block labelled end.
            builder_.opSelectionMerge(end, spv::SelectionControlMaskNone);
            builder_.opBranchConditional(cond, body, end);
            builder_.opLabel(body);
            store(full * threads);
            builder_.opBranch(end);
            builder_.opLabel(end);
        }
    }
    // Each thread has cleared only its own share, so all must wait here before the shader's body
    // runs; otherwise one could read a word that another has yet to clear.
    if (any)
        builder_.opControlBarrier(builder_.u32Const(spv::ScopeWorkgroup), builder_.u32Const(spv::ScopeWorkgroup),
                                  builder_.u32Const(0x6108));
}

// Bits 1 and 4 of the option act on 32-bit floats, bits 2 and 8 on 64-bit ones. The modes attach
// to the entry point's id, which is known from the constructor on.
void DxbcCompiler::applyFloatControls() {
    const uint32_t bits = input_.options.floatControls;
    if (bits == 0) return;
    const uint32_t w32[] = {32};
    const uint32_t w64[] = {64};
    if (bits & 1) {
        builder_.requireCapability(spv::CapabilityDenormFlushToZero);
        builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeDenormFlushToZero, w32);
    }
    if (bits & 4) {
        builder_.requireCapability(spv::CapabilitySignedZeroInfNanPreserve);
        builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeSignedZeroInfNanPreserve, w32);
    }
    // Depends on what translation has asked for, so it must run after the last instruction is
    // translated. With all four bits set, a module without doubles gets the two 32-bit modes
    // alone.
    if (builder_.capabilityPresent(spv::CapabilityFloat64)) {
        if (bits & 2) {
            builder_.requireCapability(spv::CapabilityDenormPreserve);
            builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeDenormPreserve, w64);
        }
        if (bits & 8) {
            builder_.requireCapability(spv::CapabilitySignedZeroInfNanPreserve);
            builder_.declareExecutionMode(entryPointId_, spv::ExecutionModeSignedZeroInfNanPreserve, w64);
        }
    }
}

SpirvWordBuffer DxbcCompiler::finish() {
    // Blocks still open at the end would leave their headers without branches: the module is refused
    // rather than handed on invalid.
    if (!blocks_.empty()) throw dxtr::DxtrError("DxbcCompiler: Unclosed control-flow block");
    // A call may come before the label it names, so a missing label can be told only once all
    // instructions are through.
    for (const auto& [label, function] : labelFunctions_)
        if (!definedLabelFunctions_.contains(function))
            throw dxtr::DxtrError(composeText("DxbcCompiler: Call to undefined label ", label));
    checkCallCycles();

    switch (type_) {
        case DxbcProgramType::PixelShader:
            finishPixelStage();
            break;
        case DxbcProgramType::VertexShader:
            finishVertexStage();
            break;
        case DxbcProgramType::GeometryShader:
            finishGeometryStage();
            break;
        case DxbcProgramType::HullShader:
            finishHullStage();
            break;
        case DxbcProgramType::DomainShader:
            finishDomainStage();
            break;
        case DxbcProgramType::ComputeShader:
            // The sizes start at zero, so a zero here means that no thread group was declared.
            if (threadGroup_[0] == 0) throw dxtr::DxtrError("DxbcCompiler: Compute shader without a thread group");
            openFunction(entryPointId_);
            // Has to stand before the call, or it would wipe what the shader's body has written.
            if (input_.options.zeroSharedMemory) zeroWorkgroupMemory();
            builder_.opFunctionCall(builder_.voidTypeId(), stageFunctionId_, {});
            closeFunction();
            break;
        default:
            throw dxtr::DxtrError("Invalid shader stage");
    }
    checkStageDeclarations();
    // The input array's length is final once the stage is finished, whichever stage declared it.
    if (shaderInVar_ != 0) {
        const uint32_t length[] = {vertexInputCount_};
        builder_.patchConstant(vertexInputLength_, length);
    }

    applyFloatControls();
    // A Vulkan pipeline selects the entry point by this name and execution model, so whoever
    // creates the pipeline must ask for "main". It is declared before assemble(), which produces
    // the words that are returned.
    builder_.declareEntryPoint(entryPointId_, DxbcProgramInfo{type_}.executionModel(), "main");
    builder_.debugName(entryPointId_, "main");
    SpirvWordBuffer module = builder_.assemble();
    // The shader's own constructs are counted as they open; the selections the translator adds inside
    // them (guarded accesses, conditional breaks and calls) are counted here, in the finished module.
    if (structured_nesting(module) > kMaxFlowNesting) throwTooDeep();
    return module;
}

void DxbcCompiler::checkCallCycles() {
    // Depth-first over the call graph; a function met again while on the path is recursion, which
    // SPIR-V forbids.
    enum class Mark { None, Active, Done };
    // Looking up an unknown function inserts a zero value, which is Mark::None as long as None
    // stays the first enumerator.
    std::unordered_map<uint32_t, Mark> marks;
    // Each entry is a function on the current path and the position of its next callee. An
    // explicit stack keeps a long chain of calls in the file from using up the native stack.
    std::vector<std::pair<uint32_t, size_t>> stack;
    for (const auto& [root, unused] : calls_) {
        if (marks[root] != Mark::None) continue;
        stack.push_back({root, 0});
        marks[root] = Mark::Active;
        while (!stack.empty()) {
            // These are references into the vector, which push_back() may move. Nothing may use
            // node or next after the push at the end of the loop.
            auto& [node, next] = stack.back();
            const auto it = calls_.find(node);
            // A function without an entry in calls_ calls nothing and is done at once.
            if (it == calls_.end() || next >= it->second.size()) {
                marks[node] = Mark::Done;
                stack.pop_back();
                continue;
            }
            const uint32_t callee = it->second[next++];
            const Mark m = marks[callee];
            // Only a function still on the path is recursion. If A calls B and C, and B calls C
            // too, C is Done at its second meeting and passes; if B calls A, A is still Active and
            // the module is refused.
            if (m == Mark::Active) throw dxtr::DxtrError("DxbcCompiler: Recursive call");
            if (m == Mark::None) {
                marks[callee] = Mark::Active;
                stack.push_back({callee, 0});
            }
        }
    }
}
