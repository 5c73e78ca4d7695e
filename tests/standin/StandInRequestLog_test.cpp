#include "standin/StandInService.h"

#include "support/Coro.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <memory>

using namespace corvel;
using standin::StandInRequest;
using standin::StandInService;

namespace {

// Posts `body` to the stand-in and returns what its route was handed.
StandInRequest postAndReceive(StandInService& service, const QByteArray& body) {
    StandInRequest seen;
    service.addRoute("POST", QStringLiteral("/echo"),
                     [&seen](const StandInRequest& request, const QRegularExpressionMatch&,
                             standin::StandInResponder responder) {
                         // Copied before responding, so the copy is complete by the time the
                         // client sees its reply finish.
                         seen = request;
                         responder.respondJson(200, QJsonObject{});
                     });
    QNetworkAccessManager network;
    QNetworkRequest request(service.origin().resolved(QUrl(QStringLiteral("/echo"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    // If this fails the function still returns, with a request the route may never have filled.
    EXPECT_TRUE(test::spinUntil([&] { return reply->isFinished(); }, 60000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    return seen;
}

} // namespace

TEST(StandInRequestLogTest, KeepsTheStartOfALongBodyWhileTheRouteGetsItAll) {
    const auto service = StandInService::bare();
    ASSERT_TRUE(service->listen());
    struct Case {
        const char* name;
        QByteArray body;
    };
    // The brackets and quotes add four bytes, so this is valid JSON just past the kept size, and
    // cutting it breaks it.
    const QByteArray longJson = "[\"" + QByteArray(StandInRequest::kKeptBodyBytes, 'a') + "\"]";
    const Case cases[] = {
        {"short JSON", QByteArray("{\"a\":1}")},
        {"exactly the kept size", QByteArray(StandInRequest::kKeptBodyBytes, 'b')},
        {"long JSON", longJson},
        {"four megabytes", QByteArray(4 * 1024 * 1024, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one logged request, so the earlier ones have to go first.
        service->clearRequests();
        const StandInRequest routed = postAndReceive(*service, c.body);
        EXPECT_EQ(routed.body, c.body);
        EXPECT_EQ(routed.bodySize, c.body.size());

        ASSERT_EQ(service->requests().size(), 1);
        const StandInRequest logged = service->requests().constFirst();
        EXPECT_EQ(logged.bodySize, c.body.size());
        // For a body within the limit, left returns all of it, so one expectation covers both cut
        // and uncut bodies.
        EXPECT_EQ(logged.body, c.body.left(StandInRequest::kKeptBodyBytes));
        EXPECT_EQ(logged.json.has_value(),
                  routed.json.has_value() && c.body.size() <= StandInRequest::kKeptBodyBytes);
    }
    // The loop only compares the log with the route; this shows that the route really gets parsed
    // JSON for a body over the limit.
    EXPECT_TRUE(postAndReceive(*service, longJson).json.has_value());
}
