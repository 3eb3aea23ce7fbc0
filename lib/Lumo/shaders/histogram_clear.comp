#version 450
// Empties the luminance histogram before a new one is counted (one group: a thread per bin).

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) writeonly buffer LuminanceHistogram { uint bins[]; };

void main() { bins[gl_LocalInvocationIndex] = 0u; }
