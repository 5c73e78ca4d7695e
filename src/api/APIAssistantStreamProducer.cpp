#include "api/APIAssistantStreamProducer.h"

#include "api/APIAssistantEventDecoder.h"
#include "api/APIAssistantEventStream.h"
#include "api/APIError.h"
#include "api/APIPipeline.h"

namespace corvel {

APIAssistantStreamProducer::APIAssistantStreamProducer(APIAssistantEventStream& stream,
                                                       QNetworkAccessManager& session,
                                                       const APIHTTPExchange::Options& options, QString path)
    : stream_(stream)
    , path_(std::move(path))
    , origin_(options.url)
    , parser_([this](ServerSentEvent&& event) { handleEvent(event.name, event.data); }) {
    const QNetworkRequest request = APIHTTPExchange::buildRequest(options);
    reply_ = options.body ? session.sendCustomRequest(request, options.method, *options.body)
                          : session.sendCustomRequest(request, options.method);
    reply_->setParent(this);
    connect(reply_, &QNetworkReply::readyRead, this, &APIAssistantStreamProducer::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &APIAssistantStreamProducer::onFinished);
    connect(reply_, &QNetworkReply::redirected, this, &APIAssistantStreamProducer::onRedirected);
}

APIAssistantStreamProducer::~APIAssistantStreamProducer() {
    stop();
}

void APIAssistantStreamProducer::stop() {
    phase_ = Phase::stopped;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void APIAssistantStreamProducer::onRedirected(const QUrl& target) {
    if (APIHTTPExchange::isSameOrigin(origin_, target)) {
        Q_EMIT reply_->redirectAllowed();
        return;
    }
    refusedRedirect_ = target;
    reply_->abort();
}

void APIAssistantStreamProducer::decideFromHead() {
    if (const std::optional<int> status = APIHTTPExchange::statusOf(*reply_)) {
        phase_ = *status >= 200 && *status <= 299 ? Phase::events : Phase::refusal;
    }
}

void APIAssistantStreamProducer::onReadyRead() {
    if (phase_ == Phase::head) {
        decideFromHead();
    }
    if (phase_ == Phase::events) {
        // Handing on an event may end the stream (done, failed): the parser then stops here.
        const QByteArray chunk = reply_->readAll();
        parser_.feed(chunk);
        return;
    }
    if (phase_ == Phase::refusal) {
        refusalBody_.append(reply_->readAll());
        if (refusalBody_.size() > APIHTTPExchange::kRefusalBodyCap) {
            refusalTooLarge_ = true;
            reply_->abort();
        }
    }
}

void APIAssistantStreamProducer::handleEvent(const QString& name, const QString& data) {
    if (phase_ == Phase::stopped) {
        return;
    }
    std::optional<APIAssistantEvent> event = APIAssistantEventDecoder::decode(name, data);
    if (!event) {
        return;
    }
    const bool last = event->kind() != APIAssistantEvent::Kind::delta;
    stream_.push(std::move(*event));
    if (last) {
        stop();
        stream_.finish();
    }
}

void APIAssistantStreamProducer::onFinished() {
    if (phase_ == Phase::stopped) {
        return;
    }
    if (phase_ == Phase::head) {
        decideFromHead();
    }
    APIHTTPResponse response;
    response.statusCode = APIHTTPExchange::statusOf(*reply_);
    response.refusedRedirect = refusedRedirect_;
    response.refusalBodyTooLarge = refusalTooLarge_;
    const Phase phase = std::exchange(phase_, Phase::stopped);

    if (!refusedRedirect_ && !refusalTooLarge_) {
        if (const std::optional<APINetworkError> failure =
                APIHTTPExchange::failureOf(*reply_, response.statusCode.has_value())) {
            stream_.fail(APIError::transport(failure->description()));
            return;
        }
        if (!response.statusCode) {
            stream_.fail(APIError::malformedResponse(QStringLiteral("Assistant response was not HTTP.")));
            return;
        }
    }
    if (phase == Phase::events && !refusedRedirect_) {
        phase_ = Phase::events;
        parser_.feed(reply_->readAll());
        parser_.finish();
        phase_ = Phase::stopped;
        stream_.finish();
        return;
    }
    refusalBody_.append(reply_->readAll());
    response.body = refusalBody_;
    try {
        APIPipeline::throwIfError(response, path_);
        stream_.finish();
    } catch (const APIError& refusal) {
        stream_.fail(refusal);
    }
}

} // namespace corvel
