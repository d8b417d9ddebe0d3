// The Win32 window: builds the window's controls with the plain Win32 API,
// passes their events to the form logic and draws what the logic decided.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KESPForm.h"

// The open dialog: the system's own (GetOpenFileNameW).
class TWin32OpenDialog : public kesp::form::OpenDialog {
public:
    explicit TWin32OpenDialog(const HWND& owner) : owner_(owner) {}
    std::optional<std::string> Choose(const std::string& title) override;

    // Tests choose a file, or cancel, here instead of on a screen; the hook
    // gets the dialog's settings as they would be shown.
    using Hook = std::function<std::optional<std::wstring>(const OPENFILENAMEW&)>;
    static void SetHook(Hook hook);

private:
    const HWND& owner_;
    std::wstring chosenLast_;  // each showing starts here, even after a cancelled one
};

class TKESPWin32Window {
public:
    TKESPWin32Window();  // created hidden; Show() puts it on screen
    ~TKESPWin32Window();
    TKESPWin32Window(const TKESPWin32Window&) = delete;
    TKESPWin32Window& operator=(const TKESPWin32Window&) = delete;

    // Start-up: the first command-line argument, as UTF-8.
    void FormCreate(const std::optional<std::string>& firstArgument);
    void Show(int how);

    HWND handle() const { return window_; }
    // A track dropped on the window (the drop target's decision made).
    void Dropped(const std::string& track);

    // A control by its object name ("CB_MapView"), for tests.
    HWND Control(const std::string& name) const;
    const TKESPMainForm& logic() const { return form_; }

    // Tests answer the error box here instead of on a screen: its text,
    // title and MessageBoxW type.
    using ErrorBoxHook = std::function<void(const std::wstring& text, const std::wstring& title, UINT type)>;
    static void SetErrorBoxHook(ErrorBoxHook hook);

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK GroupProcedure(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR owner);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void Layout(UINT dpi);
    void Run(const std::function<void()>& handler);
    // The logic's picture of the control of that name, if it has one.
    const kesp::form::Control* ViewControl(const std::string& name) const;
    void CopyTicksIn();
    void Draw();
    void ShowError(const std::string& text);

    HWND window_ = nullptr;
    IDropTarget* dropTarget_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
    TWin32OpenDialog dialog_;
    TKESPMainForm form_;
};

// The message loop's keyboard handling: Tab, Shift+Tab and Space move and
// toggle as in a dialog; Enter and Escape press nothing, since neither
// button is a default or cancel button. Returns true when `message` was
// handled here.
bool HandleDialogKeys(HWND window, MSG& message);

// Runs the message loop until the window is closed.
int RunMessageLoop(HWND window);
