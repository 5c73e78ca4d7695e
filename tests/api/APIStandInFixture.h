#pragma once

#include "api/LiveCorvelAPIClient.h"
#include "standin/StandInService.h"
#include "support/Coro.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace corvel::test {

// A stand-in service on a free loopback port and a client pointed at it, with one signed-in
// session of the seeded account.
class APIStandInFixture : public ::testing::Test {
protected:
    void SetUp() override {
        service_ = std::make_unique<standin::StandInService>();
        ASSERT_TRUE(service_->listen());
        session_ = std::make_unique<QNetworkAccessManager>();
        client_ = std::make_unique<LiveCorvelAPIClient>(configuration(), session_.get());
        const QJsonObject issued = service_->data().issueSession(QStringLiteral("demo@corvel.test"));
        accessToken_ = issued.value(QStringLiteral("session"))
                           .toObject()
                           .value(QStringLiteral("access_token"))
                           .toString();
    }

    APIConfiguration configuration() const {
        return APIConfiguration(service_->baseURL(), service_->origin());
    }
    // A client with a short idle time-out, for the tests of time-outs.
    LiveCorvelAPIClient clientWithTimeout(int timeoutMs) const {
        return LiveCorvelAPIClient(configuration(), session_.get(), timeoutMs);
    }

    // A client of a loopback port where nothing listens: every exchange fails below HTTP.
    LiveCorvelAPIClient offlineClient() const {
        QTcpServer closed;
        EXPECT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        return LiveCorvelAPIClient(
            APIConfiguration(QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)), QUrl()),
            session_.get());
    }

    standin::StandInService& service() { return *service_; }
    const LiveCorvelAPIClient& client() const { return *client_; }
    const QString& token() const { return accessToken_; }
    standin::StandInRequest onlyRequest() const {
        EXPECT_EQ(service_->requests().size(), 1);
        return service_->requests().value(0);
    }

    template <typename T>
    T run(QCoro::Task<T> task) {
        return runSync(std::move(task));
    }

    std::unique_ptr<standin::StandInService> service_;
    std::unique_ptr<QNetworkAccessManager> session_;
    std::unique_ptr<LiveCorvelAPIClient> client_;
    QString accessToken_;
};

// Runs `task` and returns the APIError it ended with; fails the test when it ended otherwise.
template <typename T>
std::optional<APIError> apiErrorOf(QCoro::Task<T> task) {
    try {
        runSync(std::move(task));
    } catch (const APIError& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "expected an APIError, got " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "expected an APIError, the operation succeeded";
    return std::nullopt;
}

template <typename T>
std::optional<APIError::Kind> apiErrorKind(QCoro::Task<T> task) {
    const std::optional<APIError> error = apiErrorOf(std::move(task));
    return error ? std::optional(error->kind()) : std::nullopt;
}

template <typename T>
std::optional<APIErrorCode> apiErrorCodeOf(QCoro::Task<T> task) {
    const std::optional<APIError> error = apiErrorOf(std::move(task));
    return error ? error->code() : std::nullopt;
}

} // namespace corvel::test
