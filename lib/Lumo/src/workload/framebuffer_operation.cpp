/*
 * Builds the tagged records that describe framebuffer work, and supplies a content hash for tiles
 * and printable names for the record types. Each factory sets the type together with the one
 * payload that belongs to it, so code that reads a record must check the type first.
 */
#include "lumo/workload/framebuffer_operation.hpp"

#include <xxhash.h>

namespace Lumo {

// Hashes the object's raw bytes, so every field takes part, and so would any padding between them.
uint64_t FramebufferTile::hash() const { return XXH3_64bits(this, sizeof(*this)); }

const char* framebufferOperationTypeName(FramebufferOperationType type) {
    switch (type) {
        case FramebufferOperationType::WriteChanges:
            return "WriteChanges";
        case FramebufferOperationType::CreateTileCopy:
            return "CreateTileCopy";
        case FramebufferOperationType::ReinterpretTile:
            return "ReinterpretTile";
        default:
            return "Unknown";
    }
}

FramebufferOperation FramebufferOperation::makeWriteChanges(uint32_t address, uint64_t changeId) {
    FramebufferOperation op;
    op.type = FramebufferOperationType::WriteChanges;
    op.writeChanges = {address, changeId};
    return op;
}

FramebufferOperation FramebufferOperation::makeCreateTileCopy(uint64_t tileId, const FramebufferTile& tile) {
    FramebufferOperation op;
    op.type = FramebufferOperationType::CreateTileCopy;
    // The address comes from the tile itself, so it agrees with the tile stored beside it.
    op.createTileCopy = {tile.address, tileId, tile};
    return op;
}

FramebufferOperation FramebufferOperation::makeReinterpretTile(uint64_t srcTileId, uint8_t srcSiz, uint8_t srcFmt,
                                                               uint64_t dstTileId, uint8_t dstSiz, uint8_t dstFmt,
                                                               uint8_t ulScaleS, uint8_t ulScaleT,
                                                               const int32_t texelShift[2], const uint32_t texelMask[2],
                                                               uint64_t tlutHash, int32_t tlutType) {
    FramebufferOperation op;
    op.type = FramebufferOperationType::ReinterpretTile;
    ReinterpretTile& r = op.reinterpretTile;
    // Starts from an empty value so that a field not assigned below still holds a defined one.
    r = {};
    r.srcTileId = srcTileId;
    r.srcSiz = srcSiz;
    r.srcFmt = srcFmt;
    r.dstTileId = dstTileId;
    r.dstSiz = dstSiz;
    r.dstFmt = dstFmt;
    r.ulScaleS = ulScaleS;
    r.ulScaleT = ulScaleT;
    // Array parameters are plain pointers in C++, so the caller must supply two readable elements
    // for each.
    r.texelShift[0] = texelShift[0];
    r.texelShift[1] = texelShift[1];
    r.texelMask[0] = texelMask[0];
    r.texelMask[1] = texelMask[1];
    r.tlutHash = tlutHash;
    r.tlutType = tlutType;
    return op;
}

}  // namespace Lumo
