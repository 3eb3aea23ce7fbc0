// Paths that mods and texture packs name for their own files.
#pragma once

#include <string_view>

namespace platform {

// Whether `path` names something inside the folder or archive it is read from, on every system the
// program runs on: not empty, no NUL, not rooted ("/x", "\x", "\\server\share"), no drive ("C:/x",
// "C:x"), and no ".." part (nor one of dots and spaces that Windows may read as ".."), with "/" and
// "\" both taken as separators. Windows reads all of these forms, so a path that passes here reaches
// no file outside its folder there either. Links the user made inside the folder are followed as
// usual.
bool is_contained_relative_path(std::string_view path);

}  // namespace platform
