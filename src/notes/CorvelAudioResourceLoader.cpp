/*
 * Serves a player's requests for a streamed note's audio by fetching byte ranges from the service.
 * Each accepted request runs as its own task, keyed by the request's address: it fetches a first
 * window, derives the content information from it if asked, then hands over the bytes window by
 * window and finishes or fails the request. Every range goes through one fetch step that gets a
 * token, retries once when unauthorized, checks the answer and logs the transfer. The loader may
 * be destroyed while a task waits, so coroutines check a guarded pointer after an await before
 * using its members.
 */
#include "notes/CorvelAudioResourceLoader.h"

#include "api/APIError.h"
#include "api/APINetworkError.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "notes/MeetingNoteAudioPlayer.h"

#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace corvel {

namespace {

const QString kScheme = QStringLiteral("corvel-audio");

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString orNone(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("none"));
}

QString oneDecimal(double value) {
    return QString::asprintf("%.1f", value);
}

// A 206 must hold the bytes asked for: its Content-Range starts at the asked offset and names the
// whole size. Anything else would splice the wrong bytes into the audio.
void checkPartialRange(const APIAudioRange& range, qint64 offset) {
    // An answer that is not partial is taken to hold the resource from byte 0, so there is no
    // range to compare; stream() cuts the wanted bytes out of it.
    if (!range.isPartial) {
        return;
    }
    // For offset 1000, "bytes 1000-1999/50000" passes, while "bytes 0-999/50000" throws. An
    // unknown size written as "*" doesn't match either. The end position must be a number but is
    // not compared with anything.
    static const QRegularExpression pattern(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(range.contentRange.value_or(QString()).trimmed());
    const std::optional<qint64> first =
        match.hasMatch() ? APIAudioRange::strictInteger(match.capturedView(1)) : std::nullopt;
    const std::optional<qint64> total =
        match.hasMatch() ? APIAudioRange::strictInteger(match.capturedView(3)) : std::nullopt;
    if (!first || !total || *first != offset) {
        throw APIError::malformedResponse(
            QStringLiteral("Partial audio answer for offset ") + QString::number(offset) +
            QStringLiteral(" carried Content-Range ") + orNone(range.contentRange) + QLatin1Char('.'));
    }
}

NotePlaybackError playbackError(const std::exception_ptr& error, const QString& diagnosis) {
    qint64 code = 0;
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        // An error without a code is numbered below zero from its kind: a kind of value 2 gives
        // -3. The extra -1 keeps a kind of value 0 apart from the 0 used for other exceptions.
        code = apiError.code() ? static_cast<qint64>(*apiError.code())
                               : -static_cast<qint64>(apiError.kind()) - 1;
    } catch (const APINetworkError& networkError) {
        code = networkError.networkError();
    } catch (...) {
        code = 0;
    }
    return NotePlaybackError{QStringLiteral("api"), code, diagnosis};
}

} // namespace

// The client and the clock are kept as plain pointers and not owned. The client must outlive
// running requests as well as the loader, because a fetch in progress goes on using it after the
// loader is gone.
CorvelAudioResourceLoader::CorvelAudioResourceLoader(const CorvelAPIClient& client, const AsyncClock& clock,
                                                     TokenProvider tokenProvider,
                                                     TokenProvider refreshedTokenProvider, QObject* parent)
    : QObject(parent)
    , client_(&client)
    , clock_(&clock)
    , tokenProvider_(std::move(tokenProvider))
    , refreshedTokenProvider_(std::move(refreshedTokenProvider)) {}

CorvelAudioResourceLoader::~CorvelAudioResourceLoader() = default;

std::optional<QString> CorvelAudioResourceLoader::assetURL(const QString& noteID) {
    return MeetingNoteAudioPlayer::assetURL(noteID);
}

