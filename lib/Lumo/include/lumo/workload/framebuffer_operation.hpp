// Framebuffer work recorded while a frame is interpreted and executed later, in order, by the thread
// that executes the frame: RDRAM changes drawn into a target, framebuffer rectangles copied into
// tile copies, tile copies converted to another pixel format. Also the tile-copy entry that the
// copies fill. Plain records: the display-list interpreter writes them on the Gfx Thread and the
// executing thread reads them after the workload has been handed over; they take no locks.
#pragma once

#include <cstdint>
#include <memory>

#include "tessera/render_interface.hpp"

namespace Lumo {

// A rectangle of a framebuffer that a texture load read. Compared and hashed by value: the explicit
// padding keeps every byte of the record defined, so equal tiles always hash alike.
struct FramebufferTile {
    uint32_t address = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint8_t padding[2] = {};
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t lineWidth = 0;
    uint32_t ditherIndex = 0;

    bool isEmpty() const { return bottom <= top || right <= left; }
    uint64_t hash() const;
    bool operator==(const FramebufferTile&) const = default;
};

static_assert(sizeof(FramebufferTile) == 32, "hashed whole: no implicit padding allowed");

// The names are shown by the renderer's debugger.
enum class FramebufferOperationType : uint32_t { None = 0, WriteChanges = 1, CreateTileCopy = 2, ReinterpretTile = 3 };

const char* framebufferOperationTypeName(FramebufferOperationType type);

struct FramebufferOperation {
    struct WriteChanges {
        uint32_t address;
        uint64_t changeId;
    };
    struct CreateTileCopy {
        uint32_t address;
        uint64_t tileId;
        FramebufferTile tile;
    };
    struct ReinterpretTile {
        uint64_t srcTileId;
        uint8_t srcSiz;
        uint8_t srcFmt;
        uint64_t dstTileId;
        uint8_t dstSiz;
        uint8_t dstFmt;
        uint8_t ulScaleS;
        uint8_t ulScaleT;
        int32_t texelShift[2];
        uint32_t texelMask[2];
        uint64_t tlutHash;
        int32_t tlutType;
    };

    FramebufferOperationType type = FramebufferOperationType::None;
    // One record type for the three kinds, so an operation list is a plain vector.
    union {
        WriteChanges writeChanges;
        CreateTileCopy createTileCopy;
        ReinterpretTile reinterpretTile;
    };

    FramebufferOperation() : reinterpretTile{} {}

    static FramebufferOperation makeWriteChanges(uint32_t address, uint64_t changeId);
    static FramebufferOperation makeCreateTileCopy(uint64_t tileId, const FramebufferTile& tile);
    static FramebufferOperation makeReinterpretTile(uint64_t srcTileId, uint8_t srcSiz, uint8_t srcFmt,
                                                    uint64_t dstTileId, uint8_t dstSiz, uint8_t dstFmt,
                                                    uint8_t ulScaleS, uint8_t ulScaleT, const int32_t texelShift[2],
                                                    const uint32_t texelMask[2], uint64_t tlutHash, int32_t tlutType);
};

// A framebuffer rectangle copied into a texture of its own at the render target's scale, or a
// conversion of such a copy into another pixel format. Entries are made by the framebuffer manager
// and live as long as it keeps them; the texture and framebuffer belong to the entry.
struct TileCopy {
    uint64_t id = 0;
    std::unique_ptr<tessera::RenderTexture> texture;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t address = 0;
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t generation = 0;
    uint8_t ulScaleS = 0;
    uint8_t ulScaleT = 0;
    int32_t texelShift[2] = {0, 0};
    uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t ditherOffset[2] = {0, 0};
    uint32_t ditherIndex = 0;
    float sampleScale = 1.0f;
    bool colorResized = false;
    bool depthResized = false;
    bool textureCreated = false;
    bool invalid = false;
    std::unique_ptr<tessera::RenderFramebuffer> framebuffer;
};

}  // namespace Lumo
