/* Runs every kernel over the input table under qemu and prints, per call, the kernel's name, its
   inputs, its result and the buffer afterwards: the reference the recompiled kernels are held to. */
#include <stdio.h>

#ifdef WIDE
typedef long long Value;
#define KERNELS(X) X(k_int64) X(k_memory64) X(k_double64)
#else
typedef int Value;
#define KERNELS(X) X(k_int) X(k_float) X(k_double) X(k_memory) X(k_switch) X(k_calls) X(k_loops)
#endif

#define DECLARE(name) Value name(Value, Value, unsigned char*);
KERNELS(DECLARE)

static const long long inputs[][2] = {
    {0, 0}, {1, 2}, {-1, 1}, {7, -3}, {100, 7}, {-100, 9}, {12345, 678}, {-54321, 3}, {0x7fffffff, 1},
    {-0x7fffffff - 1, 5}, {0x12345678, 0x9abc}, {65535, 65536}, {-2, -2}, {31, 33}, {1000000, -1000000},
    {0x123456789abcdefLL, 0x7f}, {-0x123456789abLL, 0x10001}, {0x7fffffffffffffffLL, 3},
};

static void run(const char* name, Value (*kernel)(Value, Value, unsigned char*)) {
    for (unsigned k = 0; k < sizeof(inputs) / sizeof(inputs[0]); ++k) {
        unsigned char m[256] __attribute__((aligned(8)));
        for (int i = 0; i < 256; ++i) m[i] = (unsigned char)(i * 7 + 3);
        Value a = (Value)inputs[k][0], b = (Value)inputs[k][1];
        Value r = kernel(a, b, m);
        printf("%s %llx %llx %llx ", name, (unsigned long long)(long long)a, (unsigned long long)(long long)b,
               (unsigned long long)(long long)r);
        for (int i = 0; i < 256; ++i) printf("%02x", m[i]);
        printf("\n");
    }
}

int main(void) {
#define RUN(name) run(#name, name);
    KERNELS(RUN)
    return 0;
}
