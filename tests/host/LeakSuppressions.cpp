// fontconfig keeps caches for the life of the process and frees them only at FcFini, which a
// process that may still draw text never calls; the leak checker is told to ignore them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
