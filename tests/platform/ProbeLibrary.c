/* A library that a test puts beside its program: Windows must not load it by name. */
__declspec(dllexport) int conferez_probe(void) {
    return 42;
}
