/* 64-bit kernels for the differential tests (n32: long long lives in one register). Each takes two
   64-bit integers and a 256-byte buffer and returns a 64-bit integer. */
typedef long long s64;
typedef unsigned long long u64;
typedef unsigned char u8;

#define KERNEL __attribute__((noinline)) s64

KERNEL k_int64(s64 a, s64 b, u8* m) {
    (void)m;
    s64 r = a * 3 + b;
    r ^= a >> 7;
    r += (s64)((u64)a >> 9);
    r -= b << 12;
    r += (a < b) + ((u64)a < (u64)b);
    s64 d = (b & 0xffff) + 1;
    r += a / d + a % d + (s64)((u64)a / (u64)d) + (s64)((u64)a % (u64)d);
    r += a * b;
    r += a << (b & 63);
    r += a >> (b & 63);
    r += (s64)((u64)a >> (b & 63));
    r += ~(a | b);
    r += (int)a + (int)b;
    r += (s64)(int)(a >> 32) * 5;
    return r;
}

KERNEL k_memory64(s64 a, s64 b, u8* m) {
    s64* q = (s64*)m;
    q[1] += a;
    q[2] ^= b;
    struct __attribute__((packed)) P {
        u8 c;
        s64 v;
    }* p = (struct P*)(m + 3 + (b & 7));
    p->v += a - b;
    return q[1] + q[2] + p->v + ((int*)m)[9];
}

KERNEL k_double64(s64 a, s64 b, u8* m) {
    double* d = (double*)m;
    double x = (double)(a >> 36) * 0.75 + (double)(b >> 36) + (double)(a & 0xfffff);
    double y = x / ((double)(b & 0xffff) + 0.5);
    float f = (float)y;
    d[4] = x;
    d[5] = y;
    d[6] = (double)f * 2.0;
    /* Conversions to 64-bit integers are not among the translated instructions: through int. */
    return (s64)(int)y + (s64)(int)(x * 0.5) + (x < y);
}
