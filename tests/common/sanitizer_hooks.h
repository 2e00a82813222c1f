// The AddressSanitizer runtime's allocation hooks, for the test support
// that counts allocations (they are absent without the sanitizer: the
// tests that need them skip).
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* block);
#endif

inline bool SanitizerHooks_Available() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}
