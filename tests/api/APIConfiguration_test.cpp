/*
 * Checks how an API configuration chooses its base and site addresses and which URLs it builds
 * from them. The table test feeds `resolved` an environment map and an optional info dictionary,
 * then compares both chosen addresses. The later tests construct a configuration straight from two
 * URLs or call static helpers, so a failure there points at URL building rather than at source
 * selection. Expected values are mostly literal addresses; the built-in ones are read from the
 * class instead.
 */
#include "api/APIConfiguration.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

QUrl url(const char* text) {
    return QUrl(QString::fromUtf8(text));
}

struct ResolutionCase {
    const char* name;
    APIConfiguration::Environment environment;
    std::optional<QVariantMap> info;
    QUrl base;
    QUrl site;
};

} // namespace

TEST(APIConfigurationTest, ResolvesEnvironmentOverInfoDictionaryWithOriginFallback) {
    // Reading the built-in addresses from the class lets the table say "falls back to the default"
    // without repeating a host that would then need changing in two places.
    const QUrl builtInBase = APIConfiguration::builtInBaseURL();
    const QUrl builtInSite = APIConfiguration::builtInSiteURL();
    const QVariantMap info{{QStringLiteral("CorvelAPIBaseURL"), QStringLiteral("https://info.example/v1")},
                           {QStringLiteral("CorvelWebBaseURL"), QStringLiteral("https://web.info.example")}};
    const QVariantMap infoSiteOnly{
        {QStringLiteral("CorvelWebBaseURL"), QStringLiteral("https://web.info.example")}};
    // A number under the right key must count as no base at all. It is not converted to text, and
    // it does not raise an error.
    const QVariantMap infoNumberBase{{QStringLiteral("CorvelAPIBaseURL"), 42}};
    const QVariantMap infoBaseOnly{
        {QStringLiteral("CorvelAPIBaseURL"), QStringLiteral("http://info.example:8443/api?x=1#f")}};

    const ResolutionCase cases[] = {
        {"nothing at all", {}, std::nullopt, builtInBase, builtInSite},
        {"trimmed environment base, its origin as site",
         {{QStringLiteral("CORVEL_API_BASE_URL"), QStringLiteral("  https://env.example:8443/v2 \n")}},
         info,
         url("https://env.example:8443/v2"),
         url("https://env.example:8443")},
        {"environment base keeps the environment site",
         {{QStringLiteral("CORVEL_API_BASE_URL"), QStringLiteral("https://env.example/v2")},
          {QStringLiteral("CORVEL_WEB_BASE_URL"), QStringLiteral("https://site.example")}},
         info,
         url("https://env.example/v2"),
         url("https://site.example")},
        {"blank environment base falls to the info dictionary",
         {{QStringLiteral("CORVEL_API_BASE_URL"), QStringLiteral(" \t\n")}},
         info,
         url("https://info.example/v1"),
         url("https://web.info.example")},
        {"unparsable environment base falls to the built-in base",
         {{QStringLiteral("CORVEL_API_BASE_URL"), QStringLiteral("http://bad host/v1")}},
         std::nullopt,
         builtInBase,
         builtInSite},
        {"info site without an info base is ignored", {}, infoSiteOnly, builtInBase, builtInSite},
        {"environment site alone changes only the site",
         {{QStringLiteral("CORVEL_WEB_BASE_URL"), QStringLiteral("https://site.example")}},
         infoSiteOnly,
         builtInBase,
         url("https://site.example")},
        {"info base that is a number is ignored", {}, infoNumberBase, builtInBase, builtInSite},
        {"info base without an info site falls back to its origin",
         {},
         infoBaseOnly,
         url("http://info.example:8443/api?x=1#f"),
         url("http://info.example:8443")},
        {"environment site wins over the info site",
         {{QStringLiteral("CORVEL_WEB_BASE_URL"), QStringLiteral("https://site.example")}},
         info,
         url("https://info.example/v1"),
         url("https://site.example")},
    };
    for (const ResolutionCase& testCase : cases) {
        const APIConfiguration configuration =
            APIConfiguration::resolved(testCase.environment, testCase.info);
        EXPECT_EQ(configuration.baseURL(), testCase.base) << testCase.name;
        EXPECT_EQ(configuration.siteURL(), testCase.site) << testCase.name;
    }
}

TEST(APIConfigurationTest, BuiltInBaseIsHttpsWithV1) {
    // Scheme and path are pinned but the host is left free. The `/v1` matters because request
    // paths are appended to the base path.
    EXPECT_EQ(APIConfiguration::builtInBaseURL().scheme(), QStringLiteral("https"));
    EXPECT_EQ(APIConfiguration::builtInBaseURL().path(), QStringLiteral("/v1"));
    EXPECT_EQ(APIConfiguration::builtInSiteURL().scheme(), QStringLiteral("https"));
}

