/*
 * Resolves the roots of the API and the web site, then builds request, realtime and legal page
 * URLs from them. Settings pass through `usableURL`, so a blank or unparsable one lets the next
 * source apply. Request paths go through `encodedPath` and `appendingPath`, which extend the base
 * path, whereas site pages replace the site's path. The object holds only the two resolved URLs;
 * the legal pages consult the process environment again when asked.
 */
#include "api/APIConfiguration.h"

#include <QProcessEnvironment>

#include <utility>

namespace corvel {

namespace {

const QString kAPIBaseEnvironmentKey = QStringLiteral("CORVEL_API_BASE_URL");
const QString kWebBaseEnvironmentKey = QStringLiteral("CORVEL_WEB_BASE_URL");
const QString kAPIBaseInfoKey = QStringLiteral("CorvelAPIBaseURL");
const QString kWebBaseInfoKey = QStringLiteral("CorvelWebBaseURL");
const QString kTermsEnvironmentKey = QStringLiteral("CORVEL_TERMS_URL");
const QString kPrivacyEnvironmentKey = QStringLiteral("CORVEL_PRIVACY_URL");

// The service's hosts are settings of the build; the scheme and the API's "/v1" are fixed.
#ifndef CORVEL_BUILTIN_API_BASE_URL
#define CORVEL_BUILTIN_API_BASE_URL "https://api.corvel.app/v1"
#endif
#ifndef CORVEL_BUILTIN_SITE_URL
#define CORVEL_BUILTIN_SITE_URL "https://corvel.app"
#endif

// Both letter cases count, so "%2f" and "%2F" are each recognised as an escape.
bool isHexDigit(QChar character) {
    return (character >= QLatin1Char('0') && character <= QLatin1Char('9')) ||
           (character >= QLatin1Char('a') && character <= QLatin1Char('f')) ||
           (character >= QLatin1Char('A') && character <= QLatin1Char('F'));
}

bool isAllowedInPath(char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
        return true;
    }
    // "%" and "?" are left out on purpose: a stray "%" must become "%25", and a "?" inside a path
    // "%3F", or it would start a query.
    static constexpr QByteArrayView kAllowed("-._~!$&'()*+,;=:@/");
    return kAllowed.contains(byte);
}

// Percent-encodes what may not appear in a URL path and keeps escapes already present.
QString encodedPath(const QString& path) {
    QString out;
    out.reserve(path.size());
    for (qsizetype index = 0; index < path.size(); ++index) {
        const QChar character = path.at(index);
        // Only a "%" with two hex digits after it is an escape: "a%20b" stays as it is, while
        // "50%" becomes "50%25". The two digits are copied by the next rounds of the loop.
        if (character == QLatin1Char('%') && index + 2 < path.size() && isHexDigit(path.at(index + 1)) &&
            isHexDigit(path.at(index + 2))) {
            out.append(character);
            continue;
        }
        if (character.unicode() < 0x80 && isAllowedInPath(static_cast<char>(character.unicode()))) {
            out.append(character);
            continue;
        }
        // One code point, surrogate pairs included, as its UTF-8 bytes.
        qsizetype length = 1;
        // Both halves of a pair must be converted together, because half a pair has no UTF-8 form
        // of its own.
        if (character.isHighSurrogate() && index + 1 < path.size() && path.at(index + 1).isLowSurrogate()) {
            length = 2;
        }
        // One character can give several escapes: "é" is two UTF-8 bytes and becomes "%C3%A9".
        out.append(QString::fromLatin1(path.mid(index, length).toUtf8().toPercentEncoding()));
        // The loop itself steps over one unit, so this adds a step only for the second half of a
        // pair.
        index += length - 1;
    }
    return out;
}

// Appends a relative path as path components, joined to the base path with exactly one "/".
QUrl appendingPath(const QUrl& base, const QString& relative) {
    QUrl url = base;
    // The base path is taken in encoded form because it is joined to encoded text and set in
    // strict mode; a decoded path could lose the difference between "%2F" and "/".
    QString basePath = base.path(QUrl::FullyEncoded);
    if (!basePath.endsWith(QLatin1Char('/'))) {
        basePath.append(QLatin1Char('/'));
    }
    url.setPath(basePath + encodedPath(relative), QUrl::StrictMode);
    return url;
}

// A variable that is set but empty comes back as empty text, not as absent; `usableURL` later
// treats both alike.
std::optional<QString> environmentValue(const APIConfiguration::Environment& environment,
                                        const QString& key) {
    const auto it = environment.constFind(key);
    if (it == environment.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

// Only a string value of the app-info table counts; a number or anything else is ignored.
std::optional<QString> infoValue(const QVariantMap& info, const QString& key) {
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it.value().typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return it.value().toString();
}

} // namespace

APIConfiguration::APIConfiguration(QUrl baseURL, QUrl siteURL)
    : baseURL_(std::move(baseURL))
    , siteURL_(std::move(siteURL)) {}

QUrl APIConfiguration::builtInBaseURL() {
    return QUrl(QStringLiteral(CORVEL_BUILTIN_API_BASE_URL));
}

QUrl APIConfiguration::builtInSiteURL() {
    return QUrl(QStringLiteral(CORVEL_BUILTIN_SITE_URL));
}

std::optional<QUrl> APIConfiguration::usableURL(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Strict mode refuses malformed text that the default tolerant mode would try to repair.
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

APIConfiguration APIConfiguration::resolved(const Environment& environment,
                                            const std::optional<QVariantMap>& infoDictionary) {
    // Read first because the site override applies whichever source supplies the API base.
    const std::optional<QUrl> siteOverride = usableURL(environmentValue(environment, kWebBaseEnvironmentKey));

    if (const std::optional<QUrl> base = usableURL(environmentValue(environment, kAPIBaseEnvironmentKey))) {
        return APIConfiguration(*base, siteOverride.value_or(origin(*base)));
    }
    if (infoDictionary) {
        if (const std::optional<QUrl> base = usableURL(infoValue(*infoDictionary, kAPIBaseInfoKey))) {
            if (siteOverride) {
                return APIConfiguration(*base, *siteOverride);
            }
            const std::optional<QUrl> infoSite = usableURL(infoValue(*infoDictionary, kWebBaseInfoKey));
            return APIConfiguration(*base, infoSite.value_or(origin(*base)));
        }
    }
    // Reached when neither source gives a usable API base. A site override still counts here, so
    // the built-in API can be paired with another site.
    return APIConfiguration(builtInBaseURL(), siteOverride.value_or(builtInSiteURL()));
}

APIConfiguration::Environment APIConfiguration::processEnvironment() {
    Environment environment;
    const QProcessEnvironment process = QProcessEnvironment::systemEnvironment();
    for (const QString& key : process.keys()) {
        environment.insert(key, process.value(key));
    }
    return environment;
}

APIConfiguration APIConfiguration::resolvedFromProcess(const std::optional<QVariantMap>& infoDictionary) {
    return resolved(processEnvironment(), infoDictionary);
}

QUrl APIConfiguration::origin(const QUrl& url) {
    QUrl result;
    result.setScheme(url.scheme());
    result.setUserInfo(url.userInfo(QUrl::FullyEncoded), QUrl::StrictMode);
    result.setHost(url.host(QUrl::FullyEncoded), QUrl::StrictMode);
    result.setPort(url.port());
    // If the copied parts make no usable URL, the input comes back whole, so the caller still has
    // something to work with.
    if (!result.isValid() || result.isEmpty()) {
        return url;
    }
    return result;
}

QUrl APIConfiguration::url(const QString& path) const {
    QString relative = path;
    if (relative.startsWith(QLatin1Char('/'))) {
        relative.remove(0, 1);
    }
    // The split must come before path encoding, which would turn the "?" into "%3F".
    const qsizetype queryStart = relative.indexOf(QLatin1Char('?'));
    const QString pathPart = queryStart < 0 ? relative : relative.left(queryStart);
    QUrl withPath = appendingPath(baseURL_, pathPart);
    // A null query removes any query that came with the base URL.
    withPath.setQuery(QString());
    if (queryStart < 0) {
        return withPath;
    }
    QUrl withQuery = withPath;
    withQuery.setQuery(relative.mid(queryStart + 1), QUrl::StrictMode);
    // A query that strict parsing refuses is dropped as a whole and the request URL keeps just its
    // path.
    return withQuery.isValid() ? withQuery : withPath;
}

QUrl APIConfiguration::realtimeURL() const {
    QUrl url = appendingPath(baseURL_, QStringLiteral("transcribe/realtime"));
    url.setScheme(baseURL_.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url;
}

QUrl APIConfiguration::sitePageURL(const QString& path, const QString& overrideKey,
                                   const Environment& environment) const {
    if (const std::optional<QUrl> override = usableURL(environmentValue(environment, overrideKey))) {
        return *override;
    }
    QUrl page = siteURL_;
    page.setPath(path, QUrl::StrictMode);
    page.setQuery(QString());
    if (page.isValid()) {
        return page;
    }
    // The texts are simply joined, so `path` has to begin with "/", as it does in both legal page
    // calls.
    return QUrl(builtInSiteURL().toString() + path);
}

QUrl APIConfiguration::termsURL() const {
    return sitePageURL(QStringLiteral("/legal/terms"), kTermsEnvironmentKey, processEnvironment());
}

QUrl APIConfiguration::privacyURL() const {
    return sitePageURL(QStringLiteral("/legal/privacy"), kPrivacyEnvironmentKey, processEnvironment());
}

} // namespace corvel
