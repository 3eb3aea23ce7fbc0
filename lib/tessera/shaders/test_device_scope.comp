#version 450

// An ordinary GLSL atomic, which compiles to device scope: the device must refuse it.
layout(local_size_x = 1) in;

layout(set = 0, binding = 0) buffer Counter {
    uint count;
};

void main() {
    atomicAdd(count, 1u);
}
