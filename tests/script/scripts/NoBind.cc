// A library with a Setup but no BindHost: the game refuses it.
extern "C" __attribute__((visibility("default"))) void Setup(void*) {}
