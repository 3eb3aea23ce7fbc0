// Vector images through librsvg: parsed files cached by path, rasterised at a given size.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "uiengine/types.h"

namespace uiengine {

class RenderInterface;

class SvgCache {
public:
    SvgCache();
    ~SvgCache();
    // The natural size in pixels of a file; false when it cannot be read or parsed.
    bool natural_size(const std::string& path, Vector2f& size);
    // Rasterises a file at a size with `currentColor` set to the colour's RGB; RGBA8 straight alpha.
    bool rasterise(const std::string& path, int width, int height, Colourb current_colour, std::vector<uint8_t>& rgba);
    void release_all(RenderInterface* render);

private:
    struct Entry;
    Entry* load(const std::string& path);
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace uiengine
