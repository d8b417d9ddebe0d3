#include "KESPWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "KESPVersion.h"
#include "kesp/FileError.h"
#include "kesp/Utf16.h"

namespace {

using kesp::form::ControlId;
using kesp::form::ControlKind;
using kesp::form::ControlRow;
using kesp::form::kControls;

TWin32OpenDialog::Hook openDialogHook;
TKESPWin32Window::ErrorBoxHook errorBoxHook;
HWND quitWith = nullptr;  // the window whose closing ends the program

constexpr wchar_t kClassName[] = L"TKESPMainForm";
// Posted by the drop target: the dropped tracks open once the drop returned.
constexpr UINT kOpenDroppedTracks = WM_APP + 1;
// Posted at the list's first notice of a change of its selection: the logic
// hears of it once, when every item has changed.
constexpr UINT kTrackSelectionChanged = WM_APP + 2;

// Each control's identifier is its place in the table after this one; they
// stay clear of IDOK and IDCANCEL, which Enter and Escape would send.
constexpr int kFirstId = 101;

int IdOf(ControlId id) { return kFirstId + static_cast<int>(kesp::form::IndexOf(id)); }
constexpr int kTrackListId = kFirstId + static_cast<int>(kControls.size());

// The list's columns at 96 dpi: what fills the list at the window's first size with it.
constexpr std::array<int, kesp::form::kTrackColumns.size()> kColumnWidths{96, 56, 56, 56, 56, 56, 60};

std::optional<ControlId> ControlOfId(WPARAM id) {
    const auto index = static_cast<std::size_t>(id) - kFirstId;
    if (id < kFirstId || index >= kControls.size()) return std::nullopt;
    return kControls[index].id;
}

// The window class and style that show each kind of control.
struct ControlClass {
    const wchar_t* windowClass;
    DWORD style;
};

ControlClass ClassOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::CheckBox: return {WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP};
    case ControlKind::GroupBox: return {WC_BUTTONW, BS_GROUPBOX};
    case ControlKind::Button: return {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP};
    case ControlKind::StatusLine: return {STATUSCLASSNAMEW, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER};
    }
    return {WC_BUTTONW, 0};
}

int Scaled(LONG value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

// Windows 10's per-monitor calls where the system has them.
UINT DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) return getDpiForWindow(window);
    const kesp::win32::ScreenContext screen;
    return static_cast<UINT>(::GetDeviceCaps(screen.get(), LOGPIXELSY));
}

RECT WindowRectFor(int width, int height, DWORD style, UINT dpi) {
    using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT rect{0, 0, width, height};
    if (adjustForDpi)
        adjustForDpi(&rect, style, FALSE, 0, dpi);
    else
        ::AdjustWindowRectEx(&rect, style, FALSE, 0);
    return rect;
}

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// "MS Sans Serif" of 8 points where installed, otherwise the system's
// dialog font at the same size.
kesp::win32::Font WindowFont(UINT dpi) {
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(font.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
    bool installed = false;
    {
        const kesp::win32::ScreenContext screen;
        ::EnumFontFamiliesExW(screen.get(), &font, NoteFamily, reinterpret_cast<LPARAM>(&installed), 0);
    }
    if (!installed) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) font = metrics.lfMessageFont;
    }
    font.lfHeight = -MulDiv(8, static_cast<int>(dpi), 72);
    font.lfWidth = 0;
    return kesp::win32::Font(::CreateFontIndirectW(&font));
}

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// With the track list the window can be resized.
constexpr DWORD kResizableStyle = WS_THICKFRAME | WS_MAXIMIZEBOX;

DWORD StyleOf(HWND window) { return static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)); }

