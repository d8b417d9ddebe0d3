// The limit: read the file through a 32 KiB buffer and do nothing else.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    static char buffer[32768];
    long long total = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) total += n;
    ::close(fd);
    std::printf("%lld\n", total);
    return 0;
}
