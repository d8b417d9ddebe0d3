// The Win32 window, driven in-process by its window messages under a real
// window system (Wine's, on a virtual X server, in the project's tests):
// its layout and tab order, the cases every window shares, the open dialog's
// settings, the error box and the keys a dialog knows.
#include "KESPWindow.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "FormCases.h"
#include "FormDriver.h"
#include "KESPVersion.h"
#include "TrackFixtures.h"
#include "kesp/Utf16.h"

namespace kesp::testing {
namespace {

using Names = std::vector<std::string>;
using kesp::form::ControlId;

class Win32Window : public ::testing::Test, public FormDriver {
public:
    void StartWith(const std::vector<std::string>& arguments) override {
        window = std::make_unique<TKESPWin32Window>();
        std::vector<std::wstring> wide;
        for (const std::string& argument : arguments) wide.push_back(sys::Widen(argument));
        window->FormCreate(wide);
        // Not put on screen: the messages work the same, and Wine without a
        // window manager waits two seconds for every shown window to go.
        Pump();
    }
    // A click lands only on a control that can be used, as the user's would.
    void Click(ControlId id) override {
        const HWND control = window->Control(id);
        if (!Usable(control)) return;
        ::SendMessageW(control, BM_CLICK, 0, 0);
        Pump();
    }
    using FormDriver::Click;
    using FormDriver::Start;
    Shown Read() override { return {Ticked(), Enabled(), Status(), Mixed()}; }
    Names Errors() override { return errors; }
    ListShown ReadList() override {
        ListShown list;
        const HWND view = window->TrackList();
        // The window is not on screen: the list's own style says whether it is shown.
        if (!(::GetWindowLongPtrW(view, GWL_STYLE) & WS_VISIBLE)) return list;
        const auto rows = static_cast<int>(::SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows; ++row) {
            std::vector<std::string>& texts = list.rows.emplace_back();
            for (std::size_t column = 0; column < kesp::form::kTrackColumns.size(); ++column) {
                wchar_t text[1024] = {};
                LVITEMW item{};
                item.iSubItem = static_cast<int>(column);
                item.pszText = text;
                item.cchTextMax = 1024;
                ::SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
                texts.push_back(sys::Narrow(text));
            }
            // What the list asks its parent for, the mouse over the name.
            wchar_t tip[1024] = {};
            NMLVGETINFOTIPW info{};
            info.hdr = {view, static_cast<UINT_PTR>(::GetDlgCtrlID(view)), LVN_GETINFOTIPW};
            info.pszText = tip;
            info.cchTextMax = 1024;
            info.iItem = row;
            ::SendMessageW(window->handle(), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
            list.tips.push_back(sys::Narrow(tip));
            if (::SendMessageW(view, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED)
                list.selected.push_back(static_cast<std::size_t>(row));
        }
        return list;
    }
    WindowShape Shape() override {
        RECT client{};
        ::GetClientRect(window->handle(), &client);
        return {client.right, client.bottom, (::GetWindowLongPtrW(window->handle(), GWL_STYLE) & WS_THICKFRAME) != 0,
                (::GetWindowLongPtrW(window->TrackList(), GWL_STYLE) & WS_VISIBLE) != 0};
    }
    // A press and release of the mouse on the header's item, which the list
    // passes on as a click on its column.
    void ClickListHeader(std::size_t column) override {
        const HWND header = reinterpret_cast<HWND>(::SendMessageW(window->TrackList(), LVM_GETHEADER, 0, 0));
        RECT item{};
        ::SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&item));
        const LPARAM middle = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        ::SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        ::SendMessageW(header, WM_LBUTTONUP, 0, middle);
        Pump();
    }
    // The items' states as the list sets them on clicks with Ctrl, with the
    // notices the clicks give.
    void SelectListRows(const std::vector<std::size_t>& rows) override {
        const HWND view = window->TrackList();
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        ::SendMessageW(view, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        for (std::size_t row : rows) ::SendMessageW(view, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
        Pump();
    }
    Names Hints() override {
        Names hints;
        for (const std::string& name : kControls) hints.push_back(TipOf(Find(name)));
        return hints;
    }
    std::string StatusTip() override { return TipOf(Find("StatusBar1")); }
    // What the tooltip shows over the control: the text it asks its tool's window for.
    std::string TipOf(HWND control) {
        const std::optional<TTTOOLINFOW> tool = ToolOver(control);
        if (!tool) return "(no tool)";
        NMTTDISPINFOW info{};
        info.hdr = {window->Tooltip(), tool->uId, TTN_GETDISPINFOW};
        info.uFlags = tool->uFlags;
        ::SendMessageW(tool->hwnd, WM_NOTIFY, tool->uId, reinterpret_cast<LPARAM>(&info));
        return info.lpszText ? sys::Narrow(info.lpszText) : std::string();
    }
    // The tool the tooltip finds where the mouse just inside a control's top
    // left corner lands (a group's middle is one of its boxes), as the system
    // takes it: the deepest enabled window there, less those that let the
    // mouse through (a group box).
    std::optional<TTTOOLINFOW> ToolOver(HWND control) {
        const HWND main = window->handle();
        RECT rect{};
        ::GetWindowRect(control, &rect);
        const POINT screen{rect.left + 3, rect.top + 3};
        HWND reached = main;
        for (;;) {
            POINT inside = screen;
            ::ScreenToClient(reached, &inside);
            const HWND child = ::ChildWindowFromPointEx(reached, inside, CWP_SKIPDISABLED);
            if (!child || child == reached) break;
            reached = child;
        }
        while (reached != main && ::SendMessageW(reached, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT)
            reached = ::GetParent(reached);
        TTHITTESTINFOW hit{};
        hit.hwnd = reached;
        hit.pt = screen;
        ::ScreenToClient(reached, &hit.pt);
        hit.ti.cbSize = sizeof hit.ti;
        if (!::SendMessageW(window->Tooltip(), TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit))) return std::nullopt;
        return hit.ti;
    }
    void PressInList(ListKey key) override {
        const HWND view = window->TrackList();
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        const bool control = key == ListKey::SelectAll;
        if (control) keys[VK_CONTROL] = 0x80;
        ::SetKeyboardState(keys);
        const WPARAM pressed = control ? 'A' : VK_DELETE;
        ::PostMessageW(view, WM_KEYDOWN, pressed, 0);
        ::PostMessageW(view, WM_KEYUP, pressed, 0);
        Pump();
        keys[VK_CONTROL] = 0;
        ::SetKeyboardState(keys);
    }

protected:
    std::unique_ptr<TKESPWin32Window> window;
    Names errors;  // texts of the error boxes shown
    std::wstring errorTitle;
    UINT errorType = 0;

    void SetUp() override {
        TKESPWin32Window::SetErrorBoxHook([this](const std::wstring& text, const std::wstring& title, UINT type) {
            errors.push_back(sys::Narrow(text));
            errorTitle = title;
            errorType = type;
        });
    }
    void TearDown() override {
        window.reset();
        TKESPWin32Window::SetErrorBoxHook({});
        TWin32OpenDialog::SetHook({});
    }

    void Pump() {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (HandleDialogKeys(window->handle(), message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    HWND Find(const std::string& name) { return window->Control(*kesp::form::ControlNamed(name)); }
    bool Usable(HWND control) { return ::IsWindowEnabled(control) && ::IsWindowEnabled(::GetParent(control)); }
    void Open(const std::string& path) {
        TWin32OpenDialog::SetHook([&](const OPENFILENAMEW&) { return std::vector<std::wstring>{sys::Widen(path)}; });
        Click("BT_Open");
        TWin32OpenDialog::SetHook({});
    }
    Names InState(LRESULT state) {
        Names boxes;
        for (const std::string& name : kBoxes)
            if (::SendMessageW(Find(name), BM_GETCHECK, 0, 0) == state) boxes.push_back(name);
        return boxes;
    }
    Names Ticked() { return InState(BST_CHECKED); }
    Names Mixed() { return InState(BST_INDETERMINATE); }
    Names Enabled() {
        Names enabled;
        for (const std::string& name : kControls)
            if (Usable(Find(name))) enabled.push_back(name);
        return enabled;
    }
    std::string Status() {
        wchar_t text[1024] = {};
        ::SendMessageW(Find("StatusBar1"), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
        return sys::Narrow(text);
    }
    // Where a control stands in its parent's client area.
    RECT PlaceOf(HWND control) {
        RECT rect{};
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
        return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    }
    std::string Caption(HWND control) {
        wchar_t text[256] = {};
        ::GetWindowTextW(control, text, 256);
        return sys::Narrow(text);
    }
};

TEST_F(Win32Window, FollowsTheClassicLayout) {
    Start(std::nullopt);
    const HWND main = window->handle();
    EXPECT_EQ(Caption(main), kesp::testing::TitleOfVersion(kesp::kVersion));
    RECT client{};
    ::GetClientRect(main, &client);
    // At 96 dots per inch, as these machines' Wine runs; other resolutions scale.
    EXPECT_EQ(client.right, 192);
    EXPECT_EQ(client.bottom, 277);
    RECT frame{};
    ::GetWindowRect(main, &frame);
    EXPECT_EQ(frame.left, 228);
    EXPECT_EQ(frame.top, 126);
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(main, GWL_STYLE));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "the border is fixed";

    for (const kesp::form::ControlRow& c : kesp::form::kControls) {
        const HWND control = window->Control(c.id);
        ASSERT_NE(control, nullptr) << c.name;
        const RECT place = PlaceOf(control);
        EXPECT_EQ(place.left, c.place.left) << c.name;
        EXPECT_EQ(place.top, c.place.top) << c.name;
        EXPECT_EQ(place.right, c.place.width) << c.name;
        EXPECT_EQ(place.bottom, c.place.height) << c.name;
        EXPECT_EQ(::GetParent(control), c.inGroup ? window->Control(ControlId::GB_Mapviewfilter) : main) << c.name;
        const auto buttonStyle = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK;
        switch (c.kind) {
        case kesp::form::ControlKind::CheckBox: EXPECT_EQ(buttonStyle, static_cast<DWORD>(BS_AUTOCHECKBOX)) << c.name; break;
        case kesp::form::ControlKind::GroupBox: EXPECT_EQ(buttonStyle, static_cast<DWORD>(BS_GROUPBOX)) << c.name; break;
        case kesp::form::ControlKind::Button: EXPECT_EQ(buttonStyle, static_cast<DWORD>(BS_PUSHBUTTON)) << c.name; break;
        case kesp::form::ControlKind::StatusLine: continue;
        }
        EXPECT_EQ(Caption(control), c.caption) << c.name;
    }
    EXPECT_EQ(Enabled(), Names{"BT_Open"});
    EXPECT_EQ(Status(), "");
}

TEST_F(Win32Window, TabWalksThePartsOrder) {
    TempDir dir;
    WriteFile(dir / "t.trk", FullTrack("1", "0", "1", "1", "6"));
    Start(dir / "t.trk");
    Names order;
    HWND control = Find("BT_Save");
    do {
        for (const std::string& name : kControls)
            if (Find(name) == control) order.push_back(name);
        control = ::GetNextDlgTabItem(window->handle(), control, FALSE);
    } while (control && control != Find("BT_Save") && order.size() < 20);
    EXPECT_EQ(order, kTabStops);
}

class Win32Loads : public Win32Window, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Win32Loads, ShowTheTrack) { EXPECT_EQ(RunLoadCase(*this, GetParam()), Names{}); }

INSTANTIATE_TEST_SUITE_P(Cases, Win32Loads, ::testing::ValuesIn(LoadCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

class Win32Saves : public Win32Window, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Win32Saves, WriteTheTicksInPlace) { EXPECT_EQ(RunSaveCase(*this, GetParam()), Names{}); }

INSTANTIATE_TEST_SUITE_P(Cases, Win32Saves, ::testing::ValuesIn(SaveCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

TEST_F(Win32Window, TheOpenDialogsSettingsAndWhereItStarts) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    Start(std::nullopt);
    std::vector<std::wstring> startedWith;
    std::vector<std::wstring> answer;
    TWin32OpenDialog::SetHook([&](const OPENFILENAMEW& settings) {
        EXPECT_EQ(std::wstring(settings.lpstrTitle), L"Open LOMAc track file");
        EXPECT_EQ(std::wstring(settings.lpstrFilter, 24), std::wstring(L"LOMAC track file\0*.trk\0\0", 24));
        EXPECT_EQ(std::wstring(settings.lpstrDefExt), L"trk");
        // No shortcut to the track among the user's recent items either.
        constexpr DWORD kWanted = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING |
                                  OFN_DONTADDTORECENT | OFN_ALLOWMULTISELECT | OFN_EXPLORER;
        EXPECT_EQ(settings.Flags & kWanted, kWanted);
        EXPECT_EQ(settings.lpstrInitialDir, nullptr);
        EXPECT_EQ(settings.hwndOwner, window->handle());
        startedWith.push_back(settings.lpstrFile);
        // Where the user wanders and then cancels must not count.
        wcscpy(settings.lpstrFile, L"C:\\elsewhere.trk");
        return answer;
    });
    Click("BT_Open");  // cancelled
    EXPECT_EQ(Enabled(), Names{"BT_Open"});
    answer = {sys::Widen(dir / "a.trk")};
    Click("BT_Open");
    answer.clear();
    Click("BT_Open");  // cancelled
    EXPECT_EQ(startedWith, (std::vector<std::wstring>{L"", L"", sys::Widen(dir / "a.trk")}));
    EXPECT_EQ(Status(), "a.trk");
}

TEST_F(Win32Window, AnErrorPartWayIsShownAfterTheWindowIsDrawn) {
    TempDir dir;
    const std::string path = dir / "held.trk";
    WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
    Start(std::nullopt);
    std::string statusWhenShown;
    TKESPWin32Window::SetErrorBoxHook([&](const std::wstring& text, const std::wstring& title, UINT type) {
        errors.push_back(sys::Narrow(text));
        errorTitle = title;
        errorType = type;
        statusWhenShown = Status();
    });
    {
        // The scans share the file; the first value read wants it alone.
        LockedByOtherProcess holder(path, kesp::testing::Hold::ForReading);
        Open(path);
    }
    EXPECT_EQ(errors, Names{"Cannot open file " + path + ". " + kHeldText + "."});
    EXPECT_EQ(errorTitle, L"KESP");
    EXPECT_EQ(errorType, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(statusWhenShown, "held.trk");
    EXPECT_EQ(Enabled(), Names{"BT_Open"});
}

// Refuses the making of the main window, as the system does when it has no
// room for another: a hook of the system's own, for this thread alone.
LRESULT CALLBACK RefuseTheMainWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const LPCWSTR windowClass = reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs->lpszClass;
        if (!IS_INTRESOURCE(windowClass) && std::wstring_view(windowClass) == L"TKESPMainForm") return 1;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// A program that cannot make its window says so in an error box and ends
// with 1, instead of dying of the error with no word.
TEST_F(Win32Window, AWindowThatCannotBeMadeIsSaidAndEndsTheProgram) {
    const HHOOK refusal = ::SetWindowsHookExW(WH_CBT, RefuseTheMainWindow, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(refusal, nullptr);
    const int status = RunProgram({}, SW_HIDE);
    ::UnhookWindowsHookEx(refusal);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, Names{"KESP could not start: the window could not be created."});
    EXPECT_EQ(errorTitle, L"KESP");
    EXPECT_EQ(errorType, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

TEST_F(Win32Window, ATrackHeldByAnotherProcessIsNotWritten) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = FullTrack("1", "0", "1", "1", "6");
    WriteFile(path, before);
    Start(path);
    Click("CB_Labels");
    {
        LockedByOtherProcess holder(path, kesp::testing::Hold::ForReading);
        Click("BT_Save");
    }
    EXPECT_EQ(errors, Names{"Cannot open file " + path + ". " + kHeldText + "."});
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Status(), "t.trk");
}

// A name that is not valid UTF-16 (a lone surrogate) would name another file
// once converted: from the command line or the open dialog it is refused.
TEST_F(Win32Window, ANameThatIsNotValidUtf16IsRefused) {
    TempDir dir;
    WriteFile(dir / "t\xEF\xBF\xBD.trk", FullTrack("1", "0", "1", "1", "6"));  // what U+FFFD would name
    const std::wstring invalid = sys::Widen(dir.path()) + L"\\t\xD800.trk";
    const std::string expected = "\"" + sys::Narrow(invalid) + "\" is not valid Unicode, so it names no file.";
    window = std::make_unique<TKESPWin32Window>();
    window->FormCreate({invalid});
    Pump();
    EXPECT_EQ(errors, Names{expected});
    EXPECT_EQ(Enabled(), Names{"BT_Open"});
    errors.clear();
    TWin32OpenDialog::SetHook([&](const OPENFILENAMEW&) { return std::vector<std::wstring>{invalid}; });
    Click("BT_Open");
    EXPECT_EQ(errors, Names{expected});
    EXPECT_EQ(Status(), "");
}

TEST_F(Win32Window, ANonAsciiNameLoads) {
    TempDir dir;
    const std::string path = dir / "Überflug трек.trk";
    WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
    Start(path);
    EXPECT_EQ(Status(), "Überflug трек.trk");
    EXPECT_EQ(errors, Names{});
}

// The plain form of a name drops the trailing dots and spaces of every part,
// not only of the last: "a.\\b.trk" would reach "a\\b.trk", and NTFS holds a
// folder "a." beside "a". Started on such a name, relative or full, or given
// it by the dialog, the window shows and saves the track in the folder
// named. Under Wine the folders lie on a Unix file system, where the same
// holds; they are made through the \\?\ form, which every system takes as it
// stands.
// Wine's plain form drops a trailing dot from a folder's part but keeps a
// trailing space, so there only the cases with a dot would fail without the
// \\?\ form; Windows drops both.
TEST_F(Win32Window, APartEndingInADotOrASpaceIsTheFolderNamed) {
    TempDir dir;
    std::string exact = "\\\\?\\" + dir.path();
    std::replace(exact.begin(), exact.end(), '/', '\\');
    const std::vector<std::string> folders = {"a", "a.", "a "};
    for (const std::string& folder : folders) std::filesystem::create_directory(PathOf(exact + "\\" + folder));
    enum class Way { Started, Chosen };
    const struct {
        std::string name;
        std::string folder;
        Way way;
    } cases[] = {
        {"a.\\b.trk", "a.", Way::Started},
        {dir / "a./b.trk", "a.", Way::Started},
        {dir / "a./b.trk", "a.", Way::Chosen},
        {"a \\b.trk", "a ", Way::Started},
        {dir / "x/../a /b.trk", "a ", Way::Chosen},
    };
    const std::string start = std::filesystem::current_path().string();
    for (const auto& c : cases) {
        const auto trackIn = [&](const std::string& folder) { return exact + "\\" + folder + "\\b.trk"; };
        const std::string other = FullTrack("0", "0", "0", "0", "0");
        for (const std::string& folder : folders)
            WriteFile(trackIn(folder), folder == c.folder ? FullTrack("1", "1", "1", "1", "6") : other);
        std::filesystem::current_path(PathOf(dir.path()));
        if (c.way == Way::Started) {
            Start(c.name);
        } else {
            Start(std::nullopt);
            Open(c.name);
        }
        std::filesystem::current_path(start);
        const Names ticked = Ticked();
        EXPECT_NE(std::find(ticked.begin(), ticked.end(), "CB_Labels"), ticked.end()) << c.name;
        Click("CB_Labels");
        Click("BT_Save");
        EXPECT_EQ(errors, Names{}) << c.name;
        for (const std::string& folder : folders)
            EXPECT_EQ(ReadFile(trackIn(folder)),
                      folder == c.folder ? FullTrack("1", "0", "1", "1", "6") : other)
                << c.name << " in " << folder;
    }
    // The folder's removal goes by plain names, which cannot reach them.
    for (const char* folder : {"a.", "a "}) std::filesystem::remove_all(PathOf(exact + "\\" + folder));
}

// What Explorer hands a drop target: the dropped files as one HDROP.
class DroppedFiles : public IDataObject {
public:
    explicit DroppedFiles(const std::vector<std::string>& paths) {
        std::wstring list;
        for (const std::string& path : paths) list += sys::Widen(path) + L'\0';
        list += L'\0';
        const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        memory_ = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory_));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
        ::GlobalUnlock(memory_);
    }
    virtual ~DroppedFiles() { ::GlobalFree(memory_); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        *out = id == IID_IUnknown || id == IID_IDataObject ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Lives on the test's stack, as long as the drop.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // A copy of the list each time, which the drop target releases.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        const SIZE_T bytes = ::GlobalSize(memory_);
        HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(::GlobalLock(copy), ::GlobalLock(memory_), bytes);
        ::GlobalUnlock(copy);
        ::GlobalUnlock(memory_);
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    HGLOBAL memory_ = nullptr;
};

TEST_F(Win32Window, DroppedTracksOpenAsFromTheDialogOnceTheDropReturned) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    WriteFile(dir / "held.trk", FullTrack("1", "0", "1", "1", "6"));
    Start(std::nullopt);
    IDropTarget* target = window->dropTarget();
    ASSERT_NE(target, nullptr);
    // What the window would take, as the cursor shows it.
    auto taken = [&](const std::vector<std::string>& paths) {
        DroppedFiles files(paths);
        DWORD effect = DROPEFFECT_COPY;
        target->DragEnter(&files, MK_LBUTTON, {10, 10}, &effect);
        target->DragLeave();
        return effect;
    };
    EXPECT_EQ(taken({dir / "a.trk", dir / "held.trk"}), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(taken({dir / "a.trk", dir.path()}), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(taken({dir.path()}), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(taken({dir / "a.trk"}), static_cast<DWORD>(DROPEFFECT_COPY));

    DroppedFiles one({dir / "a.trk"});
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->Drop(&one, MK_LBUTTON, {10, 10}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(Status(), "") << "opened before the drop returned";
    Pump();
    EXPECT_EQ(Status(), "a.trk");
    EXPECT_EQ(Ticked(), (Names{"CB_Aircraftswitching", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterAllied",
                               "CB_ViewsFilterEnemy"}));
    EXPECT_EQ(errors, Names{});

    // The error of a track that cannot be read waits for the drop to end too.
    {
        LockedByOtherProcess holder(dir / "held.trk", kesp::testing::Hold::ForReading);
        DroppedFiles held({dir / "held.trk"});
        EXPECT_EQ(target->Drop(&held, MK_LBUTTON, {10, 10}, &effect), S_OK);
        EXPECT_EQ(errors, Names{});
        Pump();
    }
    EXPECT_EQ(errors, Names{"Cannot open file " + dir / "held.trk" + ". " + kHeldText + "."});

    errors.clear();
    WriteFile(dir / "b.trk", FullTrack("0", "0", "1", "1", "6"));
    DroppedFiles two({dir / "a.trk", dir / "b.trk"});
    EXPECT_EQ(target->Drop(&two, MK_LBUTTON, {10, 10}, &effect), S_OK);
    Pump();
    EXPECT_EQ(Status(), "2 tracks");
    EXPECT_EQ(Mixed(), Names{"CB_Aircraftswitching"});
    // A folder opens the tracks in it: a.trk, b.trk and held.trk.
    DroppedFiles folder({dir.path()});
    EXPECT_EQ(target->Drop(&folder, MK_LBUTTON, {10, 10}, &effect), S_OK);
    Pump();
    EXPECT_EQ(Status(), "3 tracks");
    EXPECT_EQ(Mixed(), Names{"CB_Aircraftswitching"});
    EXPECT_EQ(errors, Names{});
}

class Win32List : public Win32Window, public ::testing::WithParamInterface<ListCase> {};

TEST_P(Win32List, ShowsSortsAndTakesOutTracks) { EXPECT_EQ(RunListCase(*this, GetParam()), Names{}); }

INSTANTIATE_TEST_SUITE_P(Cases, Win32List, ::testing::ValuesIn(ListCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

TEST_F(Win32Window, AFolderOpensTheTracksBelowIt) { EXPECT_EQ(RunFolderCase(*this), Names{}); }

TEST_F(Win32Window, NamesOfOneTrackAreCountedInTheStatusLine) { EXPECT_EQ(RunMergedNamesCase(*this), Names{}); }

TEST_F(Win32Window, ALongNameIsShortenedInTheMiddle) { EXPECT_EQ(RunLongNameCase(*this), Names{}); }

// With the list the window can be made larger: the list takes what it gains,
// the controls stay where they are.
TEST_F(Win32Window, TheListGrowsWithTheWindow) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    WriteFile(dir / "b.trk", FullTrack("0", "0", "1", "1", "6"));
    StartWith({dir / "a.trk", dir / "b.trk"});
    const HWND list = window->TrackList();
    const auto expectPlace = [&](HWND control, RECT expected) {
        const RECT place = PlaceOf(control);
        EXPECT_EQ(std::vector<LONG>({place.left, place.top, place.right, place.bottom}),
                  std::vector<LONG>({expected.left, expected.top, expected.right, expected.bottom}));
    };
    expectPlace(list, {192, 8, 440, 261});
    RECT frame{};
    ::GetWindowRect(window->handle(), &frame);
    ::SetWindowPos(window->handle(), nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 50,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    expectPlace(list, {192, 8, 540, 311});
    expectPlace(Find("BT_Save"), {112, 216, 57, 25});
}

class Win32Hints : public Win32Window, public ::testing::WithParamInterface<HintsCase> {};

TEST_P(Win32Hints, CountTheTracks) { EXPECT_EQ(RunHintsCase(*this, GetParam()), Names{}); }

INSTANTIATE_TEST_SUITE_P(Cases, Win32Hints, ::testing::ValuesIn(HintsCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

// The tooltip finds an enabled control's tool on the control itself, since
// the control takes the mouse; a disabled control's, and a group box's,
// which lets the mouse through, is its place in the window.
TEST_F(Win32Window, AnEnabledControlsToolIsTheControlItself) {
    TempDir dir;
    const std::string track = Entry("AircraftSwitching", "1") + Entry("AwacsView", "0") + Entry("AwacsViewFilter", "6");
    WriteFile(dir / "a.trk", track);
    WriteFile(dir / "b.trk", track);
    StartWith({dir / "a.trk", dir / "b.trk"});
    EXPECT_EQ(Enabled(), (Names{"CB_Aircraftswitching", "CB_MapView", "BT_Open", "BT_Save"}));
    for (const std::string& name : kControls) {
        const HWND control = Find(name);
        const std::optional<TTTOOLINFOW> tool = ToolOver(control);
        ASSERT_TRUE(tool) << name;
        EXPECT_EQ(tool->hwnd, window->handle()) << name;
        if (Usable(control) && name != "GB_Mapviewfilter") {
            EXPECT_TRUE(tool->uFlags & TTF_IDISHWND) << name;
            EXPECT_EQ(tool->uId, reinterpret_cast<UINT_PTR>(control)) << name;
        } else {
            EXPECT_FALSE(tool->uFlags & TTF_IDISHWND) << name;
            EXPECT_EQ(tool->uId, static_cast<UINT_PTR>(::GetDlgCtrlID(control))) << name;
        }
    }
}

class Win32Tracks : public Win32Window, public ::testing::WithParamInterface<TracksCase> {};

TEST_P(Win32Tracks, ShowAndSaveSeveralTracks) { EXPECT_EQ(RunTracksCase(*this, GetParam()), Names{}); }

INSTANTIATE_TEST_SUITE_P(Cases, Win32Tracks, ::testing::ValuesIn(TracksCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

// A mixed box is a three-state button the system leaves alone on a click
// (BS_3STATE), shown indeterminate; the logic ticks it, and from then on it
// is a box that toggles by itself again, until a click on it clear makes it
// mixed again.
TEST_F(Win32Window, AMixedBoxIsTheSystemsThirdState) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    WriteFile(dir / "b.trk", FullTrack("0", "0", "1", "1", "6"));
    StartWith({dir / "a.trk", dir / "b.trk"});
    const HWND box = Find("CB_Aircraftswitching");
    const auto type = [&] { return static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_STYLE)) & BS_TYPEMASK; };
    EXPECT_EQ(type(), static_cast<DWORD>(BS_3STATE));
    EXPECT_EQ(::SendMessageW(box, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_TRUE(::GetWindowLongPtrW(box, GWL_STYLE) & WS_TABSTOP);
    for (LRESULT state : {BST_CHECKED, BST_UNCHECKED, BST_INDETERMINATE, BST_CHECKED}) {
        Click("CB_Aircraftswitching");
        EXPECT_EQ(::SendMessageW(box, BM_GETCHECK, 0, 0), state);
        EXPECT_EQ(type(), static_cast<DWORD>(state == BST_INDETERMINATE ? BS_3STATE : BS_AUTOCHECKBOX));
    }
    EXPECT_EQ(errors, Names{});
}

// Started, the window hands the focus to the first usable control in the tab
// order, as the Qt window does: Space, pressed through the system's input,
// saves a track that was opened at start, and shows the open dialog without
// one. The window is put on screen here as the program puts it, since the
// focus comes with its activation.
TEST_F(Win32Window, SpaceAtStartPressesTheFirstUsableControl) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
    struct Case {
        std::optional<std::string> argument;
        const char* focused;
        std::string status;  // after Space
        int dialogs;         // open dialogs shown
    };
    for (const Case& c : {Case{path, "BT_Save", "Saved t.trk", 0}, Case{std::nullopt, "BT_Open", "", 1}}) {
        int dialogs = 0;
        TWin32OpenDialog::SetHook([&](const OPENFILENAMEW&) {
            ++dialogs;
            return std::vector<std::wstring>();
        });
        Start(c.argument);
        window->Show(SW_SHOWNORMAL);
        Pump();
        EXPECT_EQ(::GetFocus(), Find(c.focused)) << c.focused;
        INPUT keys[2] = {};
        for (INPUT& key : keys) {
            key.type = INPUT_KEYBOARD;
            key.ki.wVk = VK_SPACE;
        }
        keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ASSERT_EQ(::SendInput(2, keys, sizeof(INPUT)), 2u);
        Pump();
        EXPECT_EQ(Status(), c.status) << c.focused;
        EXPECT_EQ(dialogs, c.dialogs) << c.focused;
        EXPECT_EQ(errors, Names{});
        window.reset();
    }
}

// Enter and Escape press nothing, though a focused button would take Enter
// in a dialog; Space toggles the focused box.
TEST_F(Win32Window, EnterAndEscapePressNothing) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = FullTrack("1", "0", "1", "1", "6");
    WriteFile(path, before);
    Start(path);
    Click("CB_Labels");
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        ::SetFocus(Find("BT_Save"));
        ::PostMessageW(Find("BT_Save"), WM_KEYDOWN, key, 0);
        ::PostMessageW(Find("BT_Save"), WM_CHAR, key, 0);
        ::PostMessageW(Find("BT_Save"), WM_KEYUP, key, 0);
        Pump();
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Status(), "t.trk");
    EXPECT_TRUE(::IsWindow(window->handle()));
}

}  // namespace
}  // namespace kesp::testing
