/*
 * Runs a program as a child process and returns its exit code with what it wrote to standard
 * output and standard error. RunCli quotes the arguments into one command line, sends both outputs
 * to files in the test's directory, waits without a time limit, then reads the files back. Their
 * names carry this process's id, so a later run in the same directory overwrites them.
 */
#include "RunCli.h"

#include <windows.h>

#include <stdexcept>

#include "kesp/Utf16.h"

namespace kesp::testing {
namespace {

// One argument as the C runtime splits a command line: quoted where it holds
// a space, a tab or a quotation mark, with the backslashes before a quotation
// mark doubled.
std::wstring Quoted(const std::wstring& argument) {
    // An empty argument is quoted too, since bare it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A quotation mark after one backslash gets 2 * 1 + 1 = 3: two stand for the backslash,
        // the third escapes the mark. Before other characters backslashes are literal and keep
        // their count.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing mark follows, so trailing backslashes are doubled lest they escape it.
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE handle = ::CreateFileW(sys::Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    return handle;
}

}  // namespace

Outcome RunCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& program, Output output) {
    if (output != Output::Captured) throw std::logic_error("only captured output on Windows");
    const std::string out = dir / (".out-" + std::to_string(::GetCurrentProcessId()));
    const std::string err = dir / (".err-" + std::to_string(::GetCurrentProcessId()));
    std::wstring commandLine = Quoted(sys::Widen(program));
    for (const std::string& arg : args) commandLine += L" " + Quoted(sys::Widen(arg));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = Inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = Inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(sys::Widen(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
    // A started child has its own inherited copies; closing these before the check releases them
    // after a failed start too.
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) ::CloseHandle(handle);
    if (!started) throw std::runtime_error("cannot start " + program);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return {static_cast<int>(status), ReadFile(out), ReadFile(err)};
}

}  // namespace kesp::testing
