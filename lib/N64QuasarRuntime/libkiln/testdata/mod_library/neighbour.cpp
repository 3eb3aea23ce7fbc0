// A library that a mod's native library needs, shipped beside it in the mod's folder.
extern "C" int neighbour_value() { return 41; }
