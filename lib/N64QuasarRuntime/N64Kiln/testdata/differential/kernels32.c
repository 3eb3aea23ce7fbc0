/* 32-bit kernels for the differential tests: each takes two integers and a 256-byte buffer and returns
   an integer; the buffer is compared too. Built for the VR4300 (o32) at several optimisation levels. */
typedef unsigned char u8;
typedef signed char s8;
typedef short s16;
typedef unsigned short u16;
typedef int s32;
typedef unsigned int u32;

#define KERNEL __attribute__((noinline)) int

KERNEL k_int(int a, int b, u8* m) {
    (void)m;
    int r = a * 3 + b;
    r ^= a >> 3;
    r += (int)((u32)a >> 5);
    r -= b << 4;
    r |= a & 0xff00;
    r += (a < b) + ((u32)a < (u32)b);
    /* d lies between 1 and 256, so the four divisions below never meet a zero divisor, nor the
       overflowing pair of INT_MIN and -1. */
    int d = (b & 0xff) + 1;
    r += a / d + a % d + (int)((u32)a / (u32)d) + (int)((u32)a % (u32)d);
    long long p = (long long)a * b;
    r += (int)(p >> 32) + (int)p;
    /* The casts to u32 zero-extend, so q's upper half differs from p's for a negative operand: a =
       -1, b = 2 gives -1 from p >> 32 but 1 from q >> 32. */
    unsigned long long q = (unsigned long long)(u32)a * (u32)b;
    r ^= (int)(q >> 32);
    r += a << (b & 31);
    r += a >> (b & 31);
    r += (int)((u32)a >> (b & 31));
    r += ~(a | b);
    return r;
}

KERNEL k_float(int a, int b, u8* m) {
    float* f = (float*)m;
    float x = (float)(a >> 8) * 0.5f + (float)(b >> 8);
    float y = x / ((float)(b & 0xff) + 1.5f);
    float z = __builtin_sqrtf(__builtin_fabsf(y)) - x * y;
    f[0] = x;
    f[1] = y;
    f[2] = z;
    f[3] = -z;
    int r = (x < y) + 2 * (x <= z) + 4 * (x == x) + 8 * (y > z);
    r += (int)(y * 0.25f);
    return r + (int)x;
}

KERNEL k_double(int a, int b, u8* m) {
    double* d = (double*)m;
    double x = (double)a * 0.75 + (double)b;
    double y = x / ((double)(b & 0xffff) + 0.5);
    double z = __builtin_sqrt(__builtin_fabs(y)) + x * 1e-3;
    d[0] = x;
    d[1] = y;
    d[2] = z;
    d[3] = (double)(float)z;
    int r = (x < y) + 2 * (y <= z) + 4 * (z != x);
    return r + (int)(y * 0.125) + (int)(z);
}

struct __attribute__((packed)) Packed {
    u8 c;
    s32 w;
    s16 h;
    u32 u;
};

KERNEL k_memory(int a, int b, u8* m) {
    /* p starts at m + 1 to m + 8 and packing puts w at offset 1, h at 5 and u at 7, so the
       alignment changes with b. The fixed reads below can overlap these fields: with b & 7 = 0,
       m[5] is the last byte of w, so the updates must come first. */
    struct Packed* p = (struct Packed*)(m + 1 + (b & 7));
    p->w += a;
    p->h = (s16)(p->h + b);
    p->u ^= (u32)a << 3;
    s8 sb = (s8)m[5];
    u16 uh = ((u16*)m)[6];
    s16 sh = ((s16*)m)[7];
    m[40 + (a & 15)] = (u8)(sb + uh);
    ((u16*)m)[30] = (u16)(sh * 3);
    ((u32*)m)[20] = (u32)(a - b);
    ((s8*)m)[100] = (s8)(a >> 4);
    return p->w + sb + uh + sh + p->c + ((s8*)m)[100];
}

KERNEL k_switch(int a, int b, u8* m) {
    (void)m;
    /* 10 and 12 to 15 have no case and take the default. */
    switch (a & 15) {
    case 0: return b + 3;
    case 1: return a * 5;
    case 2: return b - 7;
    case 3: return a ^ b;
    case 4: return a | 33;
    case 5: return 11;
    case 6: return a + b + b;
    case 7: return 1;
    case 8: return a >> 1;
    case 9: return 17 - b;
    case 11: return b & 0xf0;
    default: return -1;
    }
}

static __attribute__((noinline)) int step(int n, int acc, int x, int y, int z, int w) {
    if (n <= 0) return acc + x - y + z - w;
    /* The xor after the call keeps this from being a plain tail call, and x, y, z, w rotate one
       place per level. step(1, 2, 10, 20, 30, 40) becomes step(0, 7, 20, 30, 40, 10) = 27, then 27
       ^ 1 = 26. */
    return step(n - 1, acc * 3 + n, y, z, w, x) ^ n;
}

KERNEL k_calls(int a, int b, u8* m) {
    (void)m;
    return step(a & 15, b, a, b, a + b, a - b) + step(b & 7, a, 1, 2, 3, 4);
}

KERNEL k_loops(int a, int b, u8* m) {
    for (int i = 0; i < 16; ++i) m[i] = (u8)(m[i] ^ (a >> i));
    for (int i = 0; i < 16; ++i) {
        /* Pass i leaves the i + 1 largest of the 16 bytes at the end, so the inner range shrinks
           by one. */
        for (int j = 0; j + 1 < 16 - i; ++j) {
            if (m[j] > m[j + 1]) {
                u8 t = m[j];
                m[j] = m[j + 1];
                m[j + 1] = t;
            }
        }
    }
    int s = 0;
    int i = 0;
    do {
        s = s * 31 + m[i] + b;
        /* An odd b strides by 2 and reads the even indices up to 62; an even b reads all 64 bytes. */
        i += 1 + (b & 1);
    } while (i < 64);
    return s;
}
