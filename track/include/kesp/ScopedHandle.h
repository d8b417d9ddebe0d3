// One owner for a resource the system hands out by value (a handle, a
// pointer it allocated): move-only, it frees its resource once, when it goes
// or is given another. The traits say what no resource looks like and how
// one is freed:
//
//   struct Traits {
//       using Handle = ...;
//       static Handle Invalid();
//       static bool IsValid(const Handle& handle);
//       static void Close(Handle handle);
//   };
//
// Most resources are null where there is none: their traits take the first
// three from NullHandleTraits and give only Close.
#pragma once

#include <utility>

namespace kesp::sys {

template <typename Traits>
class ScopedHandle {
public:
    using Handle = typename Traits::Handle;

    ScopedHandle() = default;
    explicit ScopedHandle(Handle handle) noexcept : handle_(handle) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~ScopedHandle() { Reset(); }

    // Frees what is held and takes `handle` over.
    void Reset(Handle handle = Traits::Invalid()) noexcept {
        if (Traits::IsValid(handle_)) Traits::Close(handle_);
        handle_ = handle;
    }
    // Gives the resource up, unfreed, to the caller.
    [[nodiscard]] Handle Release() noexcept { return std::exchange(handle_, Traits::Invalid()); }
    // Where a call that hands a resource out writes it; what was held is freed first.
    Handle* out() noexcept {
        Reset();
        return &handle_;
    }

    const Handle& get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return Traits::IsValid(handle_); }

private:
    Handle handle_ = Traits::Invalid();
};

template <typename Pointer>
struct NullHandleTraits {
    using Handle = Pointer;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle handle) { return handle != nullptr; }
};

}  // namespace kesp::sys
