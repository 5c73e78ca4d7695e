#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// One server frame of the realtime transcription socket.
struct RealtimeFrame {
    struct Token {
        QString text;
        std::optional<double> startTime;
        std::optional<double> endTime;
        std::optional<QString> speaker;
        bool isFinal = false;
        friend bool operator==(const Token&, const Token&) = default;
    };
    struct Turn {
        std::optional<QString> speaker;
        QString text;
        std::optional<double> startTime;
        std::optional<double> endTime;
        friend bool operator==(const Turn&, const Turn&) = default;
    };
    struct FrameError {
        std::optional<QString> code;
        std::optional<QString> message;
        std::optional<QString> quotaWindow;
        std::optional<double> retryAfter;
        friend bool operator==(const FrameError&, const FrameError&) = default;
    };

    QString type;
    std::optional<QList<Turn>> speakerTurns;
    std::optional<QList<Token>> tokens;
    std::optional<FrameError> error;
    std::optional<bool> recoverable;
    std::optional<qint64> acceptedBytes;
    std::optional<bool> audioStored;
    std::optional<qint64> storedBytes;
    std::optional<qint64> liveFromBytes;
    std::optional<qint64> throughBytes;
    std::optional<double> maxCatchUpSeconds;

    // Nothing when the bytes are not a frame: bad JSON, no string "type", or a malformed
    // "speaker_turns", "tokens", "error" or "recoverable". Counters of the wrong type read as absent.
    static std::optional<RealtimeFrame> decode(const QByteArray& bytes);
};

} // namespace corvel
