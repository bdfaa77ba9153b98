#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

// For test helpers that define C library functions in the test program itself, exported so that they
// come before the C library's for every library the program loads. Linux only.
namespace testhelpers::interposition
{
// The C library's definition of `name`, found past this program's own.
template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// True when the global look-up of every name finds this program's own definition, as every library the
// program loads will: each is exported and comes first.
inline bool comeFirst(std::initializer_list<std::pair<const char*, void*>> ownDefinitions)
{
    return std::all_of(ownDefinitions.begin(), ownDefinitions.end(),
                       [](const auto& definition)
                       { return dlsym(RTLD_DEFAULT, definition.first) == definition.second; });
}
} // namespace testhelpers::interposition
