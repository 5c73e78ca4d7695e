#pragma once

#include <functional>

namespace corvel::test {

// Runs `work` on a thread of its own that has given up the capabilities that let root read, write
// and own any file, so permission bits hold for it as for an ordinary user (CI runs as root).
// Capabilities are per thread: the caller's thread and the rest of the process keep theirs. Returns
// false, without running `work`, when the capabilities could not be dropped.
bool runWithFilePermissionsEnforced(const std::function<void()>& work);

} // namespace corvel::test
