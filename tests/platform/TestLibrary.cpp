// A tiny shared library that the library-loading tests open and call into.
extern "C" __attribute__((visibility("default"))) int FmTestLibraryAnswer() {
    return 42;
}
