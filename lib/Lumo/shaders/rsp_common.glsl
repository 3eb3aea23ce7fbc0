// Records and helpers of the vertex-processing passes. Records are tightly packed (scalar layout)
// as the CPU writes them; matrices are rows, applied to row vectors (p * M), and `M * v` is the
// column-vector product with the same rows.
#extension GL_EXT_scalar_block_layout : require

struct RSPViewport {
    vec3 scale;
    vec3 translate;
};

struct RSPFog {
    float mul;
    float offset;
};

struct RSPLight {
    vec3 posDir;
    vec3 col;
    vec3 colc;
    uint kc;
    uint kl;
    uint kq;
};

struct RSPLookAt {
    vec3 x;
    vec3 y;
};

// A zero vector has no direction: it stays zero instead of becoming NaN.
vec3 safeNormalize(vec3 v) {
    float lengthSquared = dot(v, v);
    return lengthSquared > 0.0 ? v * inversesqrt(lengthSquared) : vec3(0.0);
}
