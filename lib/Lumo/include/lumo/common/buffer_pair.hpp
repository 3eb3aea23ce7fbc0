// A CPU array's pair of GPU buffers: an upload-heap buffer the CPU writes and a default-heap buffer
// the shaders read, with the typed views compute shaders read it through. The buffer uploader
// creates and grows the buffers; the pair belongs to whoever holds it (a workload, a renderer).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tessera/render_interface.hpp"

namespace Lumo {

struct BufferPair {
    std::unique_ptr<tessera::RenderBuffer> uploadBuffer;
    std::unique_ptr<tessera::RenderBuffer> defaultBuffer;
    std::vector<std::unique_ptr<tessera::RenderBufferFormattedView>> formattedViews;
    uint64_t allocatedSize = 0;
};

}  // namespace Lumo
