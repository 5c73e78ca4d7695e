#pragma once

#include <QString>

namespace corvel {

class UserDefaults;

// What an assistant request asks: a free question, or a reusable prompt or skill whose instructions
// are sent in place of a question.
class NuvraRequestKind {
public:
    enum class Case { question, reusablePrompt };

    static NuvraRequestKind question(const QString& text);
    static NuvraRequestKind reusablePrompt(const QString& title, const QString& instructions);

    Case kind() const { return case_; }
    // The question as written, or the prompt's instructions: the text sent as the question.
    const QString& text() const { return text_; }
    // The prompt's title; empty for a question.
    const QString& title() const { return title_; }

    // A reusable prompt's title unchanged; for a question "assistant_question_title" in the
    // language current in `defaults`.
    QString promptTitle(const UserDefaults& defaults) const;

    friend bool operator==(const NuvraRequestKind&, const NuvraRequestKind&) = default;

private:
    NuvraRequestKind(Case kind, QString title, QString text);

    Case case_;
    QString title_;
    QString text_;
};

} // namespace corvel
