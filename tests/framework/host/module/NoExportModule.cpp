// A library that looks like a module but exports no GetModule.
extern "C" __attribute__ ((visibility ("default"))) int GetAPIVersion()
{
    return 9;
}
