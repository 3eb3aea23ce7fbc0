#version 450

layout(location = 0) in vec3 inColor;
layout(location = 1) in vec2 inUV;
layout(location = 0) out vec4 outColor;

layout(set = 0, binding = 0) uniform Tint {
    vec4 tint;
};
layout(set = 0, binding = 1) uniform texture2D image;
layout(set = 0, binding = 2) uniform sampler imageSampler;

layout(push_constant) uniform Constants {
    vec4 scale;
} pc;

void main() {
    vec4 texel = texture(sampler2D(image, imageSampler), inUV);
    outColor = vec4(inColor, 1.0) * texel * tint * pc.scale;
}