std::optional<QString> CorvelAudioResourceLoader::noteID(const QString& url) {
    // By hand: a parsed URL would lower-case its host, which is the note id.
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0 || QStringView(url).left(colon) != kScheme ||
        !url.mid(colon + 1).startsWith(QStringLiteral("//"))) {
        return std::nullopt;
    }
    const QString rest = url.mid(colon + 3);
    qsizetype end = rest.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0) {
            end = std::min(end, at);
        }
    }
    const QString host = rest.left(end);
    if (host.isEmpty()) {
        return std::nullopt;
    }
    // Decoded after the cut, so an encoded slash (%2F) stays part of the id and does not end it.
    const QByteArray decoded = QByteArray::fromPercentEncoding(host.toUtf8());
    // Stateless makes an incomplete sequence at the end an error, where a stateful decoder would
    // hold it back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(decoded);
    if (utf8.hasError() || text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// False means the URL holds no note id: no task is started and the request is left untouched. True
// means the answer comes later through the request itself.
bool CorvelAudioResourceLoader::shouldWaitForLoading(std::shared_ptr<AudioLoadingRequest> request) {
    const std::optional<QString> id = noteID(request->url());
    if (!id) {
        return false;
    }
    // The address serves as the task's key, and didCancel() must be given the same object. The
    // task shares ownership of the request, so the address can't be reused by another while it
    // runs.
    const AudioLoadingRequest* key = request.get();
    QPointer<CorvelAudioResourceLoader> self(this);
    tasks_.start(key, [self, request, id = *id](CancellationToken cancellation) -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        co_await self->fulfill(request, id, cancellation);
    });
    return true;
}

// Cancels through the token; fulfill() then ends without finishing or failing the request.
void CorvelAudioResourceLoader::didCancel(const AudioLoadingRequest& request) {
    tasks_.cancel(&request);
}

