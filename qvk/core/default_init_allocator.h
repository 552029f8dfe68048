#pragma once
// An allocator whose construction without arguments default-initialises: a
// vector resized for elements that are then written whole leaves trivially
// constructible ones as the allocation gave them, instead of zero-filling
// them first. Construction with arguments is the standard one.
#include <memory>
#include <utility>
#include <vector>

namespace qvk {

template <class T> class DefaultInitAllocator : public std::allocator<T> {
public:
    template <class U> struct rebind { using other = DefaultInitAllocator<U>; };

    DefaultInitAllocator() noexcept = default;
    template <class U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <class U> void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector whose resize leaves new trivially constructible elements unset.
template <class T> using DefaultInitVector = std::vector<T, DefaultInitAllocator<T>>;

} // namespace qvk
