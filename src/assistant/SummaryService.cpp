#include "assistant/SummaryService.h"

#include "api/APIAssistantEventStream.h"
#include "api/APIError.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"

#include <QJsonObject>

#include <utility>

namespace corvel {

QCoro::Task<QString> SummaryService::collect(QString noteID, QString question, QString context,
                                             APIAssistantRun::Kind kind, APIQualityTier tier,
                                             CancellationToken cancellation) const {
    // Copied first: nothing of this value is touched after a suspension.
    const std::shared_ptr<const CorvelAPIClient> apiClient = client;
    const TokenProvider tokenOf = tokenProvider;

    cancellation.throwIfCancelled();
    const QString accessToken = co_await tokenOf();
    cancellation.throwIfCancelled();

    QJsonObject body{{QStringLiteral("question"), question},
                     {QStringLiteral("kind"), APIAssistantRun::kindRawValue(kind)},
                     {QStringLiteral("context"), context},
                     {QStringLiteral("tier"), apiQualityTierRawValue(tier)}};
    std::unique_ptr<APIAssistantEventStream> answer =
        apiClient->streamNoteAssistant(noteID, std::move(body), accessToken);
    // Giving up closes the connection at once; the pending read then ends and the call throws.
    const CancellationToken::Registration dropAnswer = cancellation.onCancel([&answer] { answer.reset(); });
    if (!answer) {
        throw CancellationError();
    }

    QString buffer;
    for (;;) {
        std::optional<APIAssistantEvent> event;
        try {
            event = co_await answer->next();
        } catch (const APIError&) {
            cancellation.throwIfCancelled();
            throw;
        }
        cancellation.throwIfCancelled();
        if (!event) {
            break;
        }
        switch (event->kind()) {
        case APIAssistantEvent::Kind::delta:
            buffer += event->text().value_or(QString());
            break;
        case APIAssistantEvent::Kind::done: {
            const QString finalAnswer = event->run()->answer;
            co_return finalAnswer;
        }
        case APIAssistantEvent::Kind::failed:
            throw *event->error();
        }
    }
    if (buffer.isEmpty()) {
        throw APIError::malformedResponse(QStringLiteral("The assistant returned nothing."));
    }
    AppLogger::network().notice(
        QStringLiteral("Assistant stream ended without a done frame; keeping partial answer"));
    co_return buffer;
}

} // namespace corvel
