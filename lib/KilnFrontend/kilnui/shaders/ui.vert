#version 450

// The UI's geometry: window-pixel positions moved by the draw's translation, then through the
// projection and transform. Y is negated so the picture is the same on every graphics API.
layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

layout(push_constant) uniform Input {
    mat4 transform;
    vec2 translation;
} gInput;

void main() {
    outColor = inColor;
    outTexCoord = inTexCoord;
    vec4 position = gInput.transform * vec4(inPosition + gInput.translation, 0.0, 1.0);
    gl_Position = vec4(position.x, -position.y, position.z, position.w);
}
