#pragma once

#include "api/APIAssistantRun.h"
#include "api/APIAudioFormat.h"
#include "api/APINoteChatTurn.h"
#include "api/APISummary.h"
#include "api/APISummaryStatus.h"
#include "api/APITranscript.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// A finished meeting note as the service returns it. The notes library also stores this JSON
// form as the body of a cached note, so `toJson` is a storage format: absent members are left
// out, absent lists stay absent.
struct APINote {
    QString id;
    std::optional<QString> clientID;
    QString title;
    QDateTime startedAt;
    double durationSeconds = 0;
    QDateTime updatedAt;
    std::optional<APITranscript> transcript;
    std::optional<APISummary> summary;
    std::optional<QList<APIAssistantRun>> assistantRuns;
    std::optional<QList<APINoteChatTurn>> chat;
    std::optional<QUrl> audioURL;
    std::optional<APIAudioFormat> audioFormat;
    std::optional<QString> groupID;
    std::optional<APISummaryStatus> summaryStatus;

    static constexpr const char* kTypeName = "APINote";
    static APINote fromJson(const QJsonValue& json, const QString& path = {});
    // The same read from a body's bytes: the transcript straight from them, the other members
    // through a document of their own. None where it is unsure; `fromJson` then decides.
    static std::optional<APINote> fromJsonBytes(QByteArrayView body);
    QJsonObject toJson() const;
    friend bool operator==(const APINote&, const APINote&) = default;
};

} // namespace corvel
