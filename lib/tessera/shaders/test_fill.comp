#version 450
#extension GL_KHR_memory_scope_semantics : require
#pragma use_vulkan_memory_model

// A checkerboard of two colours into a storage image, and a count of the invocations that wrote it
// into a storage buffer. The count is kept at queue-family scope under the Vulkan memory model, as
// the program's translated shaders keep theirs: the device is made without device scope.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, rgba8) uniform writeonly image2D target;
layout(set = 0, binding = 1) buffer Counter {
    uint invocations;
};

layout(push_constant) uniform Constants {
    vec4 colorA;
    vec4 colorB;
    uvec2 size;
} pc;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.size.x || p.y >= pc.size.y) {
        return;
    }
    imageStore(target, ivec2(p), ((p.x / 4u + p.y / 4u) % 2u) == 0u ? pc.colorA : pc.colorB);
    atomicAdd(invocations, 1u, gl_ScopeQueueFamily, gl_StorageSemanticsBuffer, gl_SemanticsRelaxed);
}
