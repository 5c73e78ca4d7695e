/*
 * Opens a shared library with dlopen in the constructor and looks symbols up through that handle;
 * after a failed open, every lookup gives nullptr.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace corvel {

DynamicLibrary::DynamicLibrary(const char* soname)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        const char* const reason = dlerror();
        error_ = reason != nullptr ? QString::fromLocal8Bit(reason) : QString::fromLatin1(soname);
    }
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

} // namespace corvel
