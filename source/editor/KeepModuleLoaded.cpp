#include "editor/KeepModuleLoaded.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

void keepThisModuleLoaded()
{
#if JUCE_WINDOWS
    // Pinned: the module stays whatever the host does with its own reference.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&keepThisModuleLoaded), &module);
#else
    // A new reference to the binary already loaded, which is never released; with RTLD_NODELETE the
    // binary would stay even if it were.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&keepThisModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
