// A shared library without the module exports: the loader must refuse it.
extern "C" __attribute__((visibility("default"))) int somethingElse()
{
    return 7;
}
