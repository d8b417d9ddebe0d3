// The limit: open each file, read it through one 32 KiB buffer, close it,
// and do nothing else. With --evict, it instead asks the system to drop the
// files from its page cache, for a cold read after.
// Usage: kesp-bench-read [--evict] PATH...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool evict = argc > 1 && std::strcmp(argv[1], "--evict") == 0;
    if (argc < 2 + evict) return 2;
    static char buffer[32768];
    long long total = 0;
    for (int i = 1 + evict; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY);
        if (fd < 0) return 1;
        if (evict) {
            if (::fdatasync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) return 1;
        } else {
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) total += n;
        }
        ::close(fd);
    }
    std::printf("%lld\n", total);
    return 0;
}
