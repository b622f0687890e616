// A program with one module's archive linked whole and its declared
// dependencies: it links only when the module's DEPS name every module whose
// code it calls (see KV_CHECK_MODULE_DEPS in cmake/KvModules.cmake).
int main() { return 0; }
