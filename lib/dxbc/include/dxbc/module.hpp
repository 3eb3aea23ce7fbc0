// A DXBC shader container read into memory: its shader code and its input, output and patch-constant
// signatures.
//
// The frame-generation shader import builds one DxbcModule per compute shader from the container's bytes,
// translates it and drops it. The constructor reads everything it keeps, so the bytes may go away after
// it returns. A malformed container throws dxtr::DxtrError with the reader's or the header's message (or
// std::out_of_range from a signature's component type) and nothing of it is kept. Chunks are shared with
// the compiler's passes by reference counts; a module is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dxbc/compile_input.hpp"
#include "dxbc/declared_registers.hpp"
#include "dxbc/enums.hpp"
#include "dxbc/reader.hpp"
#include "dxbc/signature.hpp"
#include "dxbc/spirv_builder.hpp"

// The container header: only the chunk offsets are kept, in table order. The checksum and the total size
// are skipped, never checked.
class DxbcHeader {
public:
    explicit DxbcHeader(DxbcReader& reader);

    const std::vector<uint32_t>& chunkOffsets() const { return chunkOffsets_; }

private:
    std::vector<uint32_t> chunkOffsets_;
};

// The shader-code chunk ("SHDR" or "SHEX"): the program type and the instruction tokens after the two
// header tokens.
class DxbcCodeChunk {
public:
    explicit DxbcCodeChunk(DxbcReader& reader);

    DxbcProgramType programType() const { return programType_; }
    std::span<const uint32_t> tokens() const { return tokens_; }

private:
    DxbcProgramType programType_;
    std::vector<uint32_t> tokens_;
};

class DxbcModule {
public:
    // Reads the container that the reader's window holds from its start.
    explicit DxbcModule(DxbcReader& reader);
    ~DxbcModule();

    DxbcModule(const DxbcModule&) = delete;
    DxbcModule& operator=(const DxbcModule&) = delete;

    const DxbcHeader& header() const { return header_; }

    // Translates the program into a SPIR-V 1.6 module; `fileName` becomes the module's debug source.
    // Decodes the code twice (analysis, then translation). Throws dxtr::DxtrError (or std::out_of_range
    // for registers beyond the fixed tables) when the program cannot be translated; the module keeps the
    // declared registers of the analysis, if it finished, and nothing else of a failed compile.
    SpirvWordBuffer compile(const DxbcCompileInput& input, const std::string& fileName);

    // Each slot is null when the container has no such chunk; a later chunk of a kind replaces an earlier.
    const std::shared_ptr<const DxbcSignature>& inputSignature() const { return isgn_; }
    const std::shared_ptr<const DxbcSignature>& outputSignature() const { return osgn_; }
    const std::shared_ptr<const DxbcSignature>& patchConstantSignature() const { return psgn_; }
    const std::shared_ptr<const DxbcCodeChunk>& codeChunk() const { return shex_; }

    // The declared registers of the last compile; unset before the first.
    const DxbcDeclaredRegisters* declaredRegisters() const { return hasDeclaredRegisters_ ? &declared_ : nullptr; }

    // The data words of a buffer-backed immediate constant buffer, copied by each compile, for the caller
    // to fill that buffer with.
    const std::vector<uint32_t>& immediateConstantData() const { return icbData_; }

private:
    DxbcHeader header_;
    std::shared_ptr<const DxbcSignature> isgn_;
    std::shared_ptr<const DxbcSignature> osgn_;
    std::shared_ptr<const DxbcSignature> psgn_;
    std::shared_ptr<const DxbcCodeChunk> shex_;
    DxbcDeclaredRegisters declared_;
    bool hasDeclaredRegisters_ = false;
    std::vector<uint32_t> icbData_;
};
