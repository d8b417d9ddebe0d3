// Windows' rules for names, which call nothing: built and run on every
// system, so a fault in them shows on Linux too.
#include <gtest/gtest.h>

#include <string>

#include "kesp/NameRules.h"

namespace kesp::sys::names {
namespace {

std::string Shown(std::wstring_view wide) { return std::string(wide.begin(), wide.end()); }

// The plain form of a name drops the trailing dots and spaces of every part,
// not only of the last: "a.\b.trk" would reach "a\b.trk".
TEST(NameRules, APartEndingInADotOrASpaceAnywhereNeedsTheExactForm) {
    const struct {
        const wchar_t* path;
        bool exact;
    } cases[] = {
        {L"a.\\b.trk", true},       {L"a \\b.trk", true},        {L"C:\\x\\a.\\b.trk", true},
        {L"C:a./b.trk", true},      {L"\\x \\y\\b.trk", true},   {L"e.trk.", true},
        {L"e.trk ", true},          {L"...\\b.trk", true},       {L"C:\\x\\..\\b.trk", false},
        {L".\\b.trk", false},       {L"..\\..\\b.trk", false},   {L"C:\\x\\b.trk", false},
        {L"\\\\server\\share\\b.trk", false}, {L"a\\\\b.trk", false},
        {L"//?/C:/a./b.trk", true},   {L"\\\\?\\UNC\\s\\h\\b.trk", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SomePartEndsInDotOrSpace(c.path), c.exact) << Shown(c.path);
}

// The \\?\ form folds nothing, so "." and ".." are folded before, as
// Windows folds them, never above the root; every other part stays as it
// stands, dots and spaces too, and "/" becomes "\".
TEST(NameRules, TheFullNameFoldsDotsAsWindowsDoesAndKeepsEveryOtherPart) {
    const struct {
        const wchar_t* base;
        const wchar_t* relative;
        const wchar_t* full;
        const wchar_t* longForm;
    } cases[] = {
        {L"C:\\work", L"a.\\b.trk", L"C:\\work\\a.\\b.trk", L"\\\\?\\C:\\work\\a.\\b.trk"},
        {L"C:\\work\\", L"a \\b.trk", L"C:\\work\\a \\b.trk", L"\\\\?\\C:\\work\\a \\b.trk"},
        {L"C:\\work", L"a.\\..\\b.\\.\\c.trk", L"C:\\work\\b.\\c.trk", L"\\\\?\\C:\\work\\b.\\c.trk"},
        {L"C:\\work", L"..\\..\\..\\a.\\b.trk", L"C:\\a.\\b.trk", L"\\\\?\\C:\\a.\\b.trk"},
        {L"C:/", L"a.//./b.trk", L"C:\\a.\\b.trk", L"\\\\?\\C:\\a.\\b.trk"},
        {L"\\\\server\\share", L"x.\\y.trk", L"\\\\server\\share\\x.\\y.trk", L"\\\\?\\UNC\\server\\share\\x.\\y.trk"},
        {L"\\\\server\\share\\d", L"..\\..\\e.trk.", L"\\\\server\\share\\e.trk.",
         L"\\\\?\\UNC\\server\\share\\e.trk."},
        // What the system makes of the root of a //?/ name keeps its prefix.
        {L"\\\\?\\C:\\", L"a.\\..\\..\\b.trk", L"\\\\?\\C:\\b.trk", L"\\\\?\\C:\\b.trk"},
        {L"\\\\.\\C:\\work", L"a.\\b.trk", L"\\\\.\\C:\\work\\a.\\b.trk", L"\\\\?\\C:\\work\\a.\\b.trk"},
        {L"//?/UNC/s/h", L"..\\x.", L"\\\\?\\UNC\\s\\h\\x.", L"\\\\?\\UNC\\s\\h\\x."},
    };
    for (const auto& c : cases) {
        const std::wstring full = Folded(c.base, c.relative);
        EXPECT_EQ(Shown(full), Shown(c.full)) << Shown(c.base) << " + " << Shown(c.relative);
        EXPECT_EQ(Shown(LongForm(full)), Shown(c.longForm)) << Shown(c.full);
    }
}

// What a full name is made from: the root the system makes full, the rest
// folded here.
TEST(NameRules, TheRootIsWhatANameIsTakenFrom) {
    const struct {
        const wchar_t* path;
        std::size_t root;
        bool absolute;
    } cases[] = {
        {L"C:\\x\\a.", 3, true},  {L"C:/x", 3, true},           {L"C:x", 2, false},
        {L"\\x", 1, false},       {L"x.\\y", 0, false},         {L"\\\\server\\share\\x", 15, true},
        {L"\\\\server\\share", 14, true},     {L"//?/C:/a./b", 7, true},    {L"\\\\?\\UNC\\s\\h\\x", 12, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RootLength(c.path), c.root) << Shown(c.path);
        EXPECT_EQ(IsAbsolute(Shown(c.path)), c.absolute) << Shown(c.path);
        const std::wstring_view wide = c.path;
        EXPECT_EQ(IsAbsolute(std::u16string(wide.begin(), wide.end())), c.absolute) << Shown(c.path) << " in UTF-16";
    }
}

// The object manager's \??\ is a device name with either separator, as
// Windows takes "/" for "\" there; \\?\ names of a drive's files are files.
TEST(NameRules, NtPrefixesAndDevicesAreNoFilesWithEitherSeparator) {
    const struct {
        const char* path;
        bool device;
    } cases[] = {
        {"\\??\\C:\\x.trk", true},      {"/?\?/C:/x.trk", true},         {"\\?\?/C:/x.trk", true},
        {"/??\\C:\\x.trk", true},       {"\\\\.\\pipe\\x", true},       {"//./pipe/x", true},
        {"\\\\?\\GLOBALROOT\\x", true}, {"\\\\?\\PhysicalDrive0", true}, {"C:\\tracks\\con.trk", true},
        {"C:\\a.\\COM1:", true},         {"\\\\?\\C:\\x.trk", false},     {"\\\\?\\UNC\\s\\h\\x.trk", false},
        {"C:\\tracks\\a.\\b.trk", false}, {"a \\b.trk", false},          {"console.trk", false},
    };
    for (const auto& c : cases) EXPECT_EQ(InDeviceNamespace(c.path), c.device) << c.path;
}

}  // namespace
}  // namespace kesp::sys::names
