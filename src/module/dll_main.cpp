// The Windows entry function. The library has nothing to set up or release,
// per process or per thread, so every notification simply succeeds.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
#endif
