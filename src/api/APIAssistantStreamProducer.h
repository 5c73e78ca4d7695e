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

namespace corvel {

class APIAssistantEventStream;
class APIError;

// Feeds one assistant stream from its HTTP exchange: events are parsed and handed on as the body
// arrives; a refusal is read (up to the cap) and turned into the stream's error; redirects are
// followed as `APIHTTPExchange::redirectHop` allows. Owned by the stream; destroying it aborts
// the exchange and closes the connection.
class APIAssistantStreamProducer : public QObject {
    Q_OBJECT

public:
    // An event stream's body is read up to this size; past it the stream fails.
    static constexpr qint64 kEventBodyCap = 16 * 1024 * 1024;

    APIAssistantStreamProducer(APIAssistantEventStream& stream, QNetworkAccessManager& session,
                               APIHTTPExchange::Options options, QString path);
    ~APIAssistantStreamProducer() override;

private:
    enum class Phase { head, events, refusal, stopped };

    void startHop();
    void onReadyRead();
    void onFinished();
    void decideFromHead();
    void readEvents();
    bool followRedirect();
    void handleEvent(const ServerSentEvent& event);
    void failWith(const APIError& error);
    void stop();

    APIAssistantEventStream& stream_;
    QPointer<QNetworkAccessManager> session_;
    APIHTTPExchange::Options hop_;
    QUrl origin_;
    QString path_;
    int redirectsFollowed_ = 0;
    QPointer<QNetworkReply> reply_;
    ServerSentEventParser parser_;
    Phase phase_ = Phase::head;
    qint64 eventBodyBytes_ = 0;
    QByteArray refusalBody_;
    bool refusalTooLarge_ = false;
};

} // namespace corvel
