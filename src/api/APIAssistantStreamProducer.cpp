/*
 * Runs the HTTP request behind an assistant stream and feeds that stream. Each hop starts in the
 * head phase; the status then selects events, which go through the parser and decoder into the
 * stream, or refusal, whose body is collected until the reply finishes. There a redirect may start
 * a new hop, and otherwise the refusal becomes the stream's error. The stopped phase marks that
 * nothing more may be handed on.
 */
#include "api/APIAssistantStreamProducer.h"

#include "api/APIAssistantEventDecoder.h"
#include "api/APIAssistantEventStream.h"
#include "api/APIError.h"
#include "api/APIPipeline.h"

namespace corvel {

// Sends the first request at once. origin_ keeps the first URL while redirects replace hop_, and
// it is read from hop_, so hop_ must be declared before it.
APIAssistantStreamProducer::APIAssistantStreamProducer(APIAssistantEventStream& stream,
                                                       QNetworkAccessManager& session,
                                                       APIHTTPExchange::Options options, QString path)
    : stream_(stream)
    , session_(&session)
    , hop_(std::move(options))
    , origin_(hop_.url)
    , path_(std::move(path))
    , parser_([this](const ServerSentEvent& event) { handleEvent(event); }) {
    startHop();
}

APIAssistantStreamProducer::~APIAssistantStreamProducer() {
    phase_ = Phase::stopped;
    if (QNetworkReply* const reply = reply_.data()) {
        // abort() emits finished, which would otherwise call onFinished() on an object being
        // destroyed.
        reply->disconnect(this);
        reply->abort();
    }
}

void APIAssistantStreamProducer::startHop() {
    if (QNetworkReply* const previous = reply_.data()) {
        previous->disconnect(this);
        // Deferred, because a redirect gets here from the previous reply's own finished signal.
        previous->deleteLater();
    }
    phase_ = Phase::head;
    refusalBody_.clear();
    refusalTooLarge_ = false;
    reply_ = APIHTTPExchange::send(*session_, hop_);
    reply_->setParent(this);
    connect(reply_, &QNetworkReply::readyRead, this, &APIAssistantStreamProducer::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &APIAssistantStreamProducer::onFinished);
}

void APIAssistantStreamProducer::stop() {
    phase_ = Phase::stopped;
    if (QNetworkReply* const reply = reply_.data()) {
        reply->disconnect(this);
        // Often called from the reply's own readyRead.
        APIHTTPExchange::abortSoon(*reply);
    }
}

void APIAssistantStreamProducer::failWith(const APIError& error) {
    // The reply is let go first, since failing the stream can resume the consumer and run its
    // termination handler.
    stop();
    stream_.fail(error);
}

// Without a status the phase stays head, and the next signal tries again. 200 to 299 selects
// events; a 302 or a 404 selects refusal.
void APIAssistantStreamProducer::decideFromHead() {
    if (const std::optional<int> status = APIHTTPExchange::statusOf(*reply_)) {
        phase_ = *status >= 200 && *status <= 299 ? Phase::events : Phase::refusal;
    }
}

void APIAssistantStreamProducer::readEvents() {
    const QByteArray chunk = reply_->readAll();
    // Counts the whole event body across chunks, not what is buffered, so a long run of small
    // events reaches the cap too.
    eventBodyBytes_ += chunk.size();
    if (eventBodyBytes_ > kEventBodyCap) {
        failWith(APIError::malformedResponse(APIPipeline::loggablePath(path_) +
                                             QStringLiteral(": event stream over 16 MiB.")));
        return;
    }
    // Handing on an event may end the stream (done, failed): the parser then stops here.
    if (!parser_.feed(chunk)) {
        failWith(APIError::malformedResponse(APIPipeline::loggablePath(path_) +
                                             QStringLiteral(": event line over 1 MiB.")));
    }
}

void APIAssistantStreamProducer::onReadyRead() {
    if (phase_ == Phase::head) {
        decideFromHead();
    }
    if (phase_ == Phase::events) {
        readEvents();
        return;
    }
    if (phase_ == Phase::refusal && !refusalTooLarge_) {
        refusalBody_.append(reply_->readAll());
        if (refusalBody_.size() > APIHTTPExchange::kRefusalBodyCap) {
            // Nothing is read from the reply after this; it ends at the next turn.
            refusalTooLarge_ = true;
            APIHTTPExchange::abortSoon(*reply_);
        }
    }
}

void APIAssistantStreamProducer::handleEvent(const ServerSentEvent& event) {
    // One chunk can hold several events, so the parser may still call this after a final event has
    // stopped the producer.
    if (phase_ == Phase::stopped) {
        return;
    }
    std::optional<APIAssistantEvent> decoded = APIAssistantEventDecoder::decode(event.name, event.data);
    if (!decoded) {
        return;
    }
    // An error event also ends the stream normally: the consumer receives it as a failed event,
    // not as an exception.
    const bool last = decoded->kind() != APIAssistantEvent::Kind::delta;
    stream_.push(std::move(*decoded));
    if (last) {
        stop();
        stream_.finish();
    }
}

// False leaves the reply to be reported as it stands: no status, too many hops, no session left,
// or no next hop from redirectHop().
bool APIAssistantStreamProducer::followRedirect() {
    const std::optional<int> status = APIHTTPExchange::statusOf(*reply_);
    if (!status || redirectsFollowed_ >= APIHTTPExchange::kMaxRedirects || session_.isNull()) {
        return false;
    }
    const QByteArray location = reply_->rawHeader("Location");
    std::optional<APIHTTPExchange::Options> next = APIHTTPExchange::redirectHop(
        hop_, origin_, *status, location.isNull() ? std::nullopt : std::optional(location));
    if (!next) {
        return false;
    }
    ++redirectsFollowed_;
    hop_ = std::move(*next);
    startHop();
    return true;
}

void APIAssistantStreamProducer::onFinished() {
    if (phase_ == Phase::stopped) {
        return;
    }
    if (phase_ == Phase::head) {
        // A reply without a body may finish with no readyRead before it, so the status is judged
        // here.
        decideFromHead();
    }
    APIHTTPResponse response;
    response.statusCode = APIHTTPExchange::statusOf(*reply_);
    response.refusalBodyTooLarge = refusalTooLarge_;
    const Phase phase = std::exchange(phase_, Phase::stopped);

    // An oversized refusal was cut off by this class's own abort, which must not be reported as a
    // network failure; its status still describes the refusal.
    if (!refusalTooLarge_) {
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
    if (phase == Phase::events) {
        // Put back because handleEvent() drops events while stopped, and the last bytes may still
        // hold some.
        phase_ = Phase::events;
        readEvents();
        // A final event or an exceeded limit has already ended the stream.
        if (phase_ == Phase::stopped) {
            return;
        }
        parser_.finish();
        phase_ = Phase::stopped;
        // Has no effect if the stream has already ended.
        stream_.finish();
        return;
    }
    if (!refusalTooLarge_) {
        refusalBody_.append(reply_->readAll());
        // Tried before the status is turned into an error, as a redirect is collected in the
        // refusal phase too.
        if (followRedirect()) {
            return;
        }
    }
    response.body = refusalBody_;
    try {
        APIPipeline::throwIfError(response, path_);
        stream_.finish();
    } catch (const APIError& refusal) {
        stream_.fail(refusal);
    }
}

} // namespace corvel
