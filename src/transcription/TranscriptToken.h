#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// One recognised piece of text. An absent time or confidence is distinct from 0.
struct TranscriptToken {
    QString text;
    std::optional<double> startTime;
    std::optional<double> endTime;
    std::optional<QString> speaker;
    std::optional<double> confidence;

    // Stored form: only "text" is required; absent fields are left out, null reads as absent.
    QJsonObject toJson() const;
    static TranscriptToken fromJson(const QJsonValue& json, const QString& path = {});

    friend bool operator==(const TranscriptToken&, const TranscriptToken&) = default;
};

size_t qHash(const TranscriptToken& token, size_t seed = 0) noexcept;

} // namespace corvel
