/*
 * Builds the contents of tracks in memory, keeps them in files under throwaway folders and judges
 * what comes back. Junk and Entry are joined by the two track builders; WriteFile stores the
 * result and ReadFile returns it byte for byte, both turning UTF-8 names into paths through
 * PathOf. OldOrNew and ReferenceFind are plain, slow yardsticks that work on whole strings. File
 * failures surface as exceptions, except in the folder's cleanup.
 */
#include "TrackFixtures.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "kesp/MarkerScanner.h"

namespace kesp::testing {

// Zero bytes within the view survive, since its length is passed on; a view made from a bare
// literal already ends at the first zero.
std::string Bytes(std::string_view text) { return std::string(text.data(), text.size()); }

// The same length and variant give the same bytes on every run, as the generator is seeded with
// the variant alone.
std::string Junk(std::size_t length, unsigned variant) {
    std::string junk(length, '\0');
    std::mt19937 random(variant);
    for (char& c : junk) c = random() % 3 == 0 ? '\0' : static_cast<char>(random() % 256);
    for (std::size_t i = 0; i + 1 < junk.size(); ++i)
        if (junk[i] == '=' && junk[i + 1] == '"') junk[i] = '-';  // no accidental entries
    return junk;
}

std::string Entry(const std::string& name, const std::string& value) { return name + "=\"" + value + "\""; }

// No value may be null here, unlike in SmallTrack. The second entry starts more than kBlockSize
// bytes after the first.
std::string FullTrack(const char* aircraft, const char* labels, const char* external, const char* map,
                      const char* filter) {
    return Junk(300) + Entry("AircraftSwitching", aircraft) + Junk(kBlockSize + 7232, 2) +
           Entry("ExternalLabels", labels) + Junk(50, 3) + Entry("ExternalView", external) + std::string(5, '\0') +
           Entry("AwacsView", map) + Junk(70, 4) + Entry("AwacsViewFilter", filter) + Junk(200, 5);
}

std::string SmallTrack(const char* aircraft, const char* labels, const char* external, const char* map,
                       const char* filter) {
    // The length is spelled out because the literal holds zeros, at which it would otherwise end.
    std::string track = std::string("\x01\x02\0\0rec", 7);
    const std::pair<const char*, const char*> entries[] = {{"AircraftSwitching", aircraft},
                                                           {"ExternalLabels", labels},
                                                           {"ExternalView", external},
                                                           {"AwacsView", map},
                                                           {"AwacsViewFilter", filter}};
    for (const auto& [name, value] : entries) {
        // A null value leaves the entry out, but its separator stays.
        if (value) track += Entry(name, value);
        track += std::string("\0\xff\x10\0", 4);
    }
    return track;
}

// Judges each byte alone, so a half-done save passes: with "01" before and "10" saved, "11" and
// "00" are both accepted. The saved text must be as long as the one before.
bool OldOrNew(const std::string& now, const std::string& before, const std::string& saved) {
    if (now.size() != before.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != before[i] && now[i] != saved[i]) return false;
    return true;
}

std::filesystem::path PathOf(const std::string& utf8) {
    // Going through char8_t makes the name read as UTF-8 rather than in Windows' code page.
    std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
#ifdef _WIN32
    // The C library's calls take Windows' plain names, which end at 259
    // characters; a longer absolute one goes in the \\?\ form.
    if (path.native().size() >= 260 && path.is_absolute() && path.native().rfind(L"\\\\", 0) != 0)
        path = L"\\\\?\\" + path.make_preferred().lexically_normal().native();
#endif
    return path;
}

TempDir::TempDir() {
    std::random_device randomness;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; path_.empty(); ++attempt) {
        if (attempt == 100) throw std::runtime_error("no temporary directory could be made");
        const std::filesystem::path candidate = base / ("kesp-test-" + std::to_string(randomness()));
        // False means the name is already taken, so another is drawn; other failures throw.
        if (std::filesystem::create_directory(candidate)) path_ = candidate.generic_string();
    }
    // Let a child that dropped its rights reach what the test puts here.
    std::filesystem::permissions(path_, std::filesystem::perms::all);
}

TempDir::~TempDir() {
    // Errors are swallowed, since a destructor must not throw. Each folder gets its rights before
    // the iterator steps into it, and links are passed over so that their targets keep theirs.
    std::error_code ignored;
    // Make every directory writable again so that nothing stays behind.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Searches each zero-terminated run by itself, so no match spans a zero. Without matchCase, "CD"
// in "ab", a zero, "cd" misses in the first run, then hits at 3 + 0 = 3.
long ReferenceFind(const std::string& contents, const std::string& pattern, bool matchCase) {
    // The pattern too ends at its first zero; one left empty matches nothing.
    const std::string needle = pattern.substr(0, pattern.find('\0'));
    if (needle.empty()) return -1;
    auto fold = [&](std::string text) {
        if (!matchCase)
            for (char& c : text)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return text;
    };
    const std::string folded = fold(needle);
    std::size_t start = 0;
    while (start <= contents.size()) {
        std::size_t end = contents.find('\0', start);
        if (end == std::string::npos) end = contents.size();
        const std::size_t hit = fold(contents.substr(start, end - start)).find(folded);
        if (hit != std::string::npos) return static_cast<long>(start + hit);
        start = end + 1;
    }
    return -1;
}

std::string TestName(const char* description) {
    std::string name;
    // Descriptions differing only in spaces or punctuation give the same name.
    for (const char* p = description; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

}  // namespace kesp::testing
