/*
 * Forks, points the child's standard descriptors at files, /dev/null or a broken pipe, runs the
 * program there, then waits and reads both files back.
 */
#include "RunCli.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kesp::testing {

Outcome RunCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& program, Output output) {
    const std::string out = dir / (".out-" + std::to_string(::getpid()));
    const std::string err = dir / (".err-" + std::to_string(::getpid()));
    // Made before the fork because the child opens it without O_CREAT; it reads back empty when
    // output goes elsewhere.
    WriteFile(out, "");
    const pid_t child = ::fork();
    if (child == 0) {
        const int stdoutFile = ::open(output == Output::Full ? "/dev/full" : out.c_str(), O_WRONLY | O_TRUNC);
        const int stderrFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        ::dup2(stdoutFile, 1);
        ::dup2(stderrFile, 2);
        if (output == Output::Closed) ::close(1);
        int pipeEnds[2];
        if (output == Output::BrokenPipe) {
            // Made after the fork, so closing the read end here leaves no reader, and a write
            // raises SIGPIPE or fails with EPIPE.
            if (::pipe(pipeEnds) != 0) ::_exit(126);
            ::close(pipeEnds[0]);
            ::dup2(pipeEnds[1], 1);
            ::close(pipeEnds[1]);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, such as SIGPIPE, gives -1; a failed execv gives 127.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

}  // namespace kesp::testing
