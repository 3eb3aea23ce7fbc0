// Loaded by the dynamic-library test: one function and one variable, looked up by name.
extern "C" {
__attribute__((visibility("default"))) int sample_add(int a, int b) { return a + b; }
__attribute__((visibility("default"))) int sample_value = 1234;
}
