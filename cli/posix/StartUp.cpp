#include "StartUp.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <utility>

namespace kesp::cli {

// A standard descriptor that is closed would be handed to the first track
// opened, and results meant for the terminal would be written into it: hold
// it with a descriptor that cannot be written, so writing there fails.
//
// A reader that goes away (`| head`) is an output failure like a full disk,
// not a reason to end the batch half done: SIGPIPE is ignored, and writing
// fails with EPIPE.
//
// A write past the process's file-size limit (ulimit -f) is a failed write
// of that one track, told as such, not the end of the batch: SIGXFSZ is
// ignored, and the write fails with EFBIG.
namespace {
bool inputClosed = false;
}  // namespace

void PrepareStandardStreams() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        if (fd == STDIN_FILENO) inputClosed = true;
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

bool StandardErrorIsATerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardInputWasClosed() { return inputClosed; }

// Names are the system's bytes, whatever they look like.
std::string NameListText(std::string bytes, const std::string&) { return bytes; }

// A terminal outlives the programs started in it.
bool ConsoleIsItsOwn() { return false; }

void WaitForAKey() { std::cin.get(); }

// The arguments are the system's bytes, whatever they look like.
CommandLine::CommandLine(int argc, char** argv) : pointers_(argv, argv + argc + 1) {}

std::string InFolder(const std::string& folder, const std::string& entry) {
    return folder.empty() || folder.back() == '/' ? folder + entry : folder + "/" + entry;
}

Tracks CommandLine::Expanded(std::vector<std::string> tracks) const { return {std::move(tracks), {}}; }

}  // namespace kesp::cli
