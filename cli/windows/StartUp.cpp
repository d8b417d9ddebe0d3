#include "StartUp.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string_view>
#include <utility>

#include "kesp/Utf16.h"
#include "kesp/WindowsHandles.h"

namespace kesp::cli {
namespace {

// Letters the same without regard to case, as the file system compares
// names: the system's ordinal comparison, which folds every letter it has a
// capital for (the C runtime's towupper, in the locale a program starts in,
// folds a-z alone).
bool SameLetter(wchar_t a, wchar_t b) { return ::CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL; }

// Whether `name` matches `pattern` as the shell's own matching does: `*` any
// run, `?` any one character, letters without regard to case.
bool WildcardMatches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0, n = 0, starP = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::wstring_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

// The pattern's matches in its directory, in the order of their names. A
// name that is not valid UTF-16 ends the run before anything is touched.
// The directory is listed whole and every name matched here, long name
// only: the system's search also matches the short 8.3 names ("C~1.TRK" for
// "c.trkbak"), which the user never sees, and may take the pattern by the
// rules of plain names, which drop a trailing dot ("*.trk." as "*.trk").
// The file layer opens each name exactly as listed, trailing dots too.
std::vector<std::string> Matches(const std::string& argument) {
    const auto cut = argument.find_last_of("\\/:");
    const std::string directory = cut == std::string::npos ? "" : argument.substr(0, cut + 1);
    const std::wstring pattern = kesp::sys::Widen(argument.substr(directory.size()));
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // Listed by the name the file layer opens, so that "a.\*.trk" lists "a.",
    // not "a", whose name the plain form would make of it.
    const std::optional<std::wstring> listed = kesp::sys::SystemPath(directory + "*");
    if (!listed) return names;
    const kesp::sys::FindHandle search(::FindFirstFileW(listed->c_str(), &found));
    if (!search) return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L".." || !WildcardMatches(pattern, name)) continue;
        const std::optional<std::string> narrow = kesp::sys::NarrowExactly(name);
        if (!narrow) {
            throw BadArgument("\"" + argument + "\" matches a name that is not valid Unicode: " +
                              kesp::sys::Narrow(name));
        }
        names.push_back(directory + *narrow);
    } while (::FindNextFileW(search.get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

// The ? of a \\?\ or \\.\ prefix is no wildcard, nor are those of \??\, a
// name the file layer refuses before anything is opened or listed; Windows
// takes "/" for "\" in each.
std::size_t PrefixLength(const std::string& argument) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (argument.size() < 4 || !separator(argument[0]) || !separator(argument[3])) return 0;
    const bool device = separator(argument[1]) && (argument[2] == '?' || argument[2] == '.');
    const bool objectManagers = argument[1] == '?' && argument[2] == '?';
    return device || objectManagers ? 4 : 0;
}

// Results and messages go out as UTF-8, byte for byte as on other systems;
// the console is told to show them as such.
// A console shows UTF-16, whatever its code page: text for one is written
// with WriteConsoleW, a line or a flush at a time, and a UTF-8 sequence cut
// by the end of a write waits for the rest. Pipes and files get the UTF-8
// bytes as they are.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return Flush() ? 0 : traits_type::eof();
        pending_ += static_cast<char>(c);
        if (c == '\n' && !Flush()) return traits_type::eof();
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        if (pending_.find('\n') != std::string::npos && !Flush()) return 0;
        return count;
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    // The bytes up to the last whole UTF-8 sequence.
    std::size_t Complete() const {
        std::size_t end = pending_.size();
        for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
            const auto byte = static_cast<unsigned char>(pending_[end - back]);
            if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? end - back : end;
        }
        return end;
    }
    bool Flush() {
        const std::size_t complete = Complete();
        if (complete == 0) return true;
        const std::wstring wide = kesp::sys::Widen(pending_.substr(0, complete));
        pending_.erase(0, complete);
        for (std::size_t at = 0; at < wide.size();) {
            DWORD written = 0;
            if (!::WriteConsoleW(console_, wide.data() + at, static_cast<DWORD>(wide.size() - at), &written, nullptr) ||
                written == 0)
                return false;
            at += written;
        }
        return true;
    }

    HANDLE console_;
    std::string pending_;
};

}  // namespace

