#pragma once

#include <QDateTime>
#include <QString>

#include <variant>

namespace corvel {

// How far an assistant request on a pending meeting (or on an open note) has come.
class PendingNuvraPhase {
public:
    // A transient failure; the runner tries again after `after` seconds.
    struct Retrying {
        double after = 0;
        friend bool operator==(const Retrying&, const Retrying&) = default;
    };
    // The service refused for its rate limit; shown with the message until `retryAt`.
    struct RateLimited {
        QString message;
        QDateTime retryAt;
        friend bool operator==(const RateLimited&, const RateLimited&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    enum class Simple { queued, buildingContext, connecting, streaming, cancelled };
    using Value = std::variant<Retrying, RateLimited, Failed, Simple>;

    PendingNuvraPhase()
        : value_(Simple::buildingContext) {}
    PendingNuvraPhase(Value value) // NOLINT: a phase is its value
        : value_(std::move(value)) {}

    static PendingNuvraPhase retrying(double after) { return PendingNuvraPhase(Value(Retrying{after})); }
    static PendingNuvraPhase rateLimited(QString message, QDateTime retryAt) {
        return PendingNuvraPhase(Value(RateLimited{std::move(message), std::move(retryAt)}));
    }
    static PendingNuvraPhase failed(QString message) {
        return PendingNuvraPhase(Value(Failed{std::move(message)}));
    }
    static PendingNuvraPhase queued() { return PendingNuvraPhase(Value(Simple::queued)); }
    static PendingNuvraPhase buildingContext() { return PendingNuvraPhase(Value(Simple::buildingContext)); }
    static PendingNuvraPhase connecting() { return PendingNuvraPhase(Value(Simple::connecting)); }
    static PendingNuvraPhase streaming() { return PendingNuvraPhase(Value(Simple::streaming)); }
    static PendingNuvraPhase cancelled() { return PendingNuvraPhase(Value(Simple::cancelled)); }

    const Value& value() const { return value_; }

    // Whether a request in this phase refuses a second submission of the same prompt at `now`: every
    // phase still on its way, and a rate limit until its retry time (not at it); never a failure or
    // a cancellation.
    bool blocksDuplicateSubmission(const QDateTime& now) const;
    // On its way to an answer: retrying, queued, building its context, connecting or streaming.
    bool isActive() const;

    friend bool operator==(const PendingNuvraPhase&, const PendingNuvraPhase&) = default;

private:
    Value value_;
};

} // namespace corvel
