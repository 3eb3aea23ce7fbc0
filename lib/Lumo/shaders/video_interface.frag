#version 450
// The output pass: the picture of the video interface scaled to the window through one of the
// screen filters, with bloom blended on top. SHARP selects the sharpened-bilinear coordinates.

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

layout(push_constant) uniform VideoInterfaceCB {
    vec2 videoResolution;
    vec2 textureResolution;
    float gamma;
    uint screenFilter;
    vec2 sourceResolution;
    float bloomStrength;
};

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;
layout(set = 0, binding = 3) uniform texture2D gBloomSmall;
layout(set = 0, binding = 4) uniform texture2D gBloomLarge;
layout(set = 0, binding = 5) uniform sampler gBloomSampler;

const float kPi = 3.14159265358979;

// The picture occupies r of the texture; everything beyond it is black.
vec3 fetch(vec2 c) {
    vec2 r = videoResolution / textureResolution;
    vec2 clamped = clamp(c, 0.5 / textureResolution, r - 0.5 / textureResolution);
    vec3 color = pow(textureLod(sampler2D(gInput, gSampler), clamped, 0.0).rgb, vec3(gamma));
    vec2 beyond = step(r, c);
    return color * max(1.0 - beyond.x - beyond.y, 0.0);
}

vec3 lin(vec3 x) { return pow(max(x, vec3(0.0)), vec3(2.2)); }

void main() {
    vec2 t = TEXCOORD0;
    vec2 r = videoResolution / textureResolution;
    vec2 p = t * sourceResolution;
    // Filters fade out where a source line covers two output pixels or fewer.
    float k = clamp(2.0 - 4.0 * fwidth(p.y), 0.0, 1.0);
    vec3 color;
    if (screenFilter == 0u) {
#ifdef SHARP
        vec2 u = t * videoResolution;
        vec2 f = floor(u + 0.5);
        vec2 q = clamp(f + (u - f) / fwidth(u), f - 0.5, f + 0.5);
        color = fetch(q / textureResolution);
#else
        color = fetch(t * r);
#endif
    } else if (screenFilter == 1u) {
        float y = p.y;
        float fy = floor(y);
        float d = y - (fy + 0.5);
        float a = mix(-0.5, -8.0, k);
        vec3 scan = vec3(0.0);
        for (int o = -1; o <= 1; o++) {
            float row = fy + 0.5 + float(o);
            scan += lin(fetch(vec2(p.x, row) / sourceResolution * r)) * exp2(a * (d - o) * (d - o));
        }
        const float weights[5] = float[5](0.015625, 0.3535533845424652, 1.0, 0.3535533845424652, 0.015625);
        vec3 glow = vec3(0.0);
        for (int o = -2; o <= 2; o++) {
            float row = fy + 0.5 + float(o);
            vec3 h = vec3(0.0);
            for (int j = -2; j <= 2; j++) {
                h += lin(fetch(vec2(p.x + float(j), row) / sourceResolution * r)) * weights[j + 2];
            }
            glow += h * 0.5752558708190918 * exp2(-2.0 * (d - o) * (d - o));
        }
        vec3 sum = scan + 0.15 * glow;
        float m = fract((3.0 * gl_FragCoord.y + gl_FragCoord.x) / 6.0);
        vec3 mask = m < 0.333 ? vec3(1.5, 0.5, 0.5) : (m < 0.666 ? vec3(0.5, 1.5, 0.5) : vec3(0.5, 0.5, 1.5));
        color = pow(max(sum * mix(vec3(1.0), mask, k), vec3(0.0)), vec3(0.45454543828964233));
    } else if (screenFilter == 2u) {
        vec3 c = lin(fetch(t * r));
        float d = p.y - (floor(p.y) + 0.5);
        float s = mix(0.35, 1.15, 0.5 + 0.5 * cos(2.0 * kPi * d));
        color = pow(max(c * mix(1.0, s, k), vec3(0.0)), vec3(0.45454543828964233));
    } else {
        vec2 g = 2.0 * kPi * p;
        float v = (16.0 + sin(g.y)) / 17.0;
        vec3 mask = 0.2 * v * (4.0 + sin(g.x + vec3(kPi / 2.0, -kPi / 6.0, -5.0 * kPi / 6.0)));
        color = fetch(t * r) * mix(vec3(1.0), mask, k);
    }
    if (bloomStrength > 0.0 && all(greaterThanEqual(t, vec2(0.0))) && all(lessThanEqual(t, vec2(1.0)))) {
        vec3 b = 0.5 * (textureLod(sampler2D(gBloomSmall, gBloomSampler), t, 0.0).rgb +
                        textureLod(sampler2D(gBloomLarge, gBloomSampler), t, 0.0).rgb);
        vec3 e = fetch(t * r);
        float maxc = max(e.r, max(e.g, e.b));
        float minc = min(e.r, min(e.g, e.b));
        float m = smoothstep(0.84, 0.94, (maxc - minc) / max(maxc, 0.001)) * smoothstep(0.2, 0.5, maxc);
        vec3 bloom = min(max(b - 0.8 * m * e / max(maxc, 0.001), vec3(0.0)) * bloomStrength, vec3(0.6));
        color = 1.0 - (1.0 - clamp(color, 0.0, 1.0)) * (1.0 - bloom);
    }
    outColor = vec4(color, 1.0);
}
