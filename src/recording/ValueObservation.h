#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvel {

// Follows one value of observable models: delivers its current value at once, then the value again
// after every change signal it follows. Optionally only values that differ from the last one
// delivered pass, and the value delivered at the start is dropped (it still counts as the last one).
// Main thread only. The connections end with the context object given to `follow`.
template <typename T>
class ValueObservation : public std::enable_shared_from_this<ValueObservation<T>> {
public:
    struct Options {
        bool removeDuplicates = false;
        bool dropFirst = false;
    };

    ValueObservation(std::function<T()> read, std::function<void(const T&)> deliver, Options options)
        : read_(std::move(read))
        , deliver_(std::move(deliver))
        , options_(options) {}

    // Reads the value now and delivers it as the first one.
    void start() {
        T value = read_();
        last_ = value;
        if (!options_.dropFirst) {
            deliver_(value);
        }
    }

    // Reads the value again and delivers it when it may pass.
    void changed() {
        T value = read_();
        if (options_.removeDuplicates && last_ && *last_ == value) {
            return;
        }
        last_ = value;
        deliver_(value);
    }

    // Re-reads the value after each `signal` of `sender`, while `context` lives.
    template <typename Sender, typename Signal>
    void follow(const Sender* sender, Signal signal, const QObject* context) {
        QObject::connect(sender, signal, context,
                         [weak = std::weak_ptr<ValueObservation>(this->shared_from_this())] {
                             if (const auto self = weak.lock()) {
                                 self->changed();
                             }
                         });
    }

private:
    std::function<T()> read_;
    std::function<void(const T&)> deliver_;
    Options options_;
    std::optional<T> last_;
};

} // namespace corvel
