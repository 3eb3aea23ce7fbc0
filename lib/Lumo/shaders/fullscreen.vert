#version 450
// One triangle that covers the target; no vertex buffer.

layout(location = 0) out vec2 TEXCOORD0;

void main() {
    int i = gl_VertexIndex;
    TEXCOORD0 = vec2(i == 2 ? 2.0 : 0.0, i == 1 ? 2.0 : 0.0);
    // Vulkan's window y grows downwards: the position's y is negated so that TEXCOORD0 (0, 0) is
    // the top-left corner, as on the other back end.
    gl_Position = vec4(TEXCOORD0.x * 2.0 - 1.0, -(1.0 - TEXCOORD0.y * 2.0), 1.0, 1.0);
}
