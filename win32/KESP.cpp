// The program's entry: the main window and the message loop.
#include <windows.h>

#include <optional>
#include <string>

#include "KESPWindow.h"
#include "Handles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    // The first argument, as Windows has it in UTF-16, is the track.
    int count = 0;
    const kesp::win32::LocalMemory<wchar_t*> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
    const std::optional<std::wstring> track =
        arguments && count > 1 ? std::optional<std::wstring>(arguments.get()[1]) : std::nullopt;

    TKESPWin32Window KESPMainForm;
    // An error in the start-up load is shown before the window, which still opens.
    KESPMainForm.FormCreate(track);
    KESPMainForm.Show(show);
    return RunMessageLoop(KESPMainForm.handle());
}
