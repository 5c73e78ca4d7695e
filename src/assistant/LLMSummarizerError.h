#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvel {

class UserDefaults;

// Why the note assistant of the meeting-notes view model produced no answer.
class LLMSummarizerError : public std::exception {
public:
    enum class Case { localProvider, invalidResponse, noActiveProvider };

    static LLMSummarizerError localProvider(const QString& message);
    static LLMSummarizerError invalidResponse();
    static LLMSummarizerError noActiveProvider();

    Case kind() const { return case_; }
    const QString& message() const { return message_; }

    // The message itself, "nuvra_invalid_response" or "error_signed_out", resolved when read.
    QString errorDescription(const UserDefaults& defaults) const;

    const char* what() const noexcept override { return diagnostic_.c_str(); }

    friend bool operator==(const LLMSummarizerError& lhs, const LLMSummarizerError& rhs) {
        return lhs.case_ == rhs.case_ && lhs.message_ == rhs.message_;
    }

private:
    LLMSummarizerError(Case kind, QString message);

    Case case_;
    QString message_;
    std::string diagnostic_;
};

} // namespace corvel
