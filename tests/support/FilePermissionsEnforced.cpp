#include "support/FilePermissionsEnforced.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace corvel::test {
namespace {

// Drops the file-access overrides from the calling thread's effective and permitted sets. Both, since
// access() checks with the permitted set when the real user is root.
bool dropFileOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const __u32 overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective &= ~overrides;
    data[0].permitted &= ~overrides;
    data[0].inheritable &= ~overrides;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

bool runWithFilePermissionsEnforced(const std::function<void()>& work) {
    bool dropped = false;
    std::thread worker([&] {
        dropped = dropFileOverrides();
        if (dropped)
            work();
    });
    worker.join();
    return dropped;
}

} // namespace corvel::test
