#pragma once

#include "api/APIAudioRange.h"
#include "foundation/CancellationToken.h"
#include "foundation/TaskTable.h"
#include "notes/AudioLoadingRequest.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class AsyncClock;
class CorvelAPIClient;

// Serves the players of notes whose audio lives only on the service: each loading request becomes
// ranged GETs of the note's audio, in windows of at most 512 KiB and at most 2 MiB per request, with
// one token refresh when the service rejects the token. Keeps no audio, only per-note transfer
// counters for its log lines. One per process; main thread.
class CorvelAudioResourceLoader : public QObject {
    Q_OBJECT
public:
    using TokenProvider = std::function<QCoro::Task<QString>()>;

    static constexpr qint64 kWindowCap = 524288;
    static constexpr qint64 kRequestCap = 2097152;
    static constexpr qint64 kSniffLength = 64;
    static constexpr qint64 kHeaderLength = 12;
    static constexpr double kAudioByteRate = 48000;

    // `client` and `clock` are not owned and outlive the loader.
    CorvelAudioResourceLoader(const CorvelAPIClient& client, const AsyncClock& clock,
                              TokenProvider tokenProvider, TokenProvider refreshedTokenProvider,
                              QObject* parent = nullptr);
    ~CorvelAudioResourceLoader() override;

    static std::optional<QString> assetURL(const QString& noteID);
    static std::optional<QString> noteID(const QString& url);

    // True when the loader takes the request up; it then answers it later.
    bool shouldWaitForLoading(std::shared_ptr<AudioLoadingRequest> request);
    // The player gave the request up: it is neither answered further nor finished.
    void didCancel(const AudioLoadingRequest& request);

    static QString containerHint(QByteArrayView bytes);
    // The MIME type the decoder knows a container by; none for containers it recognises itself.
    static std::optional<QString> typeForContainer(const QString& container);
    // An audio or video MIME type the system knows, from a Content-Type; none otherwise.
    static std::optional<QString> typeForMIMEType(const QString& contentType);
    static QByteArray slice(const QByteArray& data, qint64 offset, qint64 length);
    static bool isCancellation(const std::exception_ptr& error);
    static QString diagnose(const std::exception_ptr& error);

private:
    struct TransferDiagnostic {
        QDateTime startedAt;
        qint64 responseCount = 0;
        qint64 bytesFetched = 0;
    };

    QCoro::Task<void> fulfill(std::shared_ptr<AudioLoadingRequest> request, QString noteID,
                              CancellationToken cancellation);
    QCoro::Task<APIAudioRange> fetchRange(QString noteID, qint64 offset, qint64 length,
                                          CancellationToken cancellation);
    QCoro::Task<void> stream(std::shared_ptr<AudioLoadingRequest> request, QString noteID, qint64 from,
                             qint64 length, APIAudioRange firstWindow, CancellationToken cancellation);
    void recordTransfer(const APIAudioRange& range, const QString& noteID, qint64 requestedOffset,
                        qint64 requestedLength);

    const CorvelAPIClient* client_;
    const AsyncClock* clock_;
    TokenProvider tokenProvider_;
    TokenProvider refreshedTokenProvider_;
    TaskTable<const AudioLoadingRequest*> tasks_;
    QHash<QString, TransferDiagnostic> transferDiagnostics_;
};

} // namespace corvel
