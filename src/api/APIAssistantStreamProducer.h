#pragma once

#include "api/APIHTTPExchange.h"
#include "api/ServerSentEventParser.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

class APIAssistantEventStream;

// Feeds one assistant stream from its HTTP exchange: events are parsed and handed on as the body
// arrives; a refusal is read (up to the cap) and turned into the stream's error. Owned by the
// stream; destroying it aborts the exchange and closes the connection.
class APIAssistantStreamProducer : public QObject {
    Q_OBJECT

public:
    APIAssistantStreamProducer(APIAssistantEventStream& stream, QNetworkAccessManager& session,
                               const APIHTTPExchange::Options& options, QString path);
    ~APIAssistantStreamProducer() override;

private:
    enum class Phase { head, events, refusal, stopped };

    void onReadyRead();
    void onFinished();
    void onRedirected(const QUrl& target);
    void decideFromHead();
    void handleEvent(const QString& name, const QString& data);
    void stop();

    APIAssistantEventStream& stream_;
    QString path_;
    QUrl origin_;
    QPointer<QNetworkReply> reply_;
    ServerSentEventParser parser_;
    Phase phase_ = Phase::head;
    QByteArray refusalBody_;
    bool refusalTooLarge_ = false;
    std::optional<QUrl> refusedRedirect_;
};

} // namespace corvel
