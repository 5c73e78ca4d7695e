/*
 * Fills a buffer by repeating pread until the count is reached, the file ends or a read fails.
 */
#include "audio/PositionalRead.h"

#include <cerrno>
#include <unistd.h>

namespace corvel::PositionalRead {

ssize_t readFully(int fd, void* buffer, size_t count, off_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // For a count of 100 and a first read of 60, the next round asks for 40 bytes at offset +
        // 60.
        const ssize_t n = ::pread(fd, out + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace corvel::PositionalRead
