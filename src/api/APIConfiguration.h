#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace corvel {

// Where the Corvel service lives: the root of its REST API and the root of its web site,
// resolved once from the environment and the app-info table when a consumer is built.
//
// Every consumer resolves its own value from the same inputs, so all of them agree.
class APIConfiguration {
public:
    using Environment = QMap<QString, QString>;

    APIConfiguration(QUrl baseURL, QUrl siteURL);

    // The environment wins over the app-info table for both URLs; "CorvelWebBaseURL" counts only
    // beside "CorvelAPIBaseURL"; a base from the environment falls back to its own origin for
    // the site. Values that are blank or do not parse are ignored as if absent.
    static APIConfiguration resolved(const Environment& environment,
                                     const std::optional<QVariantMap>& infoDictionary);
    // The same over the process environment and the given app-info table.
    static APIConfiguration resolvedFromProcess(const std::optional<QVariantMap>& infoDictionary);
    static Environment processEnvironment();

    static QUrl builtInBaseURL();
    static QUrl builtInSiteURL();

    const QUrl& baseURL() const { return baseURL_; }
    const QUrl& siteURL() const { return siteURL_; }

    // A relative API path, optionally with "?" and an already percent-encoded query.
    QUrl url(const QString& path) const;
    // The realtime transcription socket: "wss" for an "https" base, "ws" for anything else.
    QUrl realtimeURL() const;
    // The legal pages; the override variables are read afresh on every call.
    QUrl termsURL() const;
    QUrl privacyURL() const;
    QUrl sitePageURL(const QString& path, const QString& overrideKey, const Environment& environment) const;

    // Scheme, user info, host and port of a URL, nothing after them.
    static QUrl origin(const QUrl& url);
    // The URL of a configuration value, when the value is present, not blank and parses.
    static std::optional<QUrl> usableURL(const std::optional<QString>& value);

    friend bool operator==(const APIConfiguration&, const APIConfiguration&) = default;

private:
    QUrl baseURL_;
    QUrl siteURL_;
};

} // namespace corvel
