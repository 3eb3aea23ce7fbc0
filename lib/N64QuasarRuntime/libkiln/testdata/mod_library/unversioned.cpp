// A mod native library that does not say which mod API it was built for.
extern "C" int mod_answer() { return 7; }
