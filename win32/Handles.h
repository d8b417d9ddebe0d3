// Owners of the Win32 and COM resources the window holds, beside the
// kernel handles' (kesp/WindowsHandles.h): each is a ScopedHandle, freeing
// its resource once, when it goes, and none can be copied. The OLE session
// holds no resource, only this thread's state.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "kesp/ScopedHandle.h"

namespace kesp::win32 {

// A font, brush or other GDI object, deleted with DeleteObject.
template <typename Object>
struct GdiObjectTraits : kesp::sys::NullHandleTraits<Object> {
    static void Close(Object object) { ::DeleteObject(object); }
};
using Font = kesp::sys::ScopedHandle<GdiObjectTraits<HFONT>>;

// A window this program made, destroyed with it unless the user closed it first.
struct OwnedWindowTraits : kesp::sys::NullHandleTraits<HWND> {
    static void Close(HWND window) {
        if (::IsWindow(window)) ::DestroyWindow(window);
    }
};
class OwnedWindow : public kesp::sys::ScopedHandle<OwnedWindowTraits> {
public:
    // Takes the window over as soon as it exists: its first message, before
    // CreateWindowExW has returned.
    void Own(HWND window) { Reset(window); }
};

// The screen's device context, for asking about the screen.
struct ScreenContextTraits : kesp::sys::NullHandleTraits<HDC> {
    static void Close(HDC context) { ::ReleaseDC(nullptr, context); }
};
class ScreenContext : public kesp::sys::ScopedHandle<ScreenContextTraits> {
public:
    ScreenContext() : ScopedHandle(::GetDC(nullptr)) {}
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
struct ComReferenceTraits : kesp::sys::NullHandleTraits<T*> {
    static void Close(T* object) { object->Release(); }
};
template <typename T>
class ComPtr : public kesp::sys::ScopedHandle<ComReferenceTraits<T>> {
public:
    ComPtr() = default;
    // Takes over a reference the caller holds (a new object's first one).
    static ComPtr Adopt(T* object) {
        ComPtr owner;
        owner.Reset(object);
        return owner;
    }
};

// A window's registration as a drop target, revoked when it goes.
struct DropRegistrationTraits : kesp::sys::NullHandleTraits<HWND> {
    static void Close(HWND window) { ::RevokeDragDrop(window); }
};
class DropRegistration : public kesp::sys::ScopedHandle<DropRegistrationTraits> {
public:
    DropRegistration(HWND window, IDropTarget* target)
        : ScopedHandle(SUCCEEDED(::RegisterDragDrop(window, target)) ? window : nullptr) {}
};

// What IDataObject::GetData handed out, released with ReleaseStgMedium; an
// empty medium (TYMED_NULL) holds nothing.
struct StorageMediumTraits {
    using Handle = STGMEDIUM;
    static Handle Invalid() { return STGMEDIUM{}; }
    static bool IsValid(const Handle& medium) { return medium.tymed != TYMED_NULL; }
    static void Close(Handle medium) { ::ReleaseStgMedium(&medium); }
};
using StorageMedium = kesp::sys::ScopedHandle<StorageMediumTraits>;


}  // namespace kesp::win32
