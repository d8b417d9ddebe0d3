// The Win32 window: builds the window's controls from the control table with
// the plain Win32 API, passes their events to the form logic and draws what
// the logic decided.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Handles.h"
#include "KESPForm.h"

// The open dialog: the system's own (GetOpenFileNameW).
class TWin32OpenDialog : public kesp::form::OpenDialog {
public:
    std::vector<std::string> Choose(const std::string& title) override;
    void SetOwner(HWND owner) { owner_ = owner; }

    // Tests choose files, or cancel, here instead of on a screen; the hook
    // gets the dialog's settings as they would be shown and returns the
    // paths chosen, none for a cancel.
    using Hook = std::function<std::vector<std::wstring>(const OPENFILENAMEW&)>;
    static void SetHook(Hook hook);

private:
    HWND owner_ = nullptr;
    std::wstring chosenLast_;  // each showing starts here (the first of several), even after a cancelled one
};

class TKESPWin32Window {
public:
    TKESPWin32Window();  // created hidden; Show() puts it on screen
    TKESPWin32Window(const TKESPWin32Window&) = delete;
    TKESPWin32Window& operator=(const TKESPWin32Window&) = delete;

    // Start-up: the command-line arguments, as Windows has them in UTF-16.
    void FormCreate(const std::vector<std::wstring>& arguments);
    void Show(int how);

    HWND handle() const { return window_.get(); }
    // A control by its place in the control table.
    HWND Control(kesp::form::ControlId id) const;
    HWND TrackList() const;
    HWND Tooltip() const { return tooltip_; }
    const TKESPMainForm& logic() const { return form_; }
    // What the system drops on the window goes here; tests drop through it too.
    IDropTarget* dropTarget() const { return dropTarget_.get(); }

    // Tests answer the error box here instead of on a screen: its text,
    // title and MessageBoxW type.
    using ErrorBoxHook = std::function<void(const std::wstring& text, const std::wstring& title, UINT type)>;
    static void SetErrorBoxHook(ErrorBoxHook hook);

    // The drop target's decision: `tracks` open once the drop has returned,
    // so that the program they were dragged from does not wait on an error box.
    void OpenWhenDropEnds(const std::vector<std::string>& tracks);

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK GroupProcedure(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR owner);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void Layout(UINT dpi);
    void AddTools();
    int TextWidth(const std::wstring& text) const;  // in the window's font
    int StatusLineRoom() const;
    void CreateTrackList();
    // The list fills what the window has to the right of the controls.
    void PlaceTrackList();
    void DrawTrackList();
    void ShowTrackList(bool shown);
    std::vector<std::size_t> SelectedRows() const;
    void Run(const std::function<void()>& handler);
    void CopyTicksIn();
    void Draw();
    void ShowError(const std::string& text);
    void FocusAControl();

    // Members go in the reverse order: the window first, while everything
    // its last messages reach still stands (it revokes the drop target as it
    // goes), then the drop target, the logic, the font it used, OLE last.
    kesp::win32::OleSession ole_;
    kesp::win32::Font font_;
    TWin32OpenDialog dialog_;
    TKESPMainForm form_;
    std::vector<std::string> droppedTracks_;  // to open when the drop has returned
    kesp::win32::ComPtr<IDropTarget> dropTarget_;
    std::optional<kesp::win32::DropRegistration> dropRegistration_;
    HWND tooltip_ = nullptr;           // the window owns it
    std::vector<kesp::form::TrackRow> drawnRows_;  // what the list shows
    std::string statusTip_;            // the status line's whole text, where it shows it shortened
    bool drawingList_ = false;         // the list's own notices of a drawing are no user's
    bool selectionNoticed_ = false;    // a change of the selection waits to reach the logic
    HWND focusedLast_ = nullptr;       // the control that had the focus when the window was left
    kesp::win32::OwnedWindow window_;  // owns the controls and the tooltip
};

// The message loop's keyboard handling: Tab, Shift+Tab and Space move and
// toggle as in a dialog; Enter and Escape press nothing, since neither
// button is a default or cancel button. Returns true when `message` was
// handled here.
bool HandleDialogKeys(HWND window, MSG& message);

// Runs the message loop until the window is closed.
int RunMessageLoop(HWND window);

// The program: its window, started on `tracks` (every command-line argument
// that names a track, in order; none for none), until it is closed. A
// window that cannot be made is said in an error box (the error box hook's,
// where a test set one), and the program then ends with 1.
int RunProgram(const std::vector<std::wstring>& tracks, int show);
