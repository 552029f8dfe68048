// A shared object that loads fine but is no plug-in.
extern "C" __attribute__((visibility("default"))) int test_not_a_plugin() {
    return 7;
}