// Local files dropped on the window open as if chosen in the dialog;
// anything else is refused, and the cursor says so. The tracks open after
// Drop has returned: the program they came from waits for Drop.
class TrackDropTarget : public IDropTarget {
public:
    explicit TrackDropTarget(TKESPWin32Window& window) : window_(window) {}
    virtual ~TrackDropTarget() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown || id == IID_IDropTarget) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        effect_ = TracksIn(data).empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        *effect = effect_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = effect_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        effect_ = DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        const std::vector<std::string> tracks = TracksIn(data);
        *effect = tracks.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        if (!tracks.empty()) window_.OpenWhenDropEnds(tracks);
        return S_OK;
    }

private:
    // Files dropped come as a list of local paths; anything else has none.
    static std::vector<std::string> TracksIn(IDataObject* data) {
        std::vector<std::optional<std::string>> items;
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        kesp::win32::StorageMedium medium;
        if (data && data->GetData(&format, medium.out()) == S_OK) {
            const auto drop = static_cast<HDROP>(medium.get().hGlobal);
            const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                std::wstring path(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
                path.resize(::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
                // A name that is no valid UTF-16 would name another file.
                items.push_back(kesp::sys::NarrowExactly(path));
            }
        }
        return kesp::form::DroppedTracks(items);
    }

    LONG references_ = 1;
    DWORD effect_ = DROPEFFECT_NONE;
    TKESPWin32Window& window_;
};

}  // namespace

void TWin32OpenDialog::SetHook(Hook hook) { openDialogHook = std::move(hook); }

namespace {
// A name as the file layer takes it; one that is not valid UTF-16 (a lone
// surrogate) would name another file once converted, so it is refused.
std::string ExactName(const std::wstring& name) {
    if (std::optional<std::string> exact = kesp::sys::NarrowExactly(name)) return *exact;
    throw kesp::FileError(kesp::FileProblem::NotUnicode, kesp::sys::Narrow(name));
}
}  // namespace

namespace {
// What the dialog leaves in its buffer: one path, or with several files the
// folder and then each name, every one ended by a NUL and the list by another.
std::vector<std::wstring> ChosenPaths(const std::vector<wchar_t>& buffer) {
    std::vector<std::wstring> parts;
    for (const wchar_t* part = buffer.data(); *part; part += parts.back().size() + 1) parts.emplace_back(part);
    if (parts.size() < 2) return parts;
    const std::wstring folder = parts.front();
    const std::wstring separator = !folder.empty() && folder.back() == L'\\' ? L"" : L"\\";
    std::vector<std::wstring> paths;
    for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(folder + separator + parts[i]);
    return paths;
}
}  // namespace

std::vector<std::string> TWin32OpenDialog::Choose(const std::string& title) {
    const std::wstring caption = kesp::sys::Widen(title);
    // From the path chosen last, not from wherever a cancelled showing was left.
    std::vector<wchar_t> file(32768, L'\0');
    chosenLast_.copy(file.data(), file.size() - 1);
    OPENFILENAMEW settings{};
    settings.lStructSize = sizeof settings;
    settings.hwndOwner = owner_;
    settings.lpstrFilter = L"LOMAC track file\0*.trk\0";
    settings.nFilterIndex = 1;
    settings.lpstrFile = file.data();
    settings.nMaxFile = static_cast<DWORD>(file.size());
    settings.lpstrTitle = caption.c_str();
    settings.lpstrDefExt = L"trk";
    // KESP keeps no settings and writes no file but the track: the chosen
    // track is not added to the user's recent items (a shortcut file).
    settings.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING |
                     OFN_DONTADDTORECENT | OFN_ALLOWMULTISELECT;
    std::vector<std::wstring> chosen;
    if (openDialogHook)
        chosen = openDialogHook(settings);
    else if (::GetOpenFileNameW(&settings))
        chosen = ChosenPaths(file);
    if (chosen.empty()) return {};
    chosenLast_ = chosen.front();
    std::vector<std::string> paths;
    for (const std::wstring& path : chosen) paths.push_back(ExactName(path));
    return paths;
}