// Ends in one of three ways: finishLoading(), fail(), or silently when the request was cancelled
// or the loader is gone. The request is held by shared pointer and the id by value, so both last
// across the awaits.
QCoro::Task<void> CorvelAudioResourceLoader::fulfill(std::shared_ptr<AudioLoadingRequest> request,
                                                     QString noteID, CancellationToken cancellation) {
    QPointer<CorvelAudioResourceLoader> self(this);
    const bool hasData = request->hasDataRequest();
    const qint64 offset = hasData ? request->requestedOffset() : 0;
    // A request for information alone still has to fetch something: its length of 1 is raised to
    // kSniffLength below, which makes one fetch serve both the headers and the container check.
    const qint64 length = hasData ? request->requestedLength() : 1;
    // Used for the log line only; how much is served follows from the length.
    const bool toEnd = hasData && request->requestsAllDataToEndOfResource();
    const bool wantsInformation = request->hasContentInformationRequest();
    qint64 firstLength = length;
    if (wantsInformation && firstLength < kSniffLength) {
        firstLength = kSniffLength;
    }
    // The first window is capped like the later ones; stream() fetches what is left of a longer
    // request.
    firstLength = std::min(firstLength, kWindowCap);
    AppLogger::network().notice(QStringLiteral("audio.request offset=") + QString::number(offset) +
                                QStringLiteral(" length=") + QString::number(length) +
                                QStringLiteral(" all_to_end=") + flag(toEnd));

    std::exception_ptr failure;
    try {
        const APIAudioRange first = co_await fetchRange(noteID, offset, firstLength, cancellation);
        // Both may have changed during the await. The request is left alone here, since after a
        // cancel the player expects no more answers.
        if (!self || cancellation.isCancelled()) {
            co_return;
        }
        if (wantsInformation) {
            QByteArray sniffed = first.data;
            // The container's signature is at the start of the resource, so a first window from
            // another offset, or one that is too short, can't show it. A request at offset 5000
            // therefore causes a second fetch from 0.
            if (offset != 0 || first.data.size() < kSniffLength) {
                try {
                    const APIAudioRange probe =
                        co_await self->fetchRange(noteID, 0, kSniffLength, cancellation);
                    sniffed = probe.data;
                } catch (const CancellationError&) {
                    // Cancellation must get past the catch-all below, which drops every other
                    // probe error so that failed sniffing doesn't fail the request.
                    throw;
                } catch (...) {
                    // The first window still tells what it can.
                }
                if (!self) {
                    co_return;
                }
            }
            const QString container = containerHint(sniffed);
            // The bytes are trusted before the server's content type, which is the fallback for
            // containers without a mapping, such as "ogg".
            std::optional<QString> type = typeForContainer(container);
            if (!type && first.contentType) {
                type = typeForMIMEType(*first.contentType);
            }
            AppLogger::network().notice(QStringLiteral("audio.content_information note_id=") + noteID +
                                        QStringLiteral(" content_type=") + orNone(first.contentType) +
                                        QStringLiteral(" container=") + container +
                                        QStringLiteral(" resolved_type=") + orNone(type) +
                                        QStringLiteral(" length=") + QString::number(first.totalLength) +
                                        QStringLiteral(" ranges_supported=") + flag(first.isPartial));
            // Set before stream() responds with any bytes. The size and range support come from
            // the first window's answer, not from the probe.
            request->setContentInformation(AudioContentInformation{type, first.totalLength, first.isPartial});
        }
        // The window already fetched is handed on, so its bytes are not asked for twice.
        if (hasData) {
            co_await self->stream(request, noteID, offset, length, first, cancellation);
        }
        if (!self || cancellation.isCancelled()) {
            co_return;
        }
        // Reached even if fewer bytes than asked were served, whether because of kRequestCap or
        // because the data ran out.
        request->finishLoading();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled request is not reported as failed; it gets neither a log line nor an error.
    if (isCancellation(failure)) {
        co_return;
    }
    const QString diagnosis = diagnose(failure);
    AppLogger::network().notice(QStringLiteral("audio.range_failed note_id=") + noteID +
                                QStringLiteral(" offset=") + QString::number(offset) + QLatin1Char(' ') +
                                diagnosis);
    request->fail(playbackError(failure, diagnosis));
}

// Responds with the first window, then fetches further windows one after the other until the
// capped length is served or an answer brings no bytes. Awaiting each fetch before the next keeps
// the bytes in order.
QCoro::Task<void> CorvelAudioResourceLoader::stream(std::shared_ptr<AudioLoadingRequest> request,
                                                    QString noteID, qint64 from, qint64 length,
                                                    APIAudioRange firstWindow,
                                                    CancellationToken cancellation) {
    QPointer<CorvelAudioResourceLoader> self(this);
    // The first window can be longer than the request, as it may have been raised for sniffing, so
    // a partial answer is cut to `length`. A whole-resource answer starts at byte 0 and is cut
    // from `from` instead.
    const QByteArray firstChunk =
        firstWindow.isPartial ? firstWindow.data.left(length) : slice(firstWindow.data, from, length);
    request->respond(firstChunk);
    qint64 served = firstChunk.size();
    qint64 windows = 1;
    qint64 next = from + served;
    // With 10 bytes asked, a cap above that and 4 in the first chunk, next is from + 4 and 6
    // remain. If the first chunk already covers the capped length, the result is zero or less and
    // the loop doesn't run.
    qint64 remaining = std::min(length, kRequestCap) - served;
    // Touches only this coroutine's own variables and constants, so it can still run after the
    // loader is destroyed.
    const auto logServed = [&] {
        AppLogger::network().notice(
            QStringLiteral("audio.request_served note_id=") + noteID + QStringLiteral(" offset=") +
            QString::number(from) + QStringLiteral(" asked=") + QString::number(length) +
            QStringLiteral(" served=") + QString::number(served) + QStringLiteral(" capped=") +
            flag(length > kRequestCap) + QStringLiteral(" windows=") + QString::number(windows) +
            QStringLiteral(" seconds_of_audio=") + oneDecimal(double(served) / kAudioByteRate));
    };
    // Held until the served total has been logged, then thrown again for fulfill(). Bytes already
    // handed over stay with the player.
    std::exception_ptr failure;
    try {
        while (remaining > 0) {
            cancellation.throwIfCancelled();
            const qint64 window = std::min(remaining, kWindowCap);
            const APIAudioRange range = co_await self->fetchRange(noteID, next, window, cancellation);
            if (!self) {
                // Thrown rather than returned, so that fulfill() sees a cancellation and ends
                // without using the loader or the request.
                throw CancellationError();
            }
            const QByteArray chunk = range.isPartial ? range.data : slice(range.data, next, window);
            if (chunk.isEmpty()) {
                break; // the request ends with fewer bytes than asked
            }
            request->respond(chunk);
            ++windows;
            // The counters move by the bytes received, not by the window asked for. After a short
            // answer, the next fetch starts right where the data stopped, without a gap.
            served += chunk.size();
            next += chunk.size();
            remaining -= chunk.size();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    logServed();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Fetches one range, with a second try under a refreshed token when the first is refused as
// unauthorized. Returns an answer that passed the range check, or throws; a loader destroyed
// meanwhile counts as cancelled.
QCoro::Task<APIAudioRange> CorvelAudioResourceLoader::fetchRange(QString noteID, qint64 offset, qint64 length,
                                                                 CancellationToken cancellation) {
    QPointer<CorvelAudioResourceLoader> self(this);
    // Taken as local copies before the first await: the loader may be destroyed while this waits,
    // and its members with it.
    const CorvelAPIClient* client = client_;
    const TokenProvider tokenProvider = tokenProvider_;
    const TokenProvider refreshedTokenProvider = refreshedTokenProvider_;
    std::optional<APIAudioRange> range;
    bool unauthorized = false;
    try {
        const QString token = co_await tokenProvider();
        cancellation.throwIfCancelled();
        range = co_await client->audioRange(noteID, offset, length, token, cancellation);
    } catch (const APIError& error) {
        if (error.code() != APIErrorCode::unauthorized) {
            throw;
        }
        // Only noted here, because C++ doesn't allow co_await inside a handler. The second try
        // happens after the block.
        unauthorized = true;
    }
    if (unauthorized) {
        AppLogger::network().notice(QStringLiteral("audio.range_unauthorized note_id=") + noteID +
                                    QStringLiteral("; refreshing once"));
        // Outside the try block, so a second unauthorized answer goes straight to the caller and
        // can't cause a loop.
        const QString token = co_await refreshedTokenProvider();
        cancellation.throwIfCancelled();
        range = co_await client->audioRange(noteID, offset, length, token, cancellation);
    }
    // Must come before recordTransfer(), which uses the loader's members. The range is set by now,
    // since each path above either assigned it or threw.
    if (!self) {
        throw CancellationError();
    }
    // Checked before recording, so an answer with the wrong range doesn't count towards the
    // totals.
    checkPartialRange(*range, offset);
    self->recordTransfer(*range, noteID, offset, length);
    APIAudioRange result = std::move(*range);
    co_return result;
}

// Keeps running totals per note, across all its requests, and logs them with each accepted answer.
void CorvelAudioResourceLoader::recordTransfer(const APIAudioRange& range, const QString& noteID,
                                               qint64 requestedOffset, qint64 requestedLength) {
    const QDateTime now = clock_->now();
    TransferDiagnostic& diagnostic = transferDiagnostics_[noteID];
    // operator[] creates the entry on a note's first answer, with a start time not yet valid. That
    // answer sets it and logs an elapsed time of 0.0; one arriving 2500 ms later logs 2.5.
    if (!diagnostic.startedAt.isValid()) {
        diagnostic.startedAt = now;
    }
    diagnostic.responseCount += 1;
    diagnostic.bytesFetched += range.data.size();
    const double elapsed = double(diagnostic.startedAt.msecsTo(now)) / 1000.0;
    AppLogger::network().notice(
        QStringLiteral("audio.http_response note_id=") + noteID + QStringLiteral(" request=") +
        QString::number(diagnostic.responseCount) + QStringLiteral(" offset=") +
        QString::number(requestedOffset) + QStringLiteral(" requested=") + QString::number(requestedLength) +
        QStringLiteral(" status=") + QString::number(range.statusCode.value_or(0)) +
        QStringLiteral(" content_type=") + orNone(range.contentType) + QStringLiteral(" content_length=") +
        orNone(range.contentLength) + QStringLiteral(" accept_ranges=") + orNone(range.acceptRanges) +
        QStringLiteral(" content_range=") + orNone(range.contentRange) + QStringLiteral(" response_bytes=") +
        QString::number(range.data.size()) + QStringLiteral(" cumulative_bytes=") +
        QString::number(diagnostic.bytesFetched) + QStringLiteral(" elapsed=") + oneDecimal(elapsed) +
        QStringLiteral("s"));
}

// Recognises a container by its signature within the first kHeaderLength bytes. The result is used
// both as log text and as the key for typeForContainer().
QString CorvelAudioResourceLoader::containerHint(QByteArrayView bytes) {
    if (bytes.size() < kHeaderLength) {
        return QStringLiteral("too-short");
    }
    const QByteArrayView head = bytes.first(kHeaderLength);
    // A signature that would reach past the header simply doesn't match, which keeps sliced()
    // within its bounds.
    const auto at = [&head](qsizetype offset, QByteArrayView signature) {
        return offset + signature.size() <= head.size() && head.sliced(offset, signature.size()) == signature;
    };
    if (at(0, "OggS")) {
        return QStringLiteral("ogg");
    }
    // MP4 data starts with a four-byte box size, so the type name comes after it.
    if (at(4, "ftyp")) {
        return QStringLiteral("mp4");
    }
    // RIFF is shared by several formats; the name at offset 8, after the four-byte size, is what
    // marks it as WAVE.
    if (at(0, "RIFF") && at(8, "WAVE")) {
        return QStringLiteral("wav");
    }
    if (at(0, "fLaC")) {
        return QStringLiteral("flac");
    }
    // Matches MP3 data that starts with an ID3 tag. Data starting directly with an audio frame
    // ends up as unknown.
    if (at(0, "ID3")) {
        return QStringLiteral("mp3");
    }
    QString hex;
    for (qsizetype i = 0; i < 4; ++i) {
        // The cast matters where char is signed: without it a byte such as 0xff would be
        // sign-extended and print eight digits. The bytes ff fb 90 00 give "unknown(fffb9000)".
        hex += QString::asprintf("%02x", static_cast<unsigned char>(head[i]));
    }
    return QStringLiteral("unknown(") + hex + QLatin1Char(')');
}

std::optional<QString> CorvelAudioResourceLoader::typeForContainer(const QString& container) {
    if (container == QLatin1String("wav")) {
        return QStringLiteral("audio/x-wav");
    }
    if (container == QLatin1String("mp4")) {
        return QStringLiteral("audio/mp4");
    }
    if (container == QLatin1String("mp3")) {
        return QStringLiteral("audio/mpeg");
    }
    if (container == QLatin1String("flac")) {
        return QStringLiteral("audio/flac");
    }
    // "ogg", "too-short" and the unknown hints end here, and fulfill() then tries the server's
    // content type.
    return std::nullopt;
}

std::optional<QString> CorvelAudioResourceLoader::typeForMIMEType(const QString& contentType) {
    QString name = contentType;
    // Takes the first piece that is not empty, which drops parameters: "audio/mpeg; charset=x"
    // gives "audio/mpeg". If there is none, the whole text is used.
    for (const QString& piece : contentType.split(QLatin1Char(';'))) {
        if (!piece.isEmpty()) {
            name = piece;
            break;
        }
    }
    while (!name.isEmpty() && (name.front() == QLatin1Char(' ') || name.front() == QLatin1Char('\t'))) {
        name.remove(0, 1);
    }
    while (!name.isEmpty() && (name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('\t'))) {
        name.chop(1);
    }
    // Qt's database also accepts alias names; name() below returns the canonical one, so that is
    // what the player gets.
    const QMimeType type = QMimeDatabase().mimeTypeForName(name);
    if (!type.isValid()) {
        return std::nullopt;
    }
    const QString canonical = type.name();
    // Generic types such as application/octet-stream are known to the database but say nothing of
    // the audio, so they count as no type.
    if (!canonical.startsWith(QLatin1String("audio/")) && !canonical.startsWith(QLatin1String("video/"))) {
        return std::nullopt;
    }
    return canonical;
}

// Cuts a window out of a whole-resource answer. With 100 bytes, offset 90 and length 20 give the
// last 10; offset 100 gives nothing, which ends the loop in stream().
QByteArray CorvelAudioResourceLoader::slice(const QByteArray& data, qint64 offset, qint64 length) {
    if (offset < 0 || offset >= data.size() || length <= 0) {
        return {};
    }
    return data.mid(offset, std::min<qint64>(length, data.size() - offset));
}

// Cancellation arrives in two forms: the exception thrown by the token checks, and the network
// error Qt reports for an aborted reply.
bool CorvelAudioResourceLoader::isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (const APINetworkError& networkError) {
        return networkError.networkError() == QNetworkReply::OperationCanceledError;
    } catch (...) {
        return false;
    }
}

// Turns an error into one "key=value" text, used for both the log line and the player's error.
// Handlers are tried in order, so the general ones have to stay last or they could hide the
// details of the specific ones.
QString CorvelAudioResourceLoader::diagnose(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        switch (apiError.kind()) {
        case APIError::Kind::api: {
            QString text = QStringLiteral("code=") +
                           apiErrorCodeRawValue(apiError.code().value_or(APIErrorCode::unknown));
            if (!apiError.message().isEmpty()) {
                text += QStringLiteral(" server_message=") + apiError.message();
            }
            return text;
        }
        case APIError::Kind::deviceConflict:
            return QStringLiteral("code=conflict reason=device_owned_by_other_account server_message=") +
                   apiError.message();
        case APIError::Kind::transport:
            return QStringLiteral("code=transport detail=") + apiError.message();
        case APIError::Kind::malformedResponse:
            return QStringLiteral("code=malformed_response detail=") + apiError.message();
        case APIError::Kind::upgradeRequired: {
            // Parts are added only when present and joined by single spaces. The update URL itself
            // is left out of the text; only its presence is noted.
            QStringList parts{QStringLiteral("code=upgrade_required")};
            if (const auto requirement = apiError.upgradeRequirement()) {
                if (requirement->minVersion) {
                    parts << QStringLiteral("min_version=") + *requirement->minVersion;
                }
                if (requirement->updateURL) {
                    parts << QStringLiteral("update_url=present");
                }
            }
            if (!apiError.message().isEmpty()) {
                parts << QStringLiteral("server_message=") + apiError.message();
            }
            return parts.join(QLatin1Char(' '));
        }
        case APIError::Kind::notAuthenticated:
            return QStringLiteral("code=not_authenticated");
        }
        // Reached for a kind that none of the cases above covers.
        return QStringLiteral("code=local");
    } catch (const APINetworkError& networkError) {
        return QStringLiteral("code=local detail=") + networkError.description() +
               QStringLiteral(" [network:") + QString::number(networkError.networkError()) + QLatin1Char(']');
    } catch (const std::exception& other) {
        return QStringLiteral("code=local detail=") + QString::fromUtf8(other.what()) +
               QStringLiteral(" [local:0]");
    } catch (...) {
        return QStringLiteral("code=local detail=unknown [local:0]");
    }
}

} // namespace corvel
