#pragma once

#include "assistant/NuvraConversationContext.h"
#include "transcription/SummaryProviderConfig.h"

#include <QCoroTask>
#include <QString>

namespace corvel {

// Answers a free question about an open note in place of the service, on a provider the request's
// configuration names. The app builds the notes view model without one.
class NuvraQuestionAnswering {
public:
    virtual ~NuvraQuestionAnswering() = default;

    // `question` as sent, `context` the prepared transcript, `history` the note's earlier exchanges as
    // they stood when it was asked; the answer text. Throws to fail the request. Main thread.
    virtual QCoro::Task<QString> answerQuestion(QString question, QString context,
                                                NuvraConversationContext history,
                                                SummaryProviderConfig config) = 0;

protected:
    NuvraQuestionAnswering() = default;
    NuvraQuestionAnswering(const NuvraQuestionAnswering&) = default;
    NuvraQuestionAnswering& operator=(const NuvraQuestionAnswering&) = default;
};

} // namespace corvel
