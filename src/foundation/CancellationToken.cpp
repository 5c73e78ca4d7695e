/*
 * Connects the code that asks for a stop with the code that has to notice it. A source and its
 * tokens share one state, a flag and a set of numbered callbacks behind a mutex, while a
 * registration refers to that state only weakly and so does not keep it alive. Cancelling sets the
 * flag for good and runs the callbacks registered so far; a callback that comes later runs at once
 * inside onCancel(). A child source is itself just a callback on its parent's token.
 */
#include "foundation/CancellationToken.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace corvel {
namespace detail {

class CancellationState {
public:
    bool isCancelled() const {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }

    // Returns 0 when the callback ran at once because cancellation already happened.
    std::uint64_t add(std::function<void()> callback) {
        {
            const std::lock_guard lock(mutex_);
            if (!cancelled_) {
                // The first id is 1, which leaves 0 free to mean that nothing was registered.
                const auto id = ++nextId_;
                callbacks_.emplace(id, std::move(callback));
                return id;
            }
        }
        // Called with the mutex released: a callback that used this state again would otherwise
        // deadlock, as the mutex is not recursive.
        callback();
        return 0;
    }

    void remove(std::uint64_t id) {
        const std::lock_guard lock(mutex_);
        callbacks_.erase(id);
    }

    void cancel() {
        std::map<std::uint64_t, std::function<void()>> callbacks;
        {
            const std::lock_guard lock(mutex_);
            if (cancelled_) {
                return;
            }
            cancelled_ = true;
            // Taken in the same locked step as the flag, so a callback is either in this map or
            // sees the flag in add(). Ids rise, so the callbacks run in the order they were
            // registered.
            callbacks.swap(callbacks_);
        }
        for (auto& [id, callback] : callbacks) {
            callback();
        }
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks_;
};

} // namespace detail

bool CancellationToken::isCancelled() const {
    return state_ && state_->isCancelled();
}

void CancellationToken::throwIfCancelled() const {
    if (isCancelled()) {
        throw CancellationError();
    }
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const {
    if (!state_) {
        return {};
    }
    const auto id = state_->add(std::move(callback));
    if (id == 0) {
        return {};
    }
    return Registration(state_, id);
}

CancellationToken::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_))
    , id_(std::exchange(other.id_, 0)) {}

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // Drops the callback held so far, which would otherwise stay registered with no handle
        // left to remove it.
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancellationToken::Registration::~Registration() {
    reset();
}

void CancellationToken::Registration::reset() {
    if (auto state = state_.lock(); state && id_ != 0) {
        state->remove(id_);
    }
    state_.reset();
    id_ = 0;
}

CancellationSource::CancellationSource()
    : state_(std::make_shared<detail::CancellationState>()) {}

CancellationSource::CancellationSource(const CancellationToken& parent)
    : CancellationSource() {
    // The parent's state stores this callback, so a strong pointer here would keep the child's
    // state alive for as long as the parent's.
    std::weak_ptr<detail::CancellationState> weak = state_;
    parentLink_ = std::make_shared<CancellationToken::Registration>(parent.onCancel([weak] {
        if (auto state = weak.lock()) {
            state->cancel();
        }
    }));
}

void CancellationSource::cancel() const {
    state_->cancel();
}

bool CancellationSource::isCancelled() const {
    return state_->isCancelled();
}

} // namespace corvel