void TKESPWin32Window::SetErrorBoxHook(ErrorBoxHook hook) { errorBoxHook = std::move(hook); }

TKESPWin32Window::TKESPWin32Window() : form_(dialog_) {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&controls);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered) throw std::runtime_error("the window class could not be registered");
    const kesp::form::Place& place = kesp::form::kWindowPlace;
    ::CreateWindowExW(0, kClassName, kesp::sys::Widen(kesp::kWindowTitle).c_str(), kWindowStyle, place.left, place.top,
                      place.width, place.height, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window_.get()) throw std::runtime_error("the window could not be created");
    dialog_.SetOwner(window_.get());
    CreateControls();
    Layout(DpiOf(window_.get()));
    Draw();
    dropTarget_ = kesp::win32::ComPtr<IDropTarget>::Adopt(new TrackDropTarget(*this));
    if (ole_) dropRegistration_.emplace(window_.get(), dropTarget_.get());
}

void TKESPWin32Window::CreateControls() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Owned by the window, which destroys it with itself.
    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_.get(), nullptr, instance, nullptr);
    // Made in tab order, the group before its boxes: Tab walks the order of making.
    for (const ControlRow* row : kesp::form::InTabOrder()) {
        const HWND parent = row->inGroup ? Control(ControlId::GB_Mapviewfilter) : window_.get();
        const bool group = row->kind == ControlKind::GroupBox;
        // The group passes its boxes' events on and lets Tab walk into it.
        const DWORD extended = group ? WS_EX_CONTROLPARENT : 0;
        const ControlClass kind = ClassOf(row->kind);
        const HWND control = ::CreateWindowExW(
            extended, kind.windowClass, kesp::sys::Widen(row->caption).c_str(), WS_CHILD | WS_VISIBLE | kind.style, 0,
            0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(row->id))), instance, nullptr);
        if (!control) throw std::runtime_error(std::string("could not create ") + row->name);
        if (group) ::SetWindowSubclass(control, GroupProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
        if (row->kind == ControlKind::StatusLine) {
            int whole = -1;
            ::SendMessageW(control, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
        }
    }
    AddTools();
    CreateTrackList();
}

// An enabled control takes the mouse itself: its tool is the control. A
// disabled one does not, nor a group box, which lets the mouse through: the
// window gets it, and there the control's place is its tool. The boxes'
// places come before their group's, which holds them.
void TKESPWin32Window::AddTools() {
    const auto add = [this](const ControlRow& row) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_.get();
        tool.uId = reinterpret_cast<UINT_PTR>(Control(row.id));
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        tool.uFlags = TTF_SUBCLASS;
        tool.uId = static_cast<UINT_PTR>(IdOf(row.id));
        ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    };
    for (bool inGroup : {true, false})
        for (const ControlRow& row : kControls)
            if (row.inGroup == inGroup) add(row);
}

