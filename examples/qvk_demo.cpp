// qvk-demo: the demo host. It grows with the engine.
#include <cstdio>

int main() {
    std::puts("qvk-demo");
    return 0;
}
