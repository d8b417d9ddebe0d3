// The Windows programs' owners of kernel handles and of memory the system
// allocated, all of them ScopedHandle; the window adds its own (win32/Handles.h).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "kesp/ScopedHandle.h"

namespace kesp::sys {

// Kernel handles that are INVALID_HANDLE_VALUE, not null, where there is none.
struct InvalidValueHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle handle) { return handle != INVALID_HANDLE_VALUE; }
};

// What CreateFileW opens, closed with CloseHandle.
struct FileHandleTraits : InvalidValueHandleTraits {
    static void Close(Handle handle) { ::CloseHandle(handle); }
};
using FileHandle = ScopedHandle<FileHandleTraits>;

// A kernel object's handle (a process, pipe, event or snapshot), closed with
// CloseHandle. INVALID_HANDLE_VALUE, which some calls return for none, is
// none as null is.
struct KernelHandleTraits : NullHandleTraits<HANDLE> {
    static bool IsValid(Handle handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Close(Handle handle) { ::CloseHandle(handle); }
};
using KernelHandle = ScopedHandle<KernelHandleTraits>;

// A directory search of FindFirstFileW, ended with FindClose.
struct FindHandleTraits : InvalidValueHandleTraits {
    static void Close(Handle handle) { ::FindClose(handle); }
};
using FindHandle = ScopedHandle<FindHandleTraits>;

// Memory the system allocated for the caller with LocalAlloc, given back
// with LocalFree.
template <typename T>
struct LocalMemoryTraits : NullHandleTraits<T*> {
    static void Close(T* memory) { ::LocalFree(memory); }
};
template <typename T>
using LocalMemory = ScopedHandle<LocalMemoryTraits<T>>;

// The program's arguments as Windows has them, in UTF-16 (the C runtime's
// `argv` holds them in the ANSI code page): CommandLineToArgvW's list of
// this process's command line. None where the system cannot make the list.
class WideArguments {
public:
    WideArguments() : list_(::CommandLineToArgvW(::GetCommandLineW(), &count_)) {
        if (!list_) count_ = 0;
    }
    int size() const { return count_; }
    const wchar_t* operator[](int index) const { return list_.get()[index]; }

private:
    int count_ = 0;  // before list_, which writes it
    LocalMemory<wchar_t*> list_;
};

}  // namespace kesp::sys
