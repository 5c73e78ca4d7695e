#pragma once

#include <QString>

namespace corvel {

// One event of a streamed assistant answer, as the consumer sees it.
class NuvraStreamEvent {
public:
    enum class Kind { retrying, delta, completed, queued, connecting };

    // The request will be tried again after `seconds`; the request service never sends it.
    static NuvraStreamEvent retrying(double seconds);
    // The piece of answer that has just arrived (not the text so far).
    static NuvraStreamEvent delta(const QString& text);
    // The whole final answer; the last event of its stream.
    static NuvraStreamEvent completed(const QString& text);
    // The request has been taken; nothing has been sent.
    static NuvraStreamEvent queued();
    // The access token is at hand and the request is about to be sent.
    static NuvraStreamEvent connecting();

    Kind kind() const { return kind_; }
    // The text of `delta` and `completed`; empty otherwise.
    const QString& text() const { return text_; }
    // The delay of `retrying`; 0 otherwise.
    double delay() const { return delay_; }

    // Same kind and payload; a delay that is not a number equals nothing.
    friend bool operator==(const NuvraStreamEvent& lhs, const NuvraStreamEvent& rhs) {
        return lhs.kind_ == rhs.kind_ && lhs.text_ == rhs.text_ && lhs.delay_ == rhs.delay_;
    }

private:
    NuvraStreamEvent(Kind kind, QString text, double delay);

    Kind kind_;
    QString text_;
    double delay_;
};

} // namespace corvel
