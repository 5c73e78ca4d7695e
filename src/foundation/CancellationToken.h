#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace corvel {

// Thrown by an awaited operation that ended because its cancellation token fired. Callers treat it as
// "no failure": the work was simply no longer wanted.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "operation cancelled"; }
};

namespace detail {
class CancellationState;
}

// The read side of a cancellation request. A default-constructed token can never be cancelled.
// Tokens are cheap to copy and may be checked from any thread.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const;
    bool canBeCancelled() const { return static_cast<bool>(state_); }
    void throwIfCancelled() const;

    // Keeps a cancellation callback registered for as long as it lives.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();
        void reset();

    private:
        friend class CancellationToken;
        Registration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id)
            : state_(std::move(state))
            , id_(id) {}
        std::weak_ptr<detail::CancellationState> state_;
        std::uint64_t id_ = 0;
    };

    // Runs `callback` once when cancellation is requested, on the thread that requests it; at once when
    // the token is already cancelled. Nothing runs after the returned registration is destroyed.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> state_;
};

// The write side: owns the request and hands out tokens.
class CancellationSource {
public:
    CancellationSource();
    // A source that is also cancelled whenever `parent` is.
    explicit CancellationSource(const CancellationToken& parent);

    CancellationToken token() const { return CancellationToken(state_); }
    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> state_;
    std::shared_ptr<CancellationToken::Registration> parentLink_;
};

} // namespace corvel
