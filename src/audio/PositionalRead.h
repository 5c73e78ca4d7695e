#pragma once

#include <cstddef>
#include <sys/types.h>

namespace corvel::PositionalRead {

// Reads until `count` bytes at `offset` or end of file, retrying interrupted reads; the number of bytes
// read (short when the file holds no more yet), or -1 on a read error. The file offset is left alone,
// so a writer appending to the same file is never disturbed.
ssize_t readFully(int fd, void* buffer, size_t count, off_t offset);

} // namespace corvel::PositionalRead
