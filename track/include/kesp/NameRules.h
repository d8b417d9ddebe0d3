// Windows' rules for names, without a system call, so that they are built
// and tested on every system: which names are devices, which would be
// changed by the plain form of a name, and the full name as the \\?\ form
// must be given it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kesp::sys::names {

// A DOS device name as the last part of a path (CON, CON.trk, "nul ",
// COM1, CONOUT$), also with a colon or a stream after it.
bool NamesDosDevice(std::string_view path);

// Names in the device namespaces (\\.\pipe\x, \\?\PhysicalDrive0,
// \\?\GLOBALROOT\..., \??\ and /??/) and DOS device names. Of the names
// in the \\?\ form, those of a drive's or a share's files are files.
bool InDeviceNamespace(std::string_view path);

// "C:\x" and "\\server\share\x": the same file whatever the working directory.
// "x", "\x" (on the current drive) and "C:x" (in that drive's directory) are not.
// In UTF-8, or in UTF-16 as another process hands a name over.
bool IsAbsolute(std::string_view path);
bool IsAbsolute(std::u16string_view path);

// Where the parts of `path` begin after what it is taken from: "C:\",
// "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\", "\" (the current
// drive's root), "C:" (that drive's directory) or nothing (the working
// directory).
std::size_t RootLength(std::wstring_view path);

// Whether a part of `path` ends in a dot or a space ("a.\b.trk",
// "a \b.trk", "e.trk."), which the plain form of a name drops and NTFS
// holds; "." and ".." are no such parts.
bool SomePartEndsInDotOrSpace(std::wstring_view path);

// `relative` taken from the full path `base`, "." and ".." folded as
// Windows folds them, every other part as it stands, with "\" between.
std::wstring Folded(std::wstring_view base, std::wstring_view relative);

// The \\?\ form of a full path: "\\?\C:\x", "\\?\UNC\server\share\x"; a
// full path in the //?/ or \\.\ form gets the \\?\ prefix in its place.
std::wstring LongForm(std::wstring_view full);

}  // namespace kesp::sys::names
