#pragma once

#include <utility>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

// Makes an object that is never destroyed. It is for statics that tasks may still use while the process, its host
// having returned from main(), runs the static destructors.
template <typename T, typename... Arguments>
T& MakeImmortal(Arguments&&... arguments) {
    T* object = new T(std::forward<Arguments>(arguments)...);
#ifdef __SANITIZE_ADDRESS__
    __lsan_ignore_object(object);  // It outlives even the module that made it.
#endif
    return *object;
}
