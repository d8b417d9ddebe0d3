// The Win32 window, driven in-process by its window messages under a real
// window system (Wine's, on a virtual X server, in the project's tests):
// its layout and tab order, the cases every window shares, the open dialog's
// settings, the error box and the keys a dialog knows.
#include "KESPWindow.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "FormCases.h"
#include "KESPVersion.h"
#include "TrackFixtures.h"
#include "kesp/Utf16.h"

namespace kesp::testing {
namespace {

using Names = std::vector<std::string>;

class Win32Window : public ::testing::Test {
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

    void NewWindow(const std::optional<std::string>& argument) {
        window = std::make_unique<TKESPWin32Window>();
        window->FormCreate(argument);
        // Not put on screen: the messages work the same, and Wine without a
        // window manager waits two seconds for every shown window to go.
        Pump();
    }
    void Pump() {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (HandleDialogKeys(window->handle(), message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    HWND Find(const std::string& name) { return window->Control(name); }
    bool Usable(HWND control) { return ::IsWindowEnabled(control) && ::IsWindowEnabled(::GetParent(control)); }
    // A click lands only on a control that can be used, as the user's would.
    void Click(const std::string& name) {
        const HWND control = Find(name);
        if (!Usable(control)) return;
        ::SendMessageW(control, BM_CLICK, 0, 0);
        Pump();
    }
    void Open(const std::string& path) {
        TWin32OpenDialog::SetHook([&](const OPENFILENAMEW&) { return std::optional<std::wstring>(sys::Widen(path)); });
        Click("BT_Open");
        TWin32OpenDialog::SetHook({});
    }
    Names Ticked() {
        Names ticked;
        for (const std::string& name : kBoxes)
            if (::SendMessageW(Find(name), BM_GETCHECK, 0, 0) == BST_CHECKED) ticked.push_back(name);
        return ticked;
    }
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
    NewWindow(std::nullopt);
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

    struct Control {
        const char* name;
        RECT place;  // left, top, width, height
        const char* caption;
        const char* parent;
        DWORD kind;  // the button style, or none for the status line
    };
    const Control controls[] = {
        {"CB_Aircraftswitching", {16, 8, 121, 17}, "Aircraft switching", "", BS_AUTOCHECKBOX},
        {"CB_Labels", {16, 32, 113, 17}, "Labels", "", BS_AUTOCHECKBOX},
        {"CB_ExternalViews", {16, 56, 113, 17}, "External views", "", BS_AUTOCHECKBOX},
        {"CB_MapView", {16, 80, 113, 17}, "Map view", "", BS_AUTOCHECKBOX},
        {"GB_Mapviewfilter", {32, 104, 137, 97}, "Map view filter", "", BS_GROUPBOX},
        {"CB_ViewsFilterMy", {8, 24, 97, 17}, "My plane", "GB_Mapviewfilter", BS_AUTOCHECKBOX},
        {"CB_ViewsFilterAllied", {8, 48, 97, 17}, "Allied units", "GB_Mapviewfilter", BS_AUTOCHECKBOX},
        {"CB_ViewsFilterEnemy", {8, 72, 97, 17}, "Enemy units", "GB_Mapviewfilter", BS_AUTOCHECKBOX},
        {"BT_Open", {24, 216, 57, 25}, "Open", "", BS_PUSHBUTTON},
        {"BT_Save", {112, 216, 57, 25}, "Save", "", BS_PUSHBUTTON},
        {"StatusBar1", {0, 258, 192, 19}, "", "", 0},
    };
    for (const Control& c : controls) {
        const HWND control = Find(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        const RECT place = PlaceOf(control);
        EXPECT_EQ(place.left, c.place.left) << c.name;
        EXPECT_EQ(place.top, c.place.top) << c.name;
        EXPECT_EQ(place.right, c.place.right) << c.name;
        EXPECT_EQ(place.bottom, c.place.bottom) << c.name;
        EXPECT_EQ(::GetParent(control), *c.parent ? Find(c.parent) : main) << c.name;
        if (c.kind == 0) continue;
        EXPECT_EQ(Caption(control), c.caption) << c.name;
        EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK, c.kind) << c.name;
    }
    EXPECT_EQ(Enabled(), Names{"BT_Open"});
    EXPECT_EQ(Status(), "");
}

TEST_F(Win32Window, TabWalksThePartsOrder) {
    TempDir dir;
    WriteFile(dir / "t.trk", FullTrack("1", "0", "1", "1", "6"));
    NewWindow(dir / "t.trk");
    Names order;
    HWND control = Find("BT_Save");
    do {
        for (const std::string& name : kControls)
            if (Find(name) == control) order.push_back(name);
        control = ::GetNextDlgTabItem(window->handle(), control, FALSE);
    } while (control && control != Find("BT_Save") && order.size() < 20);
    EXPECT_EQ(order, (Names{"BT_Save", "CB_Labels", "CB_ExternalViews", "BT_Open", "CB_Aircraftswitching", "CB_MapView",
                            "CB_ViewsFilterMy", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"}));
}

class Win32Loads : public Win32Window, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Win32Loads, ShowTheTrack) {
    const LoadCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "Track one.trk", c.contents);
    NewWindow(dir / "Track one.trk");
    EXPECT_EQ(Ticked(), c.ticked);
    EXPECT_EQ(Enabled(), c.enabled);
    EXPECT_EQ(Status(), "Track one.trk");
    EXPECT_EQ(errors, Names{});
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32Loads, ::testing::ValuesIn(LoadCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

class Win32Saves : public Win32Window, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Win32Saves, WriteTheTicksInPlace) {
    const SaveCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "t.trk", c.before);
    NewWindow(dir / "t.trk");
    for (const std::string& name : c.clicks) Click(name);
    EXPECT_EQ(errors, Names{});
    EXPECT_EQ(ReadFile(dir / "t.trk"), c.after);
    EXPECT_EQ(Status(), "Saved t.trk");
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32Saves, ::testing::ValuesIn(SaveCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

TEST_F(Win32Window, TheOpenDialogsSettingsAndWhereItStarts) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    NewWindow(std::nullopt);
    std::vector<std::wstring> startedWith;
    std::optional<std::wstring> answer;
    TWin32OpenDialog::SetHook([&](const OPENFILENAMEW& settings) {
        EXPECT_EQ(std::wstring(settings.lpstrTitle), L"Open LOMAc track file");
        EXPECT_EQ(std::wstring(settings.lpstrFilter, 24), std::wstring(L"LOMAC track file\0*.trk\0\0", 24));
        EXPECT_EQ(std::wstring(settings.lpstrDefExt), L"trk");
        // No shortcut to the track among the user's recent items either.
        constexpr DWORD kWanted =
            OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING | OFN_DONTADDTORECENT;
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
    answer = sys::Widen(dir / "a.trk");
    Click("BT_Open");
    answer.reset();
    Click("BT_Open");  // cancelled
    EXPECT_EQ(startedWith, (std::vector<std::wstring>{L"", L"", sys::Widen(dir / "a.trk")}));
    EXPECT_EQ(Status(), "a.trk");
}

TEST_F(Win32Window, AnErrorPartWayIsShownAfterTheWindowIsDrawn) {
    TempDir dir;
    const std::string path = dir / "held.trk";
    WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
    NewWindow(std::nullopt);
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
    EXPECT_EQ(errors, Names{"Cannot open file " + path + "."});
    EXPECT_EQ(errorTitle, L"KESP");
    EXPECT_EQ(errorType, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(statusWhenShown, "held.trk");
    EXPECT_EQ(Enabled(), Names{"BT_Open"});
}

TEST_F(Win32Window, ATrackHeldByAnotherProcessIsNotWritten) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = FullTrack("1", "0", "1", "1", "6");
    WriteFile(path, before);
    NewWindow(path);
    Click("CB_Labels");
    {
        LockedByOtherProcess holder(path, kesp::testing::Hold::ForReading);
        Click("BT_Save");
    }
    EXPECT_EQ(errors, Names{"Cannot open file " + path + "."});
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Status(), "t.trk");
}

TEST_F(Win32Window, ANonAsciiNameLoads) {
    TempDir dir;
    const std::string path = dir / "Überflug трек.trk";
    WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
    NewWindow(path);
    EXPECT_EQ(Status(), "Überflug трек.trk");
    EXPECT_EQ(errors, Names{});
}

TEST_F(Win32Window, ADroppedTrackOpensAsFromTheDialog) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    NewWindow(std::nullopt);
    window->Dropped(dir / "a.trk");
    EXPECT_EQ(Status(), "a.trk");
    EXPECT_EQ(Ticked(), (Names{"CB_Aircraftswitching", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterAllied",
                               "CB_ViewsFilterEnemy"}));
    EXPECT_EQ(errors, Names{});
}

// Enter and Escape press nothing, though a focused button would take Enter
// in a dialog; Space toggles the focused box.
TEST_F(Win32Window, EnterAndEscapePressNothing) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = FullTrack("1", "0", "1", "1", "6");
    WriteFile(path, before);
    NewWindow(path);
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
