#pragma once

#include "foundation/TaskHandle.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace corvel {

// Background tasks keyed by an identifier (a meeting, a note): a second start for a key whose task is
// still running is ignored. A finished task leaves the table by itself. Destroying the table cancels
// every task still in it. Main thread only.
template <typename Key>
class TaskTable {
    struct Entry {
        std::uint64_t generation = 0;
        TaskHandle<void> handle;
    };
    using Map = std::map<Key, Entry>;

public:
    TaskTable()
        : tasks_(std::make_shared<Map>()) {}
    TaskTable(const TaskTable&) = delete;
    TaskTable& operator=(const TaskTable&) = delete;
    ~TaskTable() { cancelAll(); }

    // Starts `body` (callable taking a CancellationToken, returning QCoro::Task<void>) under `key`.
    // Returns false, without calling `body`, when a task for `key` is still running.
    template <typename Body>
    bool start(const Key& key, Body body) {
        if (tasks_->contains(key))
            return false;
        const auto generation = ++nextGeneration_;
        (*tasks_)[key].generation = generation;
        std::weak_ptr<Map> weakTasks = tasks_;
        auto handle = TaskHandle<void>::start([body = std::move(body), weakTasks, key,
                                               generation](CancellationToken token) -> QCoro::Task<void> {
            try {
                co_await body(token);
            } catch (...) {
                removeIfCurrent(weakTasks, key, generation);
                throw;
            }
            removeIfCurrent(weakTasks, key, generation);
        });
        if (auto it = tasks_->find(key); it != tasks_->end() && it->second.generation == generation)
            it->second.handle = handle;
        return true;
    }

    bool contains(const Key& key) const { return tasks_->contains(key); }
    std::size_t size() const { return tasks_->size(); }

    TaskHandle<void> handle(const Key& key) const {
        const auto it = tasks_->find(key);
        return it == tasks_->end() ? TaskHandle<void>() : it->second.handle;
    }

    // Requests cancellation and forgets the task at once, so a new start for the key is accepted.
    void cancel(const Key& key) {
        const auto it = tasks_->find(key);
        if (it == tasks_->end())
            return;
        const auto handle = it->second.handle;
        tasks_->erase(it);
        handle.cancel();
    }

    void cancelAll() {
        auto tasks = std::move(*tasks_);
        tasks_->clear();
        for (auto& [key, entry] : tasks)
            entry.handle.cancel();
    }

    std::vector<Key> keys() const {
        std::vector<Key> result;
        for (const auto& [key, entry] : *tasks_)
            result.push_back(key);
        return result;
    }

private:
    static void removeIfCurrent(const std::weak_ptr<Map>& weakTasks, const Key& key,
                                std::uint64_t generation) {
        const auto tasks = weakTasks.lock();
        if (!tasks)
            return;
        if (const auto it = tasks->find(key); it != tasks->end() && it->second.generation == generation)
            tasks->erase(it);
    }

    std::shared_ptr<Map> tasks_;
    std::uint64_t nextGeneration_ = 0;
};

} // namespace corvel
