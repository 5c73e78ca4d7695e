#pragma once

#include "meetingnotes/NuvraPromptRunning.h"
#include "meetingnotes/NuvraQuestionAnswering.h"

#include <QList>
#include <QString>

namespace corvel::test {

// Answers every question and prompt with `answer`, keeping what it was asked.
class ScriptedNuvraAnswerer final : public NuvraQuestionAnswering, public NuvraPromptRunning {
public:
    struct Asked {
        QString text; // the question or the prompt as sent
        QString context;
        NuvraConversationContext history; // empty for a prompt
        bool isQuestion = false;
    };

    QCoro::Task<QString> answerQuestion(QString question, QString context, NuvraConversationContext history,
                                        SummaryProviderConfig) override {
        asked.append({question, context, history, true});
        co_return answer;
    }

    QCoro::Task<QString> runPrompt(QString prompt, QString context, SummaryProviderConfig) override {
        asked.append({prompt, context, {}, false});
        co_return answer;
    }

    QString answer;
    QList<Asked> asked;
};

} // namespace corvel::test