int TKESPWin32Window::TextWidth(const std::wstring& text) const {
    const kesp::win32::ScreenContext screen;
    const HGDIOBJ before = ::SelectObject(screen.get(), font_.get());
    SIZE size{};
    ::GetTextExtentPoint32W(screen.get(), text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(screen.get(), before);
    return size.cx;
}

// The status line's width less its borders and the room its part keeps
// beside the text.
int TKESPWin32Window::StatusLineRoom() const {
    const HWND line = Control(ControlId::StatusBar1);
    RECT client{};
    ::GetClientRect(line, &client);
    int borders[3] = {};
    ::SendMessageW(line, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    return client.right - 2 * borders[0] - Scaled(8, DpiOf(window_.get()));
}

// Made last, hidden: Tab reaches it after the other controls, once it is shown.
void TKESPWin32Window::CreateTrackList() {
    const HWND list = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_TABSTOP | LVS_REPORT |
                                        LVS_SHOWSELALWAYS, 0, 0, 0, 0, window_.get(),
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTrackListId)),
                                        ::GetModuleHandleW(nullptr), nullptr);
    if (!list) throw std::runtime_error(std::string("could not create ") + kesp::form::kTrackList.name);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP,
                   LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    for (std::size_t i = 0; i < kesp::form::kTrackColumns.size(); ++i) {
        std::wstring caption = kesp::sys::Widen(kesp::form::kTrackColumns[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = caption.data();
        column.cx = kColumnWidths[i];
        column.iSubItem = static_cast<int>(i);
        ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

HWND TKESPWin32Window::TrackList() const { return ::GetDlgItem(window_.get(), kTrackListId); }

void TKESPWin32Window::PlaceTrackList() {
    const UINT dpi = DpiOf(window_.get());
    const kesp::form::Place& list = kesp::form::kTrackList.place;
    const kesp::form::Place& window = kesp::form::kWindowWithListPlace;
    RECT client{};
    ::GetClientRect(window_.get(), &client);
    const int right = Scaled(window.width - list.left - list.width, dpi);
    const int bottom = Scaled(window.height - list.top - list.height, dpi);
    const int left = Scaled(list.left, dpi);
    const int top = Scaled(list.top, dpi);
    ::MoveWindow(TrackList(), left, top, std::max<int>(client.right - right - left, Scaled(list.width, dpi)),
                 std::max<int>(client.bottom - bottom - top, Scaled(list.height, dpi)), TRUE);
}

HWND TKESPWin32Window::Control(ControlId id) const {
    const HWND parent = kesp::form::RowOf(id).inGroup ? Control(ControlId::GB_Mapviewfilter) : window_.get();
    return ::GetDlgItem(parent, IdOf(id));
}

void TKESPWin32Window::Layout(UINT dpi) {
    const bool listShown = StyleOf(TrackList()) & WS_VISIBLE;
    const kesp::form::Place& window = listShown ? kesp::form::kWindowWithListPlace : kesp::form::kWindowPlace;
    const RECT frame = WindowRectFor(Scaled(window.width, dpi), Scaled(window.height, dpi), StyleOf(window_.get()), dpi);
    ::SetWindowPos(window_.get(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The old font goes once every control has the new one.
    kesp::win32::Font font = WindowFont(dpi);
    for (const ControlRow& row : kControls) {
        const HWND control = Control(row.id);
        const RECT place{Scaled(row.place.left, dpi), Scaled(row.place.top, dpi),
                         Scaled(row.place.left + row.place.width, dpi), Scaled(row.place.top + row.place.height, dpi)};
        ::MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
        // The place in the window's client area, where a box in the group is
        // further in by the group's place.
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window_.get();
        tool.uId = static_cast<UINT_PTR>(IdOf(row.id));
        tool.rect = place;
        const kesp::form::Place& group = kesp::form::RowOf(ControlId::GB_Mapviewfilter).place;
        if (row.inGroup) ::OffsetRect(&tool.rect, Scaled(group.left, dpi), Scaled(group.top, dpi));
        ::SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    const HWND list = TrackList();
    ::SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    for (std::size_t i = 0; i < kColumnWidths.size(); ++i)
        ::SendMessageW(list, LVM_SETCOLUMNWIDTH, i, Scaled(kColumnWidths[i], dpi));
    PlaceTrackList();
    font_ = std::move(font);
}

void TKESPWin32Window::Show(int how) {
    ::ShowWindow(window_.get(), how);
    ::UpdateWindow(window_.get());
}

void TKESPWin32Window::FormCreate(const std::vector<std::wstring>& arguments) {
    CopyTicksIn();
    const auto error = kesp::form::Guarded([&] {
        std::vector<std::string> names;
        for (const std::wstring& argument : arguments) names.push_back(ExactName(argument));
        form_.FormCreate(names);
    });
    Draw();
    if (error) ShowError(*error);
}

void TKESPWin32Window::OpenWhenDropEnds(const std::vector<std::string>& tracks) {
    droppedTracks_ = tracks;
    ::PostMessageW(window_.get(), kOpenDroppedTracks, 0, 0);
}

void TKESPWin32Window::Run(const std::function<void()>& handler) {
    CopyTicksIn();
    const auto error = kesp::form::Guarded(handler);
    // Drawn first, so that a load that stopped part-way shows what it did.
    Draw();
    if (error) ShowError(*error);
}

namespace {
void ShowErrorBox(HWND owner, const std::string& text) {
    const std::wstring message = kesp::sys::Widen(text);
    const UINT type = MB_OK | MB_ICONERROR;
    if (errorBoxHook)
        errorBoxHook(message, L"KESP", type);
    else
        ::MessageBoxW(owner, message.c_str(), L"KESP", type);
}
}  // namespace

void TKESPWin32Window::ShowError(const std::string& text) { ShowErrorBox(window_.get(), text); }

// A box the logic shows mixed is the logic's to change: a click on it
// reaches the logic as a click.
void TKESPWin32Window::CopyTicksIn() {
    for (const ControlRow& row : kControls) {
        if (row.kind != ControlKind::CheckBox) continue;
        kesp::form::Control& box = form_.view.*row.state;
        if (!box.mixed) box.ticked = ::SendMessageW(Control(row.id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
}

void TKESPWin32Window::Draw() {
    const kesp::form::View& view = form_.view;
    for (const ControlRow& row : kControls) {
        const HWND handle = Control(row.id);
        if (!row.state) {
            // A long name is shortened in its middle, and whole in the tooltip.
            const std::string shown = kesp::form::ShortenedInTheMiddle(view.StatusBar1, [&](const std::string& text) {
                return TextWidth(kesp::sys::Widen(text)) <= StatusLineRoom();
            });
            statusTip_ = shown == view.StatusBar1 ? std::string() : view.StatusBar1;
            ::SendMessageW(handle, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(kesp::sys::Widen(shown).c_str()));
            continue;
        }
        const kesp::form::Control& control = view.*row.state;
        if (row.kind == ControlKind::CheckBox) {
            // Only a mixed box has the third state, and one the system does
            // not change on a click (BS_3STATE): the logic ticks it. Every
            // other box toggles by itself.
            const auto style = static_cast<DWORD>(control.mixed ? BS_3STATE : BS_AUTOCHECKBOX);
            if ((static_cast<DWORD>(::GetWindowLongPtrW(handle, GWL_STYLE)) & BS_TYPEMASK) != style)
                ::SendMessageW(handle, BM_SETSTYLE, style, TRUE);
            const WPARAM state = control.mixed ? BST_INDETERMINATE : control.ticked ? BST_CHECKED : BST_UNCHECKED;
            ::SendMessageW(handle, BM_SETCHECK, state, 0);
        }
        // A disabled group leaves its boxes unusable, and they look it.
        ::EnableWindow(handle, kesp::form::Usable(view, row.id));
    }    DrawTrackList();
}

// With one track the window is the fixed one of old; with more it grows by
// the list and can be resized, down to that size.
void TKESPWin32Window::ShowTrackList(bool shown) {
    const HWND window = window_.get();
    const DWORD style = shown ? StyleOf(window) | kResizableStyle : StyleOf(window) & ~kResizableStyle;
    ::SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
    ::ShowWindow(TrackList(), shown ? SW_SHOWNA : SW_HIDE);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Layout(DpiOf(window));
}

void TKESPWin32Window::DrawTrackList() {
    const HWND list = TrackList();
    std::vector<kesp::form::TrackRow> rows = form_.TrackRows();
    const bool shown = !rows.empty();
    if (shown != static_cast<bool>(StyleOf(list) & WS_VISIBLE)) ShowTrackList(shown);
    drawingList_ = true;
    if (rows.size() != drawnRows_.size()) {
        ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(i);
            item.pszText = const_cast<wchar_t*>(L"");
            ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        drawnRows_.assign(rows.size(), {});
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const kesp::form::TrackRow& row = rows[i];
        for (std::size_t column = 0; column < row.texts.size(); ++column) {
            if (row.texts[column] == drawnRows_[i].texts[column]) continue;
            std::wstring text = kesp::sys::Widen(row.texts[column]);
            LVITEMW item{};
            item.iSubItem = static_cast<int>(column);
            item.pszText = text.data();
            ::SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        }
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        state.state = row.selected ? LVIS_SELECTED : 0;
        ::SendMessageW(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&state));
    }
    drawnRows_ = std::move(rows);
    drawingList_ = false;
    // The header shows the column sorted by, and which way.
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    const kesp::form::TrackSort& sort = form_.Sort();
    for (std::size_t i = 0; i < kesp::form::kTrackColumns.size(); ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (sort.column == i) item.fmt |= sort.descending ? HDF_SORTDOWN : HDF_SORTUP;
        ::SendMessageW(header, HDM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
}

std::vector<std::size_t> TKESPWin32Window::SelectedRows() const {
    std::vector<std::size_t> rows;
    const HWND list = TrackList();
    for (LRESULT row = ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED); row >= 0;
         row = ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))
        rows.push_back(static_cast<std::size_t>(row));
    return rows;
}

LRESULT CALLBACK TKESPWin32Window::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TKESPWin32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_.Own(window);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TKESPWin32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->Handle(message, wParam, lParam) : ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TKESPWin32Window::GroupProcedure(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                  DWORD_PTR owner) {
    // The boxes inside the group speak to the window, as the others do.
    if (message == WM_COMMAND || message == WM_NOTIFY)
        return reinterpret_cast<TKESPWin32Window*>(owner)->Handle(message, wParam, lParam);
    // A group box paints no background of its own, but its boxes lie on it.
    if (message == WM_ERASEBKGND) {
        RECT area{};
        ::GetClientRect(group, &area);
        ::FillRect(reinterpret_cast<HDC>(wParam), &area, ::GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    return ::DefSubclassProc(group, message, wParam, lParam);
}

void TKESPWin32Window::FocusAControl() {
    if (focusedLast_ && ::IsWindowEnabled(focusedLast_)) {
        ::SetFocus(focusedLast_);
    } else if (const std::optional<ControlId> first = kesp::form::FirstFocus(form_.view)) {
        ::SetFocus(Control(*first));
    }
}

LRESULT TKESPWin32Window::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            if (const std::optional<ControlId> id = ControlOfId(LOWORD(wParam)))
                Run([this, id] { form_.ControlClicked(*id); });
            return 0;
        }
        break;
    case kOpenDroppedTracks:
        if (!droppedTracks_.empty()) {
            const std::vector<std::string> tracks = std::exchange(droppedTracks_, {});
            Run([&] { form_.FileDropped(tracks); });
        }
        return 0;
    case kTrackSelectionChanged:
        selectionNoticed_ = false;
        Run([this] { form_.SelectRows(SelectedRows()); });
        return 0;
    case WM_SIZE:
        if (StyleOf(TrackList()) & WS_VISIBLE) PlaceTrackList();
        break;
    case WM_GETMINMAXINFO:
        // Resized, the window keeps at least its first size with the list.
        if (window_.get() && (StyleOf(TrackList()) & WS_VISIBLE)) {
            const UINT dpi = DpiOf(window_.get());
            const kesp::form::Place& place = kesp::form::kWindowWithListPlace;
            const RECT frame = WindowRectFor(Scaled(place.width, dpi), Scaled(place.height, dpi), StyleOf(window_.get()), dpi);
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->idFrom == static_cast<UINT_PTR>(kTrackListId)) {
            switch (header->code) {
            case LVN_COLUMNCLICK: {
                const auto column = static_cast<std::size_t>(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
                Run([this, column] { form_.TrackColumnClicked(column); });
                return 0;
            }
            case LVN_ITEMCHANGED: {
                const auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
                const bool selection = (change->uChanged & LVIF_STATE) && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED);
                if (selection && !drawingList_ && !selectionNoticed_) {
                    selectionNoticed_ = true;
                    ::PostMessageW(window_.get(), kTrackSelectionChanged, 0, 0);
                }
                return 0;
            }
            case LVN_KEYDOWN: {
                const WORD key = reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey;
                if (key == VK_DELETE) {
                    // The selection as it stands now, whatever notice of it still waits.
                    const std::vector<std::size_t> rows = SelectedRows();
                    Run([this, rows] {
                        form_.SelectRows(rows);
                        form_.RemoveSelectedTracks();
                    });
                } else if (key == 'A' && ::GetKeyState(VK_CONTROL) < 0) {
                    LVITEMW every{};
                    every.stateMask = LVIS_SELECTED;
                    every.state = LVIS_SELECTED;
                    ::SendMessageW(TrackList(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&every));
                }
                return 0;
            }
            case LVN_GETINFOTIPW: {
                // The file name's tooltip is the whole name.
                auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
                const auto row = static_cast<std::size_t>(tip->iItem);
                if (tip->iSubItem == 0 && row < drawnRows_.size() && tip->cchTextMax > 0) {
                    const std::wstring path = kesp::sys::Widen(drawnRows_[row].path);
                    ::lstrcpynW(tip->pszText, path.c_str(), tip->cchTextMax);
                }
                return 0;
            }
            default: break;
            }
        }
        if (header->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            static std::wstring hint;  // lives until the tooltip has copied it
            const bool ownTool = info->uFlags & TTF_IDISHWND;
            const std::optional<ControlId> id =
                ControlOfId(ownTool ? static_cast<WPARAM>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)))
                                    : header->idFrom);
            const ControlRow* row = id ? &kesp::form::RowOf(*id) : nullptr;
            const std::string& text = !row ? std::string() : row->state ? (form_.view.*row->state).hint : statusTip_;
            hint = kesp::sys::Widen(text);
            info->lpszText = hint.data();
            return 0;
        }
        break;
    }
    // The window keeps no focus of its own: as a dialog does, it hands it to
    // the control that had it when the window was left, or else to the
    // first usable one, so that Space and Tab work from the start.
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focused = ::GetFocus();
            focusedLast_ = focused && ::IsChild(window_.get(), focused) ? focused : nullptr;
        }
        break;
    case WM_SETFOCUS:
        FocusAControl();
        return 0;
    case WM_DPICHANGED: {
        Layout(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_.get(), nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return 0;
    }
    case WM_DESTROY:
        // A drop target must be revoked while its window stands.
        dropRegistration_.reset();
        if (window_.get() == quitWith) ::PostQuitMessage(0);
        break;
    default: break;
    }
    return ::DefWindowProcW(window_.get(), message, wParam, lParam);
}

bool HandleDialogKeys(HWND window, MSG& message) {
    const bool key = message.message == WM_KEYDOWN || message.message == WM_KEYUP || message.message == WM_CHAR;
    if (key && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) return true;
    return ::IsDialogMessageW(window, &message) != 0;
}

int RunMessageLoop(HWND window) {
    quitWith = window;
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (HandleDialogKeys(window, message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

int RunProgram(const std::vector<std::wstring>& tracks, int show) {
    std::optional<TKESPWin32Window> window;
    try {
        window.emplace();
    } catch (const std::exception& error) {
        ShowErrorBox(nullptr, kesp::AsSentence(std::string("KESP could not start: ") + error.what()));
        return 1;
    }
    // An error in the start-up load is shown before the window, which still opens.
    window->FormCreate(tracks);
    window->Show(show);
    return RunMessageLoop(window->handle());
}
