/*
 * Carries a session failure as an exception whose kind tells the catcher whether another attempt
 * makes sense. The constructor is private, so a new error comes from one of the two named
 * factories and its kind is stated by whoever raises it.
 */
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvel {

// How a realtime session failed: recoverable (reconnect and resume) or terminal (stop). The message is
// already translated for the user.
class RealtimeTranscriptionSessionError : public std::exception {
public:
    enum class Kind { Recoverable, Terminal };

    static RealtimeTranscriptionSessionError recoverable(QString message) {
        return {Kind::Recoverable, std::move(message)};
    }
    static RealtimeTranscriptionSessionError terminal(QString message) {
        return {Kind::Terminal, std::move(message)};
    }

    Kind kind() const noexcept { return kind_; }
    bool isRecoverable() const noexcept { return kind_ == Kind::Recoverable; }
    const QString& message() const noexcept { return message_; }
    QString localizedDescription() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

    friend bool operator==(const RealtimeTranscriptionSessionError& a,
                           const RealtimeTranscriptionSessionError& b) {
        return a.kind_ == b.kind_ && a.message_ == b.message_;
    }

private:
    // message_ must stay declared before utf8_: members initialize in declaration order, and the
    // conversion reads message_ after the parameter was moved from.
    RealtimeTranscriptionSessionError(Kind kind, QString message)
        : kind_(kind)
        , message_(std::move(message))
        , utf8_(message_.toStdString()) {}

    Kind kind_;
    QString message_;
    // Backs the pointer what() returns, which would dangle if converted on the fly.
    std::string utf8_;
};

} // namespace corvel
