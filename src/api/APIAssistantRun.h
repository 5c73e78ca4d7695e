#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace corvel {

// One answer of the meeting assistant as the note keeps it and the stream ends with.
struct APIAssistantRun {
    enum class Kind { question, reusablePrompt };

    QString id;
    Kind kind = Kind::question;
    QString question;
    QString answer;
    QDateTime createdAt;

    static QString kindRawValue(Kind kind);
    static APIAssistantRun fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APIAssistantRun&, const APIAssistantRun&) = default;
};

} // namespace corvel
