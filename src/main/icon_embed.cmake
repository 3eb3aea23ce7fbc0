# Writes the window icon PNG as a byte array: cmake -DIN=icon.png -DOUT=window_icon_data.cpp -P icon_embed.cmake
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Generated from ${IN}.\n#include \"window_icon.hpp\"\n\nnamespace hmcf {\n\nnamespace {\nconst uint8_t kIconPng[] = {${bytes}};\n}  // namespace\n\nstd::span<const uint8_t> window_icon_png() { return kIconPng; }\n\n}  // namespace hmcf\n")
