#include "transcription/RealtimeTranscriptionProviderRegistry.h"

#include "api/APIError.h"
#include "foundation/AsyncResult.h"
#include "support/Coro.h"
#include "support/ManualClock.h"
#include "support/TaskOutcome.h"
#include "transcription/RealtimeStandIn.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::spinUntil;
using test::startTask;

// Points the service configuration of this test process at the stand-in, and restores it.
class APIBaseOverride {
public:
    // The old value is read in the initializer list, before the body overwrites the variable.
    explicit APIBaseOverride(const QUrl& realtimeURL)
        : previous_(qgetenv(kName)) {
        QUrl base = realtimeURL;
        base.setScheme(QStringLiteral("http"));
        base.setPath(QStringLiteral("/v1"));
        qputenv(kName, base.toEncoded());
    }
    // A copy would restore the variable a second time, possibly in the middle of another test.
    APIBaseOverride(const APIBaseOverride&) = delete;
    APIBaseOverride& operator=(const APIBaseOverride&) = delete;
    ~APIBaseOverride() {
        // qgetenv gives an empty array for a variable that is not set, so an empty old value is
        // restored by unsetting.
        if (previous_.isEmpty()) {
            qunsetenv(kName);
        } else {
            qputenv(kName, previous_);
        }
    }

private:
    static constexpr const char* kName = "CORVEL_API_BASE_URL";
    QByteArray previous_;
};

class RealtimeProviderRegistryTest : public ::testing::Test {
protected:
    CorvelRealtimeSession::Options options() {
        CorvelRealtimeSession::Options options;
        options.clock = &clock;
        options.localizer = [](const QString& key) { return key; };
        return options;
    }

    ManualClock clock;
    test::RealtimeStandIn standIn;
    // Has to stay below standIn: its initializer asks the running server for the URL, and it is
    // destroyed first, so the environment is restored before the server goes.
    APIBaseOverride base{standIn.realtimeURL()};
};

TEST_F(RealtimeProviderRegistryTest, TheUnauthenticatedRegistryOpensNoSocket) {
    const auto provider = RealtimeTranscriptionProviderRegistry::unauthenticated().resolveProvider();
    EXPECT_EQ(provider->capabilities(), (TranscriptionProviderCapabilities{true, true, true}));

    const auto outcome = startTask(provider->makeSession({}));
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
    const std::optional<APIError> error = outcome->errorAs<APIError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::notAuthenticated);
    // The error alone would not show that the check comes before the socket, so the connections
    // are counted too.
    EXPECT_EQ(standIn.connectionCount(), 0);
}

// The token arrives after the registry and the provider are gone, as it does when a refresh of the
// session is under way: the session still opens, on the configured socket, with that token.
TEST_F(RealtimeProviderRegistryTest, SessionsOpenTheConfiguredSocketWithTheProvidedToken) {
    AsyncResult<QString> token;
    std::shared_ptr<RealtimeTranscriptionProvider> provider =
        RealtimeTranscriptionProviderRegistry(
            [token, prefix = QStringLiteral("fr")]() -> QCoro::Task<QString> {
                // prefix lives in the lambda object, not in the coroutine frame, so reading it
                // after the wait works only if the callable is kept alive past the registry.
                const QString rest = co_await token;
                co_return prefix + rest;
            },
            options())
            .resolveProvider();
    EXPECT_EQ(static_cast<CorvelRealtimeTranscriptionProvider&>(*provider).endpoint(), standIn.realtimeURL());

    const auto outcome = startTask(provider->makeSession({}));
    // Dropping the provider before the token is set forces makeSession to finish without it.
    provider.reset();
    token.setValue(QStringLiteral("esh"));
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
    ASSERT_TRUE(outcome->value);
    ASSERT_TRUE(standIn.waitForConnection());
    EXPECT_EQ(standIn.connection().protocols,
              (QStringList{QStringLiteral("corvel.v1"), QStringLiteral("bearer.fresh")}));
    // Waits for the cancel while the fixture still exists, because the session was given a plain
    // pointer to its clock.
    test::runSync((*outcome->value)->cancel());
}

} // namespace
} // namespace corvel
