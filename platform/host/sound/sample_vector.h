// A vector of samples whose growth leaves the new samples unset: an output buffer that a
// converter fills is grown to the room it may fill and written before it is read, and clearing
// that room first would be a pass over memory for nothing. resize(n, value) and the other ways
// of putting values in still put them in.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace platform {

template <class T>
struct LeftUnsetAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = LeftUnsetAllocator<U>;
  };
  LeftUnsetAllocator() = default;
  template <class U>
  LeftUnsetAllocator(const LeftUnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using SampleVector = std::vector<float, LeftUnsetAllocator<float>>;

}  // namespace platform
