// Small owners of the Win32 and COM resources the window holds: each frees
// its resource once, when it goes, and none can be copied.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace kesp::win32 {

// A font, brush or other GDI object, deleted with DeleteObject.
struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

// Memory the system allocated for the caller with LocalAlloc
// (CommandLineToArgvW's list, FormatMessageW's text).
struct LocalMemoryDeleter {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalMemoryDeleter>;

// A window this program made, destroyed with it unless the user closed it first.
class OwnedWindow {
public:
    OwnedWindow() = default;
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;
    ~OwnedWindow() {
        if (window_ && ::IsWindow(window_)) ::DestroyWindow(window_);
    }
    HWND get() const { return window_; }
    // Takes the window over as soon as it exists: its first message, before
    // CreateWindowExW has returned.
    void Own(HWND window) { window_ = window; }

private:
    HWND window_ = nullptr;
};

// The screen's device context, for asking about the screen.
class ScreenContext {
public:
    ScreenContext() : context_(::GetDC(nullptr)) {}
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;
    ~ScreenContext() {
        if (context_) ::ReleaseDC(nullptr, context_);
    }
    HDC get() const { return context_; }

private:
    HDC context_;
};

// OLE on this thread, for as long as the owner lives; drag and drop needs it.
class OleSession {
public:
    OleSession() : started_(SUCCEEDED(::OleInitialize(nullptr))) {}
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;
    ~OleSession() {
        if (started_) ::OleUninitialize();
    }
    explicit operator bool() const { return started_; }

private:
    bool started_;
};

// One reference to a COM object, released when it goes.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller holds (a new object's first one).
    static ComPtr Adopt(T* object) {
        ComPtr owner;
        owner.object_ = object;
        return owner;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            object_ = other.object_;
            other.object_ = nullptr;
        }
        return *this;
    }
    ~ComPtr() { Reset(); }
    void Reset() {
        if (object_) object_->Release();
        object_ = nullptr;
    }
    T* get() const { return object_; }

private:
    T* object_ = nullptr;
};

// A window's registration as a drop target, revoked when it goes.
class DropRegistration {
public:
    DropRegistration(HWND window, IDropTarget* target)
        : window_(SUCCEEDED(::RegisterDragDrop(window, target)) ? window : nullptr) {}
    DropRegistration(const DropRegistration&) = delete;
    DropRegistration& operator=(const DropRegistration&) = delete;
    ~DropRegistration() {
        if (window_) ::RevokeDragDrop(window_);
    }

private:
    HWND window_ = nullptr;
};

// What IDataObject::GetData handed out, released with ReleaseStgMedium.
class StorageMedium {
public:
    StorageMedium() = default;
    StorageMedium(const StorageMedium&) = delete;
    StorageMedium& operator=(const StorageMedium&) = delete;
    ~StorageMedium() {
        if (medium_.tymed != TYMED_NULL) ::ReleaseStgMedium(&medium_);
    }
    STGMEDIUM* out() { return &medium_; }
    const STGMEDIUM& get() const { return medium_; }

private:
    STGMEDIUM medium_{};
};

// A kernel object's handle (a process, pipe, event or snapshot), closed with
// CloseHandle. INVALID_HANDLE_VALUE, which some calls return for none, is
// held as none.
class KernelHandle {
public:
    KernelHandle() = default;
    explicit KernelHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;
    KernelHandle(KernelHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    KernelHandle& operator=(KernelHandle&& other) noexcept {
        if (this != &other) {
            if (handle_) ::CloseHandle(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~KernelHandle() {
        if (handle_) ::CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace kesp::win32
