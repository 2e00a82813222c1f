// A static object that is never destroyed.
//
// The statics of the programs are destroyed after main returns, in the
// reverse order of their construction, whatever still refers to them. A
// static whose destructor reaches another static (a registry, a list, a
// resource, a handler) may run after that other one is gone. Such statics
// are declared PERMANENT<T>: T is built in place when the definition runs
// (a function-local static on first use) and its destructor never runs;
// the programs release what they started on their own shutdown paths, and
// what a permanent object still holds at exit stays reachable from static
// storage, so the leak checker does not count it.
#pragma once

#include <new>
#include <utility>

template <class T>
class PERMANENT {
 public:
  template <class... Args>
  explicit PERMANENT(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  PERMANENT(const PERMANENT&) = delete;
  PERMANENT& operator=(const PERMANENT&) = delete;

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  T& operator*() { return get(); }
  const T& operator*() const { return get(); }
  T* operator->() { return &get(); }
  const T* operator->() const { return &get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};
