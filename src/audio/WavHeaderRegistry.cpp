#include "audio/WavHeaderRegistry.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace corvel {

namespace {

struct Slot {
    std::atomic<int> fd{-1};
    std::atomic<uint32_t> dataBytes{0};
};

// The one table a signal handler can reach; see the class comment.
std::array<Slot, WavHeaderRegistry::capacity>
    slots; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

void putLittleEndian32(unsigned char* out, uint32_t value) {
    out[0] = static_cast<unsigned char>(value & 0xFFU);
    out[1] = static_cast<unsigned char>((value >> 8U) & 0xFFU);
    out[2] = static_cast<unsigned char>((value >> 16U) & 0xFFU);
    out[3] = static_cast<unsigned char>((value >> 24U) & 0xFFU);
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

} // namespace

int WavHeaderRegistry::add(int fd) {
    for (int i = 0; i < capacity; ++i) {
        int expected = -1;
        if (slots[static_cast<size_t>(i)].fd.compare_exchange_strong(expected, fd)) {
            return i;
        }
    }
    return -1;
}

void WavHeaderRegistry::setDataBytes(int slot, uint32_t dataBytes) {
    if (slot >= 0 && slot < capacity) {
        slots[static_cast<size_t>(slot)].dataBytes.store(dataBytes);
    }
}

void WavHeaderRegistry::remove(int slot) {
    if (slot >= 0 && slot < capacity) {
        slots[static_cast<size_t>(slot)].fd.store(-1);
        slots[static_cast<size_t>(slot)].dataBytes.store(0);
    }
}

void WavHeaderRegistry::refreshAll() noexcept {
    for (const Slot& slot : slots) {
        const int fd = slot.fd.load();
        if (fd >= 0) {
            writeSizes(fd, slot.dataBytes.load());
        }
    }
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