TEST(APIConfigurationTest, RequestURLsJoinPathsAndKeepQueriesVerbatim) {
    // The base carries a query of its own on purpose: `base=query` appears in none of the expected
    // URLs, so a request's query comes from its own path argument.
    const APIConfiguration configuration(url("https://api.example/v1?base=query"), url("https://example"));
    // One leading slash is absorbed, so `me` and `/me` agree while `//me` keeps its second slash.
    // The first `?` starts the query and later ones belong to it. An existing `%2F` stays encoded,
    // which keeps `a%2Fb` a single segment, but the `%` of `%zz` begins no valid escape and
    // becomes `%25`.
    struct Case {
        const char* path;
        const char* expected;
    } const cases[] = {
        {"me", "https://api.example/v1/me"},
        {"/me", "https://api.example/v1/me"},
        {"//me", "https://api.example/v1//me"},
        {"notes/abc/summary", "https://api.example/v1/notes/abc/summary"},
        {"sync?since=&entities=note,skill", "https://api.example/v1/sync?since=&entities=note,skill"},
        {"a?b?c", "https://api.example/v1/a?b?c"},
        {"devices/a%2Fb", "https://api.example/v1/devices/a%2Fb"},
        {"notes/with space", "https://api.example/v1/notes/with%20space"},
        {"notes/caf\xc3\xa9", "https://api.example/v1/notes/caf%C3%A9"},
        {"notes/\xf0\x9f\x98\x80%zz", "https://api.example/v1/notes/%F0%9F%98%80%25zz"},
    };
    for (const Case& testCase : cases) {
        // The fully encoded form is compared because the default `toString` would show `%20` as a
        // space and hide an encoding mistake.
        EXPECT_EQ(configuration.url(QString::fromUtf8(testCase.path)).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(testCase.expected))
            << testCase.path;
    }
    // A trailing `?` gives a query that is present but empty. `query()` returns empty text for an
    // absent query too, so `hasQuery()` is what tells the two apart.
    const QUrl emptyQuery = configuration.url(QStringLiteral("notes?"));
    EXPECT_TRUE(emptyQuery.hasQuery());
    EXPECT_EQ(emptyQuery.query(), QString());
    EXPECT_EQ(emptyQuery.path(), QStringLiteral("/v1/notes"));
}

TEST(APIConfigurationTest, RealtimeURLUsesTheWebSocketSchemeOfTheBase) {
    // The socket scheme follows the security of the base: `https` becomes `wss` and `http` becomes
    // `ws`, with port and `/v1` carried over.
    EXPECT_EQ(APIConfiguration(url("https://api.example/v1"), url("https://example")).realtimeURL(),
              url("wss://api.example/v1/transcribe/realtime"));
    EXPECT_EQ(APIConfiguration(url("http://127.0.0.1:8080/v1"), url("http://127.0.0.1:8080")).realtimeURL(),
              url("ws://127.0.0.1:8080/v1/transcribe/realtime"));
}

TEST(APIConfigurationTest, SitePagesTakeOverridesWholeAndOtherwiseReplaceThePath) {
    const APIConfiguration configuration(url("https://api.example/v1"),
                                         url("https://www.example:444/base?q=1#top"));
    const APIConfiguration::Environment overridden{
        {QStringLiteral("CORVEL_TERMS_URL"), QStringLiteral(" https://legal.example/terms.html ")}};
    EXPECT_EQ(configuration.sitePageURL(QStringLiteral("/legal/terms"), QStringLiteral("CORVEL_TERMS_URL"),
                                        overridden),
              url("https://legal.example/terms.html"));
    // An override of spaces counts as unset. The page path then replaces `/base` instead of
    // extending it, and the site's query goes while its port and `#top` fragment stay.
    const APIConfiguration::Environment blank{{QStringLiteral("CORVEL_TERMS_URL"), QStringLiteral("  ")}};
    EXPECT_EQ(
        configuration.sitePageURL(QStringLiteral("/legal/terms"), QStringLiteral("CORVEL_TERMS_URL"), blank),
        url("https://www.example:444/legal/terms#top"));
}

TEST(APIConfigurationTest, OriginKeepsSchemeUserHostAndPortOnly) {
    // User information is part of what an origin keeps here, unlike the browser notion of an
    // origin, which is scheme, host and port.
    EXPECT_EQ(APIConfiguration::origin(url("https://u:p@h.example:8443/v1?x=1#f")),
              url("https://u:p@h.example:8443"));
}
