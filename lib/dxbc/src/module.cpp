#include "dxbc/module.hpp"

#include <bit>

#include "compiler_state.hpp"
#include "dxbc/decoder.hpp"
#include "dxbc/dxtr_error.hpp"

// Tokens are copied from the file as they are: the file is little-endian like the host.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kDxbcFourcc = 0x43425844;  // "DXBC" read as a little-endian word

DxbcTag read_tag(DxbcReader& reader) {
    DxbcTag tag;
    reader.read(tag.chars, sizeof tag.chars);
    return tag;
}

}  // namespace

DxbcHeader::DxbcHeader(DxbcReader& reader) {
    if (reader.readU32() != kDxbcFourcc)
        throw dxtr::DxtrError("DxbcHeader::DxbcHeader: Invalid fourcc, expected 'DXBC'");
    reader.skip(16);  // checksum
    reader.skip(4);
    reader.skip(4);  // total size
    const uint32_t count = reader.readU32();
    // The count is not trusted to size storage; each offset is read (and checked) before it is kept.
    if (uint64_t{count} * 4 <= reader.remaining()) chunkOffsets_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) chunkOffsets_.push_back(reader.readU32());
}

DxbcCodeChunk::DxbcCodeChunk(DxbcReader& reader) {
    reader.skip(2);  // minor and major version
    programType_ = static_cast<DxbcProgramType>(reader.readU16());
    const uint32_t length = reader.readU32();
    // The length counts the two header tokens; a smaller one, or more tokens than the chunk holds, is a
    // truncated program. Both are checked before any storage is reserved.
    const uint64_t bytes = (uint64_t{length} - 2) * 4;
    if (length < 2 || bytes > reader.remaining()) throw dxtr::DxtrError("DxbcReader::read: Unexpected end of file");
    tokens_.resize(length - 2);
    reader.read(tokens_.data(), static_cast<size_t>(bytes));
}

DxbcModule::DxbcModule(DxbcReader& reader) : header_(reader) {
    for (const uint32_t offset : header_.chunkOffsets()) {
        DxbcReader chunk = reader.clone(offset);
        const DxbcTag tag = read_tag(chunk);
        const uint32_t size = chunk.readU32();
        DxbcReader data = chunk.clone(8).resize(size);

        if (tag == DxbcTag("SHDR") || tag == DxbcTag("SHEX")) {
            shex_ = std::make_shared<DxbcCodeChunk>(data);
        } else if (tag == DxbcTag("ISGN") || tag == DxbcTag("ISG1")) {
            isgn_ = std::make_shared<DxbcSignature>(data, tag);
        } else if (tag == DxbcTag("OSGN") || tag == DxbcTag("OSG1") || tag == DxbcTag("OSG5")) {
            osgn_ = std::make_shared<DxbcSignature>(data, tag);
        } else if (tag == DxbcTag("PCSG") || tag == DxbcTag("PSG1")) {
            psgn_ = std::make_shared<DxbcSignature>(data, tag);
        }
    }
}

DxbcModule::~DxbcModule() = default;

SpirvWordBuffer DxbcModule::compile(const DxbcCompileInput& input, const std::string& fileName) {
    if (!shex_) throw dxtr::DxtrError("DxbcModule::compile: No SHDR/SHEX chunk");
    const std::shared_ptr<const DxbcCodeChunk> code = shex_;
    auto analysis = std::make_unique<DxbcAnalysisResult>();
    {
        DxbcAnalysisPass pass(input, code->programType(), isgn_, osgn_, psgn_, *analysis);
        DxbcCodeSlice slice(code->tokens());
        DxbcDecodeContext context;
        while (!slice.atEnd()) {
            context.readInstruction(slice);
            pass.processInstruction(context.instruction());
        }
    }
    declared_ = analysis->declared;
    hasDeclaredRegisters_ = true;

    DxbcCompiler compiler(fileName, input, code->programType(), isgn_, osgn_, psgn_, *analysis);
    DxbcCodeSlice slice(code->tokens());
    DxbcDecodeContext context;
    while (!slice.atEnd()) {
        context.readInstruction(slice);
        compiler.translateInstruction(context.instruction());
    }
    icbData_ = compiler.immediateConstantData();
    return compiler.finish();
}
