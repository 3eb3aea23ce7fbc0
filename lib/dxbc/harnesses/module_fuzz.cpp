// Feeds arbitrary bytes to DxbcModule as a DXBC container and reads back whatever it kept.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "dxbc/dxtr_error.hpp"
#include "dxbc/module.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both exception types caught below count as a normal refusal of malformed input. Any other
    // exception escapes and ends the run as a crash.
    try {
        DxbcReader reader(data, size);
        DxbcModule module(reader);
        // Volatile, so the compiler must keep the reads that feed it even though nothing uses the
        // sum.
        volatile uint64_t sink = 0;
        for (const auto* signature :
             {module.inputSignature().get(), module.outputSignature().get(), module.patchConstantSignature().get()}) {
            if (signature == nullptr) continue;
            for (const DxbcSignatureElement& e : signature->elements()) {
                sink = sink + e.semanticName.size() + signature->registerMask(e.registerId);
                // Looks each element up by its own name, index and stream, which runs the search
                // over names taken from the input.
                sink = sink + (signature->findBySemantic(e.semanticName, e.semanticIndex, e.streamId) != nullptr);
            }
            sink = sink + signature->registerCount();
        }
        if (const auto& code = module.codeChunk()) {
            for (uint32_t token : code->tokens()) sink = sink + token;
        }
    } catch (const dxtr::DxtrError&) {
    } catch (const std::out_of_range&) {}
    return 0;
}
