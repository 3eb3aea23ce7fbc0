#version 450
// Composes the lighting images into the picture: the diffuse colour lit by direct and indirect light
// as far as its alpha says, gamma-encoded, plus reflection, refraction and transparency. An unlit
// texel (alpha 0) keeps its plain colour.

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

layout(set = 0, binding = 0) uniform sampler gSampler;
layout(set = 0, binding = 2) uniform texture2D gDiffuse;
layout(set = 0, binding = 3) uniform texture2D gDirectLight;
layout(set = 0, binding = 4) uniform texture2D gIndirectLight;
layout(set = 0, binding = 5) uniform texture2D gReflection;
layout(set = 0, binding = 6) uniform texture2D gRefraction;
layout(set = 0, binding = 7) uniform texture2D gTransparent;

#define AT(image) texture(sampler2D(image, gSampler), TEXCOORD0)

void main() {
    const vec4 diffuse = AT(gDiffuse);
    const vec3 plain = pow(diffuse.rgb, vec3(1.0 / 2.2));
    if (diffuse.a <= 0.000001) {
        outColor = vec4(plain, 1.0);
        return;
    }
    const vec3 light = AT(gDirectLight).rgb + AT(gIndirectLight).rgb;
    const vec3 lit = pow(diffuse.rgb * light, vec3(1.0 / 2.2));
    outColor = vec4(mix(plain, lit, diffuse.a) + AT(gReflection).rgb + AT(gRefraction).rgb + AT(gTransparent).rgb, 1.0);
}
