#include "KESPWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "KESPVersion.h"
#include "kesp/Utf16.h"

namespace {

TWin32OpenDialog::Hook openDialogHook;
TKESPWin32Window::ErrorBoxHook errorBoxHook;
HWND quitWith = nullptr;  // the window whose closing ends the program

constexpr wchar_t kClassName[] = L"TKESPMainForm";
constexpr int kClientWidth = 192;
constexpr int kClientHeight = 277;
constexpr int kGroup = -2;  // a control's parent: the filter group
constexpr int kWindow = -1;

// The controls in the order of their tab stops, with their places at 96
// dots per inch in their parent's client area. Identifiers stay clear of
// IDOK and IDCANCEL, which Enter and Escape would send.
struct ControlLayout {
    const char* name;
    const wchar_t* windowClass;
    const wchar_t* caption;
    DWORD style;
    int parent;
    RECT place;  // left, top, width, height
};

const std::array<ControlLayout, 11> kControls{{
    {"BT_Save", WC_BUTTONW, L"Save", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, kWindow, {112, 216, 57, 25}},
    {"CB_Labels", WC_BUTTONW, L"Labels", BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, kWindow, {16, 32, 113, 17}},
    {"CB_ExternalViews", WC_BUTTONW, L"External views", BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, kWindow,
     {16, 56, 113, 17}},
    {"BT_Open", WC_BUTTONW, L"Open", BS_PUSHBUTTON | WS_TABSTOP, kWindow, {24, 216, 57, 25}},
    {"CB_Aircraftswitching", WC_BUTTONW, L"Aircraft switching", BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, kWindow,
     {16, 8, 121, 17}},
    {"CB_MapView", WC_BUTTONW, L"Map view", BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, kWindow, {16, 80, 113, 17}},
    {"GB_Mapviewfilter", WC_BUTTONW, L"Map view filter", BS_GROUPBOX | WS_DISABLED, kWindow, {32, 104, 137, 97}},
    {"CB_ViewsFilterMy", WC_BUTTONW, L"My plane", BS_AUTOCHECKBOX | WS_TABSTOP, kGroup, {8, 24, 97, 17}},
    {"CB_ViewsFilterAllied", WC_BUTTONW, L"Allied units", BS_AUTOCHECKBOX | WS_TABSTOP, kGroup, {8, 48, 97, 17}},
    {"CB_ViewsFilterEnemy", WC_BUTTONW, L"Enemy units", BS_AUTOCHECKBOX | WS_TABSTOP, kGroup, {8, 72, 97, 17}},
    {"StatusBar1", STATUSCLASSNAMEW, L"", CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, kWindow,
     {0, 258, 192, 19}},
}};

constexpr int kFirstId = 101;
constexpr std::size_t kGroupIndex = 6;

int IdOf(std::size_t index) { return kFirstId + static_cast<int>(index); }

std::size_t IndexOf(const std::string& name) {
    for (std::size_t i = 0; i < kControls.size(); ++i)
        if (name == kControls[i].name) return i;
    throw std::invalid_argument("no control named " + name);
}

int Scaled(LONG value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

// Windows 10's per-monitor calls where the system has them.
UINT DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) return getDpiForWindow(window);
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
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
HFONT WindowFont(UINT dpi) {
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(font.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
    bool installed = false;
    const HDC screen = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(screen, &font, NoteFamily, reinterpret_cast<LPARAM>(&installed), 0);
    ::ReleaseDC(nullptr, screen);
    if (!installed) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) font = metrics.lfMessageFont;
    }
    font.lfHeight = -MulDiv(8, static_cast<int>(dpi), 72);
    font.lfWidth = 0;
    return ::CreateFontIndirectW(&font);
}

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// One local file dropped on the window opens as if chosen in the dialog;
// anything else is refused, and the cursor says so.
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
        effect_ = TrackIn(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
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
        const std::optional<std::string> track = TrackIn(data);
        *effect = track ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        if (track) window_.Dropped(*track);
        return S_OK;
    }

private:
    // Files dropped come as a list of local paths; anything else has none.
    static std::optional<std::string> TrackIn(IDataObject* data) {
        std::vector<std::optional<std::string>> items;
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data && data->GetData(&format, &medium) == S_OK) {
            const auto drop = static_cast<HDROP>(medium.hGlobal);
            const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                std::wstring path(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
                path.resize(::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
                items.push_back(kesp::sys::Narrow(path));
            }
            ::ReleaseStgMedium(&medium);
        }
        return kesp::form::DroppedTrack(items);
    }

    LONG references_ = 1;
    DWORD effect_ = DROPEFFECT_NONE;
    TKESPWin32Window& window_;
};

}  // namespace

