/*
 * Gives assistant tests a local HTTP service, a signed-in client and the means to script and
 * record a streamed answer. A test builds a body from the frame helpers, installs it with
 * answerWith or its own handler with routeAssistant, and lets the client make its request. It then
 * passes the resulting stream to drain, which turns events and failure into a plain StreamOutcome.
 * What the service received can be read back through assistantRequests.
 */
#pragma once

#include "api/LiveCorvelAPIClient.h"
#include "assistant/NuvraEventStream.h"
#include "assistant/NuvraServiceError.h"
#include "foundation/UserDefaults.h"
#include "standin/StandInService.h"
#include "support/Coro.h"
#include "support/StandInSignIn.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace corvel {

// Google Test finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print.
inline void PrintTo(const NuvraStreamEvent& event, std::ostream* os) {
    // Indexed by the numeric value of the kind, so the order must match the enum's; a kind added
    // there without a name here would read past the end.
    static const char* const kNames[] = {"retrying", "delta", "completed", "queued", "connecting"};
    *os << kNames[static_cast<int>(event.kind())];
    if (event.kind() == NuvraStreamEvent::Kind::delta || event.kind() == NuvraStreamEvent::Kind::completed) {
        *os << "(\"" << event.text().toStdString() << "\")";
    }
}

inline void PrintTo(const NuvraServiceError& error, std::ostream* os) {
    *os << error.what();
}

} // namespace corvel

namespace corvel::test {

// What a consumer saw of one assistant stream.
struct StreamOutcome {
    std::vector<NuvraStreamEvent> events;
    std::exception_ptr error;

    // Rethrowing is the way to look inside an exception_ptr. An empty result means either no
    // failure or one of another type, so a test that expects success should check `error` itself.
    std::optional<NuvraServiceError> serviceError() const {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const NuvraServiceError& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

// The coroutine keeps a reference, so the stream has to outlive the task. Events received before a
// failure stay in the outcome beside the error.
inline QCoro::Task<StreamOutcome> drain(const NuvraEventStream& stream) {
    StreamOutcome outcome;
    try {
        while (std::optional<NuvraStreamEvent> event = co_await stream.next()) {
            outcome.events.push_back(std::move(*event));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// A blank line ends a server-sent event and a line break ends its data field, so the JSON is
// written compact, on one line.
inline QByteArray sseFrame(const QByteArray& name, const QJsonObject& data) {
    return "event: " + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

inline QByteArray deltaFrame(const QString& text) {
    return sseFrame("delta", QJsonObject{{QStringLiteral("text"), text}});
}

inline QByteArray doneFrame(const QString& answer) {
    return sseFrame(
        "done",
        QJsonObject{{QStringLiteral("run"),
                     QJsonObject{{QStringLiteral("id"), QStringLiteral("run-1")},
                                 {QStringLiteral("kind"), QStringLiteral("question")},
                                 {QStringLiteral("question"), QStringLiteral("q")},
                                 {QStringLiteral("answer"), answer},
                                 {QStringLiteral("created_at"), QStringLiteral("2026-02-03T10:00:00Z")}}}});
}

// A stand-in service on a free loopback port, a client pointed at it, one signed-in session of the
// seeded account and English texts.
class AssistantStandInFixture : public ::testing::Test {
public:
    void SetUp() override {
        service_ = std::make_unique<standin::StandInService>();
        // A fatal failure in SetUp makes Google Test skip the test body, so no test runs with the
        // client still null.
        ASSERT_TRUE(service_->listen());
        network_ = std::make_unique<QNetworkAccessManager>();
        client_ = std::make_shared<LiveCorvelAPIClient>(
            APIConfiguration(service_->baseURL(), service_->origin()), network_.get());
        accessToken_ = signInDemoAccount(*service_).accessToken;
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }

    // Both assistant routes answer with `body`, written `chunkBytes` at a time every `intervalMs`.
    void answerWith(const QByteArray& body, int chunkBytes = 5, int intervalMs = 2) {
        // The handler runs when a request arrives, after answerWith has returned, hence the copies
        // of the body and timings.
        const auto handler = [this, body, chunkBytes, intervalMs](const standin::StandInRequest&,
                                                                  const QRegularExpressionMatch&,
                                                                  standin::StandInResponder responder) {
            service_->writeEventStream(responder, body, chunkBytes, intervalMs);
        };
        // The pattern wants a segment between notes and assistant, which the preassistant path
        // lacks, so that one gets a route of its own.
        service_->addRoute("POST", QStringLiteral("/v1/notes/([^/]+)/assistant"), handler);
        service_->addRoute("POST", QStringLiteral("/v1/notes/preassistant"), handler);
    }

    // Both assistant routes answer with `handler`.
    void routeAssistant(const standin::StandInService::Handler& handler) {
        service_->addRoute("POST", QStringLiteral("/v1/notes/([^/]+)/assistant"), handler);
        service_->addRoute("POST", QStringLiteral("/v1/notes/preassistant"), handler);
    }

    // Selects by a piece of the path, which catches both routes and leaves out other calls such as
    // those made while signing in.
    QList<standin::StandInRequest> assistantRequests() const {
        QList<standin::StandInRequest> found;
        for (const standin::StandInRequest& request : service_->requests()) {
            if (request.path.contains(QStringLiteral("assistant"))) {
                found.append(request);
            }
        }
        return found;
    }

    std::unique_ptr<standin::StandInService> service_;
    // Declared before the client, which holds a raw pointer to it: members are destroyed in
    // reverse order, so the fixture lets go of the client first.
    std::unique_ptr<QNetworkAccessManager> network_;
    std::shared_ptr<LiveCorvelAPIClient> client_;
    QString accessToken_;
    UserDefaults defaults_;
};

} // namespace corvel::test
