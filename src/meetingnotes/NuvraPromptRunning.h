#pragma once

#include "transcription/SummaryProviderConfig.h"

#include <QCoroTask>
#include <QString>

namespace corvel {

// Runs a reusable prompt on an open note in place of the service, on a provider the request's
// configuration names. The app builds the notes view model without one.
class NuvraPromptRunning {
public:
    virtual ~NuvraPromptRunning() = default;

    // `prompt` as sent and `context` the prepared transcript; the answer text. Throws to fail the
    // request. Main thread.
    virtual QCoro::Task<QString> runPrompt(QString prompt, QString context, SummaryProviderConfig config) = 0;

protected:
    NuvraPromptRunning() = default;
    NuvraPromptRunning(const NuvraPromptRunning&) = default;
    NuvraPromptRunning& operator=(const NuvraPromptRunning&) = default;
};

} // namespace corvel