void TWin32OpenDialog::SetHook(Hook hook) { openDialogHook = std::move(hook); }

std::optional<std::string> TWin32OpenDialog::Choose(const std::string& title) {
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
                     OFN_DONTADDTORECENT;
    std::optional<std::wstring> chosen;
    if (openDialogHook)
        chosen = openDialogHook(settings);
    else if (::GetOpenFileNameW(&settings))
        chosen = std::wstring(file.data());
    if (!chosen) return std::nullopt;
    chosenLast_ = *chosen;
    return kesp::sys::Narrow(*chosen);
}

void TKESPWin32Window::SetErrorBoxHook(ErrorBoxHook hook) { errorBoxHook = std::move(hook); }

TKESPWin32Window::TKESPWin32Window() : dialog_(window_), form_(dialog_) {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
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
    window_ = ::CreateWindowExW(0, kClassName, kesp::sys::Widen(kesp::kWindowTitle).c_str(), kWindowStyle, 228, 126, kClientWidth, kClientHeight,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window_) throw std::runtime_error("the window could not be created");
    CreateControls();
    Layout(DpiOf(window_));
    Draw();
    static const bool ole = SUCCEEDED(::OleInitialize(nullptr));
    if (ole) {
        dropTarget_ = new TrackDropTarget(*this);
        ::RegisterDragDrop(window_, dropTarget_);
    }
}

TKESPWin32Window::~TKESPWin32Window() {
    if (dropTarget_) {
        ::RevokeDragDrop(window_);
        dropTarget_->Release();
    }
    if (::IsWindow(window_)) ::DestroyWindow(window_);
    if (font_) ::DeleteObject(font_);
}

