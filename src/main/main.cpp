#include <cstdio>

int main() {
    std::printf("Harrowmark: Cinder Front Unbound 0.1.11\n");
    return 0;
}