void PrepareStandardStreams() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // Never destroyed: the streams are flushed once more after every static
    // object of this file is gone.
    DWORD mode = 0;
    if (const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE); ::GetConsoleMode(handle, &mode))
        std::cout.rdbuf(new ConsoleBuffer(handle));
    if (const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE); ::GetConsoleMode(handle, &mode))
        std::cerr.rdbuf(new ConsoleBuffer(handle));
}

bool StandardErrorIsATerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

bool StandardInputWasClosed() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    return input == nullptr || input == INVALID_HANDLE_VALUE;
}

// Notepad and PowerShell write UTF-16 with a byte order mark, or UTF-8 with
// or without one; no name holds a CR.
std::string NameListText(std::string bytes, const std::string& file) {
    const auto startsWith = [&](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
    std::string text;
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool bigEndian = bytes[0] == '\xFE';
        std::wstring wide;
        for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
            const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
            wide += static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
        }
        const std::optional<std::string> narrow = kesp::sys::NarrowExactly(wide);
        if (!narrow || bytes.size() % 2 != 0) throw BadArgument("--files-from " + file + ": not valid UTF-16");
        text = *narrow;
    } else {
        text = startsWith("\xEF\xBB\xBF") ? bytes.substr(3) : std::move(bytes);
    }
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] != '\r' || text.compare(at, 2, "\r\n") != 0) lines += text[at];
    return lines;
}

// A shell's console lists the shell too.
bool ConsoleIsItsOwn() {
    DWORD processes[2] = {};
    return ::GetConsoleProcessList(processes, 2) == 1;
}

// Keys pressed before the question do not answer it.
void WaitForAKey() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (::ReadConsoleInputW(input, &record, 1, &read) && read == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
}

// Windows passes wildcards on unexpanded: a track argument holding * or ?
// names the files that match it. The arguments come from the UTF-16 command
// line, not from `argv`, which holds them in the ANSI code page.
CommandLine::CommandLine(int, char**) {
    const kesp::sys::WideArguments wide;
    bool tracksOnly = false;
    for (int i = 0; i < wide.size(); ++i) {
        std::optional<std::string> argument = kesp::sys::NarrowExactly(wide[i]);
        if (!argument)
            throw BadArgument("\"" + kesp::sys::Narrow(wide[i]) + "\" is not valid Unicode, so it names no file");
        // /? alone asks for the help, as in every Windows program; any other
        // argument that begins with a slash is a path (/tracks/x.trk).
        if (i > 0 && *argument == "/?") argument = "--help";
        arguments_.push_back(*argument);
        if (*argument == "--") tracksOnly = true;
        const bool pattern = argument->find_first_of("*?", PrefixLength(*argument)) != std::string::npos;
        const bool known = std::any_of(matches_.begin(), matches_.end(), [&](const auto& m) { return m.first == *argument; });
        if (i == 0 || !pattern || (!tracksOnly && argument->front() == '-') || known) continue;
        matches_.emplace_back(*argument, Matches(*argument));
    }
    for (std::string& argument : arguments_) pointers_.push_back(argument.data());
    pointers_.push_back(nullptr);
}

// The separator the folder's name already uses, "\\" where it has none.
std::string InFolder(const std::string& folder, const std::string& entry) {
    if (folder.empty() || folder.find_last_of("\\/:") == folder.size() - 1) return folder + entry;
    const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    return folder + (slashes ? "/" : "\\") + entry;
}

// Each pattern's matches in its place, in the order of their names.
Tracks CommandLine::Expanded(std::vector<std::string> tracks) const {
    Tracks expanded;
    for (std::string& track : tracks) {
        const auto found =
            std::find_if(matches_.begin(), matches_.end(), [&](const auto& m) { return m.first == track; });
        if (found == matches_.end()) {
            expanded.names.push_back(std::move(track));
        } else if (found->second.empty()) {
            expanded.unreadable.emplace(track, kesp::FileError(kesp::FileProblem::NotFound, track));
            expanded.names.push_back(track);
        } else {
            expanded.names.insert(expanded.names.end(), found->second.begin(), found->second.end());
        }
    }
    return expanded;
}

}  // namespace kesp::cli