void TKESPWin32Window::CreateControls() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlLayout& layout = kControls[i];
        const HWND parent = layout.parent == kGroup ? Control("GB_Mapviewfilter") : window_;
        // The group passes its boxes' events on and lets Tab walk into it.
        const DWORD extended = i == kGroupIndex ? WS_EX_CONTROLPARENT : 0;
        const HWND control =
            ::CreateWindowExW(extended, layout.windowClass, layout.caption, WS_CHILD | WS_VISIBLE | layout.style, 0, 0, 0, 0,
                              parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(i))), instance, nullptr);
        if (!control) throw std::runtime_error(std::string("could not create ") + layout.name);
        if (i == kGroupIndex) ::SetWindowSubclass(control, GroupProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
        if (std::string(layout.name) == "StatusBar1") {
            int whole = -1;
            ::SendMessageW(control, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
            continue;
        }
        // Hints show also over a disabled control: the tool is its place in the parent.
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = parent;
        tool.uId = static_cast<UINT_PTR>(IdOf(i));
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

HWND TKESPWin32Window::Control(const std::string& name) const {
    const std::size_t index = IndexOf(name);
    const HWND parent = kControls[index].parent == kGroup ? Control("GB_Mapviewfilter") : window_;
    return ::GetDlgItem(parent, IdOf(index));
}

void TKESPWin32Window::Layout(UINT dpi) {
    const RECT frame = WindowRectFor(Scaled(kClientWidth, dpi), Scaled(kClientHeight, dpi), kWindowStyle, dpi);
    ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (font_) ::DeleteObject(font_);
    font_ = WindowFont(dpi);
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlLayout& layout = kControls[i];
        const HWND control = Control(layout.name);
        const RECT place{Scaled(layout.place.left, dpi), Scaled(layout.place.top, dpi),
                         Scaled(layout.place.left + layout.place.right, dpi), Scaled(layout.place.top + layout.place.bottom, dpi)};
        ::MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = ::GetParent(control);
        tool.uId = static_cast<UINT_PTR>(IdOf(i));
        tool.rect = place;
        ::SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TKESPWin32Window::Show(int how) {
    ::ShowWindow(window_, how);
    ::UpdateWindow(window_);
}

void TKESPWin32Window::FormCreate(const std::optional<std::string>& firstArgument) {
    CopyTicksIn();
    const auto error = kesp::form::Guarded([&] { form_.FormCreate(firstArgument); });
    Draw();
    if (error) ShowError(*error);
}

void TKESPWin32Window::Dropped(const std::string& track) {
    Run([&] { form_.FileDropped(track); });
}

void TKESPWin32Window::Run(const std::function<void()>& handler) {
    CopyTicksIn();
    const auto error = kesp::form::Guarded(handler);
    // Drawn first, so that a load that stopped part-way shows what it did.
    Draw();
    if (error) ShowError(*error);
}

void TKESPWin32Window::ShowError(const std::string& text) {
    const std::wstring message = kesp::sys::Widen(text);
    const UINT type = MB_OK | MB_ICONERROR;
    if (errorBoxHook)
        errorBoxHook(message, L"KESP", type);
    else
        ::MessageBoxW(window_, message.c_str(), L"KESP", type);
}

namespace {
struct BoxOf {
    const char* name;
    kesp::form::Control kesp::form::View::*control;
};
constexpr std::array<BoxOf, 7> kBoxes{{
    {"CB_Aircraftswitching", &kesp::form::View::CB_Aircraftswitching},
    {"CB_Labels", &kesp::form::View::CB_Labels},
    {"CB_ExternalViews", &kesp::form::View::CB_ExternalViews},
    {"CB_MapView", &kesp::form::View::CB_MapView},
    {"CB_ViewsFilterMy", &kesp::form::View::CB_ViewsFilterMy},
    {"CB_ViewsFilterAllied", &kesp::form::View::CB_ViewsFilterAllied},
    {"CB_ViewsFilterEnemy", &kesp::form::View::CB_ViewsFilterEnemy},
}};
constexpr std::array<BoxOf, 3> kOthers{{
    {"GB_Mapviewfilter", &kesp::form::View::GB_Mapviewfilter},
    {"BT_Open", &kesp::form::View::BT_Open},
    {"BT_Save", &kesp::form::View::BT_Save},
}};
}  // namespace

const kesp::form::Control* TKESPWin32Window::ViewControl(const std::string& name) const {
    for (const BoxOf& entry : kBoxes)
        if (name == entry.name) return &(form_.view.*entry.control);
    for (const BoxOf& entry : kOthers)
        if (name == entry.name) return &(form_.view.*entry.control);
    return nullptr;
}

void TKESPWin32Window::CopyTicksIn() {
    for (const BoxOf& box : kBoxes)
        (form_.view.*box.control).ticked = ::SendMessageW(Control(box.name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TKESPWin32Window::Draw() {
    const kesp::form::View& view = form_.view;
    for (const BoxOf& other : kOthers) ::EnableWindow(Control(other.name), (view.*other.control).enabled);
    for (const BoxOf& box : kBoxes) {
        const kesp::form::Control& control = view.*box.control;
        const HWND handle = Control(box.name);
        ::SendMessageW(handle, BM_SETCHECK, control.ticked ? BST_CHECKED : BST_UNCHECKED, 0);
        // A disabled group leaves its boxes unusable, and they look it.
        const bool inGroup = ::GetParent(handle) != window_;
        ::EnableWindow(handle, control.enabled && (!inGroup || view.GB_Mapviewfilter.enabled));
    }
    ::SendMessageW(Control("StatusBar1"), SB_SETTEXTW, 0,
                   reinterpret_cast<LPARAM>(kesp::sys::Widen(view.StatusBar1).c_str()));
}

LRESULT CALLBACK TKESPWin32Window::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TKESPWin32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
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

LRESULT TKESPWin32Window::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            const int id = LOWORD(wParam);
            if (id == IdOf(IndexOf("BT_Open"))) Run([this] { form_.BT_OpenClick(); });
            if (id == IdOf(IndexOf("BT_Save"))) Run([this] { form_.BT_SaveClick(); });
            if (id == IdOf(IndexOf("CB_MapView"))) Run([this] { form_.CB_MapViewClick(); });
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            static std::wstring hint;  // lives until the tooltip has copied it
            const auto index = static_cast<std::size_t>(header->idFrom) - kFirstId;
            const kesp::form::Control* control = index < kControls.size() ? ViewControl(kControls[index].name) : nullptr;
            hint = control ? kesp::sys::Widen(control->hint) : std::wstring();
            info->lpszText = hint.data();
            return 0;
        }
        break;
    }
    case WM_DPICHANGED: {
        Layout(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return 0;
    }
    case WM_DESTROY:
        if (window_ == quitWith) ::PostQuitMessage(0);
        break;
    default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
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
