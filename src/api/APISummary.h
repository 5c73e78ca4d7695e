/*
 * Declares the summary value that is read from the service's JSON and can be written back, with
 * the title as the one member that may be missing.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// A note's summary in Markdown.
struct APISummary {
    QString markdown;
    QDateTime generatedAt;
    std::optional<QString> title;

    static constexpr const char* kTypeName = "APISummary";
    static APISummary fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APISummary&, const APISummary&) = default;
};

} // namespace corvel
