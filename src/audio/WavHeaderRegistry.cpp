#include "audio/WavHeaderRegistry.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel {

namespace {

enum SlotState : int {
    idle = 0,
    writing = 1,
    frozen = 2,
};

struct Slot {
    std::atomic<int> fd{-1};
    std::atomic<int> state{idle};
};

// The one table a signal handler can reach; see the class comment.
std::array<Slot, WavHeaderRegistry::capacity>
    slots; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

static_assert(std::atomic<int>::is_always_lock_free);

// A write in flight ends within milliseconds, unless its thread waits for a CPU on a busy machine
// (200 ms were seen to run out there, and the header then missed the write's tail); a stalled disk must
// still not hold the process's end for long, so the wait for it is bounded, at two seconds.
constexpr int freezeWaitSteps = 2000;
constexpr long freezeWaitStepNanoseconds = 1000000;

void putLittleEndian32(unsigned char* out, uint32_t value) {
    out[0] = static_cast<unsigned char>(value & 0xFFU);
    out[1] = static_cast<unsigned char>((value >> 8U) & 0xFFU);
    out[2] = static_cast<unsigned char>((value >> 16U) & 0xFFU);
    out[3] = static_cast<unsigned char>((value >> 24U) & 0xFFU);
}

void freeze(Slot& slot) noexcept {
    for (int step = 0; step < freezeWaitSteps; ++step) {
        int expected = idle;
        if (slot.state.compare_exchange_strong(expected, frozen) || expected == frozen) {
            return;
        }
        const timespec pause{0, freezeWaitStepNanoseconds};
        nanosleep(&pause, nullptr);
    }
    slot.state.store(frozen);
}

void onTerminationSignal(int signalNumber) {
    WavHeaderRegistry::refreshAll();
    // SA_RESETHAND restored the default action; the raised signal is delivered as soon as this
    // handler returns.
    std::raise(signalNumber);
}

void refreshAtExit() {
    WavHeaderRegistry::refreshAll();
}

Slot* slotAt(int index) {
    return index >= 0 && index < WavHeaderRegistry::capacity ? &slots[static_cast<size_t>(index)] : nullptr;
}

} // namespace

int WavHeaderRegistry::add(int fd) {
    for (int i = 0; i < capacity; ++i) {
        Slot& slot = slots[static_cast<size_t>(i)];
        int expected = -1;
        if (slot.fd.compare_exchange_strong(expected, fd)) {
            slot.state.store(idle);
            return i;
        }
    }
    return -1;
}

void WavHeaderRegistry::remove(int index) {
    if (Slot* slot = slotAt(index)) {
        slot->state.store(idle);
        slot->fd.store(-1);
    }
}

bool WavHeaderRegistry::beginWrite(int index) {
    Slot* slot = slotAt(index);
    if (slot == nullptr) {
        return true;
    }
    int expected = idle;
    return slot->state.compare_exchange_strong(expected, writing);
}

void WavHeaderRegistry::endWrite(int index) {
    if (Slot* slot = slotAt(index)) {
        int expected = writing;
        slot->state.compare_exchange_strong(expected, idle);
    }
}

void WavHeaderRegistry::refreshAll() noexcept {
    for (Slot& slot : slots) {
        const int fd = slot.fd.load();
        if (fd < 0) {
            continue;
        }
        freeze(slot);
        struct stat status {};
        if (::fstat(fd, &status) == 0) {
            writeSizes(fd, dataBytesForFileSize(status.st_size));
        }
    }
}

uint32_t WavHeaderRegistry::dataBytesForFileSize(int64_t fileBytes) noexcept {
    constexpr int64_t largest = (static_cast<int64_t>(UINT32_MAX) - 36) & ~int64_t{1};
    int64_t data = fileBytes - headerSize;
    data = data < 0 ? 0 : data & ~int64_t{1};
    return static_cast<uint32_t>(data > largest ? largest : data);
}

bool WavHeaderRegistry::writeSizes(int fd, uint32_t dataBytes) noexcept {
    constexpr uint32_t headerBytesAfterRiffSize = 36;
    const uint32_t riffSize =
        dataBytes > UINT32_MAX - headerBytesAfterRiffSize ? UINT32_MAX : dataBytes + headerBytesAfterRiffSize;
    unsigned char riff[4];
    unsigned char data[4];
    putLittleEndian32(riff, riffSize);
    putLittleEndian32(data, dataBytes);
    return ::pwrite(fd, riff, sizeof riff, 4) == static_cast<ssize_t>(sizeof riff) &&
           ::pwrite(fd, data, sizeof data, 40) == static_cast<ssize_t>(sizeof data);
}

void WavHeaderRegistry::installTerminationHandlers() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) {
        return;
    }
    std::atexit(refreshAtExit);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous {};
        sigaction(signalNumber, nullptr, &previous);
        // Leave alone a signal someone else already handles; chaining handlers blindly
        // could swallow their shutdown.
        if (previous.sa_handler == SIG_DFL) {
            sigaction(signalNumber, &action, nullptr);
        }
    }
}

} // namespace corvel
