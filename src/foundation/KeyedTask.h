#pragma once

#include "foundation/CancellationToken.h"
#include "foundation/TaskHandle.h"

#include <optional>
#include <utility>

namespace corvel {

// A task that belongs to a key: started for a key, left alone while the key stays the same, and
// cancelled and started again when the key changes. Its owner holds it as a member, so the task is
// cancelled when the owner goes (a view's work tied to what it shows, for as long as it shows it).
// Cancelling only requests the stop, as with TaskHandle: the body ends at its next cancellable wait,
// and must check its own guard (a QPointer to the owner) after every resumption. Main thread.
template <typename Key, typename T = void>
class KeyedTask {
public:
    KeyedTask() = default;
    ~KeyedTask() { task_.cancel(); }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    // Starts `body` (a callable taking a CancellationToken and returning QCoro::Task<T>) for `key`,
    // unless a task was started for an equal key and not cancelled since; a task for another key is
    // cancelled first. A finished task does not start again for the same key. True when `body` started.
    template <typename Body>
    bool run(const Key& key, Body body, const CancellationToken& parent = {}) {
        if (key_ && *key_ == key) {
            return false;
        }
        task_.cancel();
        key_ = key;
        task_ = TaskHandle<T>::start(std::move(body), parent);
        return true;
    }

    // Cancels the task and forgets its key, so the next run starts whatever the key (the view left
    // the screen and comes back).
    void cancel() {
        task_.cancel();
        key_.reset();
    }

    const std::optional<Key>& key() const { return key_; }
    // The current task; invalid before the first run.
    const TaskHandle<T>& handle() const { return task_; }

private:
    std::optional<Key> key_;
    TaskHandle<T> task_;
};

} // namespace corvel
