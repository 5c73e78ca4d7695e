#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// A provisional summary of a recording still being processed; every member may be missing.
struct APIPreSummary {
    std::optional<QString> summary;
    std::optional<bool> provisional;
    std::optional<QString> reason;

    static constexpr const char* kTypeName = "APIPreSummary";
    static APIPreSummary fromJson(const QJsonValue& json, const QString& path = {});
    friend bool operator==(const APIPreSummary&, const APIPreSummary&) = default;
};

} // namespace corvel
