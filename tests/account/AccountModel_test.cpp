#include "account/AccountModelFixture.h"
#include "account/BrowserCallbackError.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/TaskHandle.h"
#include "foundation/UserDefaults.h"
#include "standin/StandInFault.h"

#include <QJsonArray>

namespace corvel {
namespace {

using test::runSync;
using test::spinUntil;
using Kind = AccountModel::Status::Kind;

// Builds the service's entitlement answer. An absent optional leaves its key out instead of
// writing null, which is how a plan without a daily limit is expressed. The extra entries go in
// last and replace an equal key.
QJsonObject entitlementJson(qint64 limit, qint64 used, std::optional<qint64> perDay,
                            std::optional<qint64> today, const QDateTime& periodEnd,
                            const std::optional<QDateTime>& dayEnd, const QJsonObject& extra = {}) {
    QJsonObject limits{{QStringLiteral("transcription_seconds"), limit},
                       {QStringLiteral("realtime_enabled"), true}};
    if (perDay)
        limits.insert(QStringLiteral("transcription_seconds_per_day"), *perDay);
    QJsonObject usage{{QStringLiteral("transcription_seconds"), used},
                      {QStringLiteral("assistant_messages"), 0}};
    if (today)
        usage.insert(QStringLiteral("transcription_seconds_today"), *today);
    QJsonObject json{{QStringLiteral("plan"), QStringLiteral("pro")},
                     {QStringLiteral("limits"), limits},
                     {QStringLiteral("usage"), usage},
                     {QStringLiteral("period_end"), periodEnd.toUTC().toString(Qt::ISODate)}};
    if (dayEnd)
        json.insert(QStringLiteral("day_end"), dayEnd->toUTC().toString(Qt::ISODate));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

class AccountModelTest : public test::AccountModelFixture {};

TEST_F(AccountModelTest, RestoreWithANearlyExpiredTokenRefreshesOnceAndEndsAllowed) {
    const StoredSession old = seedStoredSession(30);
    // The callers go straight to the coordinator and start before the model does, so their token
    // requests compete with the restore. One refresh has to serve them and the model alike.
    QList<TaskHandle<QString>> callers;
    for (int i = 0; i < 10; ++i)
        callers.append(TaskHandle<QString>::start(
            [this](CancellationToken) { return coordinator().validAccessToken(); }));
    runSync(model().start());
    // Comparing with the stored token shows that the callers received the refreshed one, and the
    // check below shows that it differs from the seeded one.
    for (const auto& caller : callers)
        EXPECT_EQ(runSync(caller.result()), store_->session->accessToken);
    EXPECT_NE(store_->session->accessToken, old.accessToken);
    EXPECT_EQ(requestCount("POST", QStringLiteral("/v1/auth/refresh")), 1);
    EXPECT_EQ(model().status().kind(), Kind::signedIn);
    // This date comes from the service's account record. A user built only from the stored session
    // would carry the clock's time instead, as in the offline test.
    EXPECT_EQ(model().status().user()->createdAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    EXPECT_TRUE(model().recordingAuthorization().isAllowed());
    EXPECT_TRUE(model().entitlement().has_value());
    EXPECT_EQ(notices_.inboxOwnerID(), kUserID);
}

TEST_F(AccountModelTest, RefusedRefreshAtRestoreSignsOutAndClearsTheOwnersCache) {
    seedStoredSession(10);
    seedCachedEntitlement();
    refuseNextRefresh();
    QList<std::optional<QString>> endedRemotely;
    // Connected before the restore begins, so an end of session reported while start() runs is
    // counted too.
    QObject::connect(&model(), &AccountModel::sessionEndedRemotely,
                     [&](const std::optional<QString>& reason) { endedRemotely.append(reason); });
    runSync(model().start());
    // The status and the cache clearing are waited for separately, since the return of start() is
    // not taken as proof of either.
    ASSERT_TRUE(spinUntil([&] { return model().status().kind() == Kind::signedOut; }));
    ASSERT_TRUE(spinUntil([&] { return workspace_.cleared.size() == 1; }));

    EXPECT_EQ(workspace_.cleared, QStringList{kUserID});
    EXPECT_EQ(endedRemotely.size(), 1);
    EXPECT_TRUE(model().invalidationMessage().has_value());
    // The signal's reason and the message kept by the model must be the same text, so a listener
    // and a later reader tell the user the same thing.
    EXPECT_EQ(endedRemotely.value(0), model().invalidationMessage());
    EXPECT_FALSE(store_->session.has_value());
    EXPECT_FALSE(store_->entitlement.has_value());
    EXPECT_EQ(model().recordingAuthorization(), RecordingAuthorization::signedOut());
    EXPECT_FALSE(model().entitlement().has_value());
}

TEST_F(AccountModelTest, RestoreOfflineKeepsTheProvisionalUserAndTheCache) {
    seedStoredSession(600);
    const CachedEntitlement cached = seedCachedEntitlement(1);
    // Without an answer for the account, the user can only come from the stored session. That is
    // why the expected createdAt below is the clock's current time and the expected entitlement is
    // the cached one.
    service_->scriptFault("GET", QStringLiteral("/v1/me"), standin::StandInFault::drop(), 2);
    runSync(model().start());
    ASSERT_EQ(model().status().kind(), Kind::signedIn);
    EXPECT_EQ(model().status().user(), (APIUser{kUserID, kEmail, true, clock_->now()}));
    EXPECT_EQ(model().entitlement(), cached.entitlement);
    // Being offline at restore is not presented as an error.
    EXPECT_EQ(model().errorMessage(), std::nullopt);
    EXPECT_TRUE(model().recordingAuthorization().isAllowed());
}

TEST_F(AccountModelTest, ConcurrentStartsRunOneRestore) {
    seedStoredSession(600);
    // The three tasks are created before the first is awaited, so the later starts arrive while a
    // restore may still be running. A single account request shows that they share it.
    QList<TaskHandle<void>> starts;
    for (int i = 0; i < 3; ++i)
        starts.append(TaskHandle<void>::start([this](CancellationToken) { return model().start(); }));
    for (const auto& start : starts)
        runSync(start.result());
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/me")), 1);
    // Signing out does not re-arm the restore: the request count stays at one after the next
    // start().
    runSync(model().signOut());
    runSync(model().start()); // returns at once, restores nothing
    EXPECT_EQ(model().status().kind(), Kind::signedOut);
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/me")), 1);
}

TEST_F(AccountModelTest, EmailSignInSucceedsAndRemembersTheMethod) {
    runSync(model().start());
    runSync(model().signIn(kEmail, QStringLiteral("corvel-demo")));
    EXPECT_EQ(model().status().kind(), Kind::signedIn);
    EXPECT_EQ(model().lastUsedSignInMethod(), SignInMethod::email);
    // Checks the stored value itself as well as the getter, since the next run of the app has only
    // the stored value to read.
    EXPECT_EQ(defaults_.value(QStringLiteral("lastUsedSignInMethod")), QStringLiteral("email"));
    EXPECT_EQ(eventNames(),
              (QStringList{QStringLiteral("sign_in_started"), QStringLiteral("sign_in_completed")}));
    EXPECT_EQ(events_.value(0).parameters.value(QStringLiteral("method")), QStringLiteral("email"));
    EXPECT_FALSE(model().isBusy());
}

TEST_F(AccountModelTest, EmailSignInFailures) {
    struct Case {
        const char* name;
        standin::StandInFault fault;
        Kind status;
        bool rotation;
        std::optional<QString> message;
    };
    // A case without a message leaves the error text unchecked; it does not claim that there is
    // none.
    const Case cases[] = {
        {"verification required",
         standin::StandInFault::error(403, QStringLiteral("verification_required"), QStringLiteral("x")),
         Kind::awaitingVerification, false, std::nullopt},
        {"wrong password",
         standin::StandInFault::error(401, QStringLiteral("unauthorized"), QStringLiteral("x")),
         Kind::signedOut, false,
         LocalizationSupport::localizedString(QStringLiteral("auth_invalid_credentials"), *userDefaults_)},
        {"device conflict",
         standin::StandInFault::error(
             409, QStringLiteral("conflict"), QStringLiteral("x"), false,
             QJsonObject{{QStringLiteral("reason"), QStringLiteral("device_conflict")}}),
         Kind::signedOut, true, std::nullopt},
    };
    runSync(model().start());
    for (const Case& c : cases) {
        // Events and status are reset for each case: the first one ends in awaitingVerification,
        // which would otherwise carry over into the next, and the events are compared as a
        // complete list.
        events_.clear();
        model().returnToSignIn();
        service_->scriptFault("POST", QStringLiteral("/v1/auth/login"), c.fault);
        runSync(model().signIn(QStringLiteral("typed@corvel.test"), QStringLiteral("pw")));
        EXPECT_EQ(model().status().kind(), c.status) << c.name;
        if (c.status == Kind::awaitingVerification) {
            EXPECT_EQ(model().status().email(), QStringLiteral("typed@corvel.test"));
        }
        if (c.message) {
            EXPECT_EQ(model().errorMessage(), c.message) << c.name;
        }
        EXPECT_EQ(eventNames(),
                  (QStringList{QStringLiteral("sign_in_started"), QStringLiteral("sign_in_failed")}))
            << c.name;
        EXPECT_FALSE(model().isBusy());
    }
}

TEST_F(AccountModelTest, SignOutClearsEverythingAndTheOwnersCache) {
    seedStoredSession(600);
    runSync(model().start());
    runSync(model().signOut());
    EXPECT_EQ(model().status().kind(), Kind::signedOut);
    EXPECT_EQ(workspace_.cleared, QStringList{kUserID});
    EXPECT_FALSE(model().entitlement().has_value());
    EXPECT_EQ(model().recordingAuthorization(), RecordingAuthorization::signedOut());
    // The session was restored rather than signed in, so no sign-in events come before this one.
    EXPECT_EQ(eventNames(), QStringList{QStringLiteral("signed_out")});
    EXPECT_EQ(notices_.inboxOwnerID(), std::nullopt);

    // Nobody signed in: the coordinator is still asked, nothing is cleared, the event still goes.
    runSync(model().signOut());
    EXPECT_EQ(workspace_.cleared.size(), 1);
    EXPECT_EQ(eventNames().size(), 2);
}

TEST_F(AccountModelTest, LateAccountAnswerForAUserWhoLeftIsDropped) {
    seedStoredSession(600);
    runSync(model().start());
    // The delay keeps the account answer outstanding long enough for the sign-out to overtake it.
    service_->scriptFault("GET", QStringLiteral("/v1/me"), standin::StandInFault::delay(200));
    auto refresh = TaskHandle<void>::start([this](CancellationToken) { return model().refreshAccount(); });
    // The restore made the first account request, so a count of two means the refresh is now
    // waiting on the service. Signing out before that point would not exercise the late answer.
    ASSERT_TRUE(spinUntil([&] { return requestCount("GET", QStringLiteral("/v1/me")) == 2; }));
    runSync(model().signOut());
    runSync(refresh.result());
    EXPECT_EQ(model().status().kind(), Kind::signedOut);
    EXPECT_FALSE(model().entitlement().has_value());
}

TEST_F(AccountModelTest, KeychainWriteFailureRaisesOneNotice) {
    store_->failWrites = true;
    runSync(model().start());
    runSync(model().signIn(kEmail, QStringLiteral("corvel-demo")));
    runSync(model().signIn(kEmail, QStringLiteral("corvel-demo")));
    // Two sign-ins fail to write, yet one notice is expected. Counting by key keeps unrelated
    // notices out of the result. The failed write does not undo the sign-in, as the status check
    // shows.
    int matching = 0;
    for (const AppNotice& notice : notices_.notices())
        matching += notice.deduplicationKey == u"account-keychain-write-failed" ? 1 : 0;
    EXPECT_EQ(matching, 1);
    EXPECT_EQ(model().status().kind(), Kind::signedIn);
}

// Each text is worded when it is built, in the language chosen in the app at that moment.
TEST_F(AccountModelTest, ErrorMessageFollowsTheAppLanguageOfTheMoment) {
    const std::pair<AppLanguage, const char*> cases[] = {
        {AppLanguage::Indonesian, "Alamat e-mail atau kata sandi tidak benar."},
        {AppLanguage::English, "The e-mail address or password is not correct."},
    };
    // One model serves both languages, so a text fixed when the model was built would fail the
    // second case.
    runSync(model().start());
    for (const auto& [language, expected] : cases) {
        chooseAppLanguage(language);
        service_->scriptFault(
            "POST", QStringLiteral("/v1/auth/login"),
            standin::StandInFault::error(401, QStringLiteral("unauthorized"), QStringLiteral("x")));
        runSync(model().signIn(kEmail, QStringLiteral("wrong")));
        EXPECT_EQ(model().errorMessage(), QString::fromUtf8(expected)) << language.rawValue().toStdString();
    }
}

TEST_F(AccountModelTest, KeychainWriteFailureNoticeFollowsTheAppLanguageOfTheMoment) {
    struct Case {
        AppLanguage language;
        const char* title;
        const char* messageStart;
    };
    const Case cases[] = {
        {AppLanguage::Indonesian, "Sesi masuk tidak akan diingat", "Corvel tidak dapat menyimpan sesi masuk"},
        {AppLanguage::English, "Sign-in won't be remembered", "Corvel could not save your sign-in"},
    };
    store_->failWrites = true;
    runSync(model().start());
    // The notice from the Indonesian case is still present when the English one runs. A count of
    // one together with the English title therefore means that the existing notice was reworded,
    // not joined by a second.
    for (const Case& c : cases) {
        chooseAppLanguage(c.language);
        runSync(model().signIn(kEmail, QStringLiteral("corvel-demo")));
        // Still one notice: the later failure rewords it.
        ASSERT_EQ(notices_.notices().size(), 1) << c.language.rawValue().toStdString();
        const AppNotice& notice = notices_.notices().constFirst();
        EXPECT_EQ(notice.title, QString::fromUtf8(c.title));
        EXPECT_TRUE(notice.message.startsWith(QString::fromUtf8(c.messageStart)))
            << notice.message.toStdString();
    }
    // Told once: dismissed, it stays away for the rest of the run.
    notices_.resolve(QStringLiteral("account-keychain-write-failed"));
    runSync(model().signIn(kEmail, QStringLiteral("corvel-demo")));
    EXPECT_TRUE(notices_.notices().isEmpty());
}

TEST_F(AccountModelTest, AuthEmailLanguageRule) {
    struct Case {
        std::optional<QString> appLanguage;
        const char* locale;
        const char* expected;
    };
    // A supported language chosen in the app wins over the locale. With no choice or "system", the
    // language part of the locale decides and not its region: "en_ID" gives "en", while a bare
    // "ID" is read as a language and gives "id". An unknown choice with a German locale ends at
    // "en".
    const Case cases[] = {
        {std::nullopt, "id_ID", "id"},
        {QStringLiteral("system"), "ID", "id"},
        {QStringLiteral("system"), "en_ID", "en"},
        {QStringLiteral("en"), "id_ID", "en"},
        {QStringLiteral("id"), "en_US", "id"},
        {QStringLiteral("xx"), "de_DE", "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountModel::authEmailLanguage(c.appLanguage, QString::fromUtf8(c.locale)),
                  QString::fromUtf8(c.expected))
            << c.locale;
}

TEST_F(AccountModelTest, DayRollOverRefreshesOnceAndReportsTheRestoredDay) {
    const QDateTime now = clock_->now();
    const QDateTime periodEnd = now.addDays(20);
    // The day is the binding limit: 600 of 600 seconds are used today, while 35000 of the period's
    // 36000 remain. The day ends 30 seconds from now, so one advance of the clock by 60 passes it.
    setServiceEntitlement(entitlementJson(36000, 1000, 600, 600, periodEnd, now.addSecs(30)));
    seedStoredSession(7200);
    QList<RecordingAllowanceRestored> restored;
    QObject::connect(&model(), &AccountModel::recordingAllowanceRestored,
                     [&](const RecordingAllowanceRestored& value) { restored.append(value); });
    model().startQuotaRefresh();
    model().startQuotaRefresh(); // one loop only
    runSync(model().start());
    ASSERT_EQ(model().recordingAuthorization().kind(), RecordingAuthorization::Kind::quotaExceeded);

    // The service has rolled its day over.
    setServiceEntitlement(entitlementJson(36000, 1000, 600, 0, periodEnd, now.addDays(1)));
    // Drops the requests made by the restore, so that the count below covers the roll-over alone.
    service_->clearRequests();
    clock_->advance(60);
    ASSERT_TRUE(spinUntil([&] { return restored.size() == 1; }));
    // With nothing used in the new day the daily remainder is 600 - 0 = 600, below the period's
    // 35000, so the day is the window reported.
    EXPECT_EQ(restored.value(0), (RecordingAllowanceRestored{APIQuotaWindow::day, 600}));
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/entitlement")), 1);
    EXPECT_TRUE(model().recordingAuthorization().isAllowed());

    // Day and period current: ten minutes of ticks cost nothing.
    service_->clearRequests();
    for (int tick = 0; tick < 10; ++tick) {
        clock_->advance(60);
        // The condition is never met, so this only gives the event loop time to let the quota loop
        // react to the tick.
        spinUntil([] { return false; }, 5);
    }
    EXPECT_TRUE(service_->requests().isEmpty());
    EXPECT_EQ(restored.size(), 1);
}

TEST_F(AccountModelTest, PassedPeriodEndIsRefreshedOnceWhileTheServiceRepeatsIt) {
    const QDateTime now = clock_->now();
    const QDateTime periodEnd = now.addSecs(30);
    // There is no daily limit here and the period's 3600 seconds are used up. The service keeps
    // sending the same period end, so after the first tick each answer is already out of date when
    // it arrives.
    setServiceEntitlement(entitlementJson(3600, 3600, std::nullopt, std::nullopt, periodEnd, std::nullopt));
    seedStoredSession(7200);
    model().startQuotaRefresh();
    runSync(model().start());
    ASSERT_EQ(model().recordingAuthorization().kind(), RecordingAuthorization::Kind::quotaExceeded);
    service_->clearRequests();
    for (int tick = 0; tick < 4; ++tick) {
        clock_->advance(60);
        spinUntil([] { return false; }, 50);
    }
    // Four ticks find the period over, but the same passed end must be asked about only once.
    // Otherwise the loop would call the service at every tick.
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/entitlement")), 1);
}

TEST_F(AccountModelTest, RefusalWinsOverAnEarlierAdvisoryAndItsURLIsUsed) {
    // The fixture's app is version 1.0, below the advertised 2.3.1, so the restore alone raises an
    // advisory.
    setServiceEntitlement(entitlementJson(
        36000, 0, std::nullopt, std::nullopt, clock_->now().addDays(20), std::nullopt,
        QJsonObject{{QStringLiteral("minimum_version"), QStringLiteral("2.3.1")},
                    {QStringLiteral("update_url"), QStringLiteral("https://corvel.test/advertised")}}));
    seedStoredSession(600);
    runSync(model().start());
    ASSERT_TRUE(model().updateRequirement().has_value());
    EXPECT_EQ(model().updateRequirement()->source, UpdateRequirementSource::advertised);
    EXPECT_EQ(notices_.notices().size(), 1);
    EXPECT_EQ(notices_.notices().value(0).deduplicationKey, QStringLiteral("update-advisory-2.3.1"));
    EXPECT_EQ(model().updateURL(), QUrl(QStringLiteral("https://corvel.test/advertised")));

    service_->scriptFault(
        "GET", QStringLiteral("/v1/me"),
        standin::StandInFault::error(
            426, QStringLiteral("upgrade_required"), QStringLiteral("too old"), false,
            QJsonObject{{QStringLiteral("min_version"), QStringLiteral("3.0")},
                        {QStringLiteral("update_url"), QStringLiteral("https://corvel.test/refused")}}));
    runSync(model().refreshAccount());
    // The requirement already exists from the advisory, so the condition waits for its source to
    // change and not for its presence.
    ASSERT_TRUE(
        spinUntil([&] { return model().updateRequirement()->source == UpdateRequirementSource::refused; }));
    EXPECT_EQ(model().updateRequirement()->minimum, AppVersion::parse(QStringLiteral("3.0")));
    EXPECT_EQ(model().updateURL(), QUrl(QStringLiteral("https://corvel.test/refused")));
    EXPECT_EQ(notices_.notices().size(), 1); // no advisory for a refusal
    EXPECT_EQ(model().status().kind(), Kind::signedIn);

    // A later advertisement never replaces the refusal.
    runSync(model().refreshEntitlement());
    // The service still advertises 2.3.1 in this entitlement, so the refresh does offer the model
    // a competing requirement.
    EXPECT_EQ(model().updateRequirement()->source, UpdateRequirementSource::refused);
}

TEST_F(AccountModelTest, ServiceUpdateAddressesOpenOnlyOverHTTPS) {
    // The refusal is recorded directly, without a session or a request. The http address comes
    // first, while no earlier address exists, so the empty result can only come from rejecting it.
    model().recordUpgradeRefusal(APIError::upgradeRequired(
        std::nullopt, QUrl(QStringLiteral("http://corvel.test/x")), QStringLiteral("old")));
    EXPECT_EQ(model().updateURL(), std::nullopt);
    model().recordUpgradeRefusal(APIError::upgradeRequired(
        std::nullopt, QUrl(QStringLiteral("https://corvel.test/y")), QStringLiteral("old")));
    EXPECT_EQ(model().updateURL(), QUrl(QStringLiteral("https://corvel.test/y")));
}

// The plans page comes from the service: only a web address over https (http only against a plain
// http service) may reach the browser. Every refused case follows an accepted one, so a refusal that
// kept the earlier address would show.
TEST_F(AccountModelTest, TheServicePlansPageOpensOnlyOverHTTPS) {
    // The fixture's service address is https, which is why the plain http page is among the
    // refused cases. The last case sends no address at all.
    const struct {
        std::optional<QString> given;
        std::optional<QUrl> expected;
    } cases[] = {
        {QStringLiteral("https://corvel.test/plans"), QUrl(QStringLiteral("https://corvel.test/plans"))},
        {QStringLiteral("file:///etc/passwd"), std::nullopt},
        {QStringLiteral("https://corvel.test/a"), QUrl(QStringLiteral("https://corvel.test/a"))},
        {QStringLiteral("javascript:alert(1)"), std::nullopt},
        {QStringLiteral("https://corvel.test/b"), QUrl(QStringLiteral("https://corvel.test/b"))},
        {QStringLiteral("http://corvel.test/plans"), std::nullopt},
        {QStringLiteral("https://corvel.test/c"), QUrl(QStringLiteral("https://corvel.test/c"))},
        {std::nullopt, std::nullopt},
    };
    seedStoredSession(600);
    runSync(model().start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.value_or(QStringLiteral("(none)")).toStdString());
        QJsonObject extra;
        if (c.given)
            extra.insert(QStringLiteral("upgrade_url"), *c.given);
        setServiceEntitlement(entitlementJson(36000, 0, std::nullopt, std::nullopt, clock_->now().addDays(20),
                                              std::nullopt, extra));
        clock_->advance(1);
        // A failed refresh would leave the previous case's address in place and make the
        // comparison meaningless, so the test stops here in that event.
        ASSERT_TRUE(runSync(model().refreshEntitlement()));
        EXPECT_EQ(model().upgradeURL(), c.expected);
    }
}

TEST_F(AccountModelTest, AdvisoriesArePublishedOnlyWhenTheMinimumChanges) {
    seedStoredSession(600);
    // Publishes an entitlement with or without a minimum version and has the model read it at
    // once. The lambda touches the model only when called, which leaves room to set the app
    // version first.
    auto withMinimum = [&](std::optional<QString> minimum) {
        QJsonObject extra;
        if (minimum)
            extra.insert(QStringLiteral("minimum_version"), *minimum);
        setServiceEntitlement(entitlementJson(36000, 0, std::nullopt, std::nullopt, clock_->now().addDays(20),
                                              std::nullopt, extra));
        runSync(model().refreshEntitlement());
    };
    // Has to come before the first use of model(), which copies the version. With 2.3 both 2.3.1
    // and 2.4 count as newer.
    appVersion_ = AppVersion::parse(QStringLiteral("2.3"));
    runSync(model().start());
    const auto advisories = [&] {
        QStringList keys;
        for (const AppNotice& notice : notices_.notices())
            keys.append(notice.deduplicationKey);
        return keys;
    };
    withMinimum(QStringLiteral("2.3.1"));
    EXPECT_EQ(advisories(), QStringList{QStringLiteral("update-advisory-2.3.1")});
    // Neither the repeated minimum nor its disappearance adds a notice or takes the first one
    // away.
    withMinimum(QStringLiteral("2.3.1"));
    withMinimum(std::nullopt);
    EXPECT_EQ(advisories().size(), 1);
    withMinimum(QStringLiteral("2.4"));
    EXPECT_TRUE(advisories().contains(QStringLiteral("update-advisory-2.4")));
    EXPECT_EQ(model().updateRequirement()->minimum, AppVersion::parse(QStringLiteral("2.4")));
}

// MARK: allowance restored detection

APIEntitlement entitlement(qint64 limit, qint64 used, std::optional<qint64> perDay,
                           std::optional<qint64> today, QDateTime periodEnd,
                           std::optional<QDateTime> dayEnd) {
    // The struct counterpart of entitlementJson(), for tests that hand entitlements straight to
    // the detection. Optional values are passed on as they are, so an absent daily limit stays
    // absent.
    APIEntitlement e;
    e.plan = QStringLiteral("pro");
    e.limits.transcriptionSeconds = limit;
    e.limits.transcriptionSecondsPerDay = perDay;
    e.usage.transcriptionSeconds = used;
    e.usage.transcriptionSecondsToday = today;
    e.periodEnd = periodEnd;
    e.dayEnd = dayEnd;
    return e;
}

TEST(RecordingAllowanceRestoredTest, Detection) {
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    const QDateTime period = now.addDays(10);
    // Despite its name this is a day end that passed a minute ago, so a later day end in the
    // current entitlement marks a new day.
    const QDateTime today = now.addSecs(-60);
    const QDateTime tomorrow = now.addDays(1);
    using R = RecordingAuthorization;
    using Restored = RecordingAllowanceRestored;
    // The day is exhausted with 600 of 600 used, while half of the period's 7200 seconds remain.
    const APIEntitlement dayUsedUp = entitlement(7200, 3600, 600, 600, period, today);
    struct Case {
        const char* name;
        R previous;
        R current;
        std::optional<Restored> expected;
    };
    // Time counts as restored only when the window that blocked recording has rolled over; more
    // time through a changed plan within the same window does not. In the new-day case 600 - 100 =
    // 500 is reported, as it is less than the period's 3600. In the last case 3600 - 4000 is below
    // zero and is reported as 0.
    const Case cases[] = {
        {"previous allowed", R::allowed(dayUsedUp),
         R::allowed(entitlement(7200, 0, 600, 0, period, tomorrow)), std::nullopt},
        {"current without entitlement", R::quotaExceeded(dayUsedUp), R::allowed(std::nullopt), std::nullopt},
        {"new day", R::quotaExceeded(dayUsedUp),
         R::allowed(entitlement(7200, 3600, 600, 100, period, tomorrow)), Restored{APIQuotaWindow::day, 500}},
        {"same day, plan change", R::quotaExceeded(dayUsedUp),
         R::allowed(entitlement(7200, 3600, 1200, 600, period, today)), std::nullopt},
        {"month binding, limit raised in the period",
         R::quotaExceeded(entitlement(3600, 3600, std::nullopt, std::nullopt, period, std::nullopt)),
         R::allowed(entitlement(7200, 3600, std::nullopt, std::nullopt, period, std::nullopt)), std::nullopt},
        {"month binding, new period",
         R::quotaExceeded(entitlement(3600, 3600, std::nullopt, std::nullopt, period, std::nullopt)),
         R::allowed(entitlement(3600, 0, std::nullopt, std::nullopt, period.addDays(30), std::nullopt)),
         Restored{APIQuotaWindow::month, 3600}},
        {"negative current monthly",
         R::quotaExceeded(entitlement(3600, 3600, std::nullopt, std::nullopt, period, std::nullopt)),
         R::allowed(entitlement(3600, 4000, std::nullopt, std::nullopt, period.addDays(30), std::nullopt)),
         Restored{APIQuotaWindow::month, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Restored::detect(c.previous, c.current, now), c.expected) << c.name;
}

TEST(RecordingAllowanceRestoredTest, MessageRoundsUpToWholeMinutes) {
    // Each pair holds the remaining seconds and the amount the text should show: 61 becomes two
    // minutes, an exact minute stays as it is and a negative remainder shows as zero.
    const std::pair<qint64, qint64> cases[] = {{61, 120}, {0, 0}, {-5, 0}, {60, 60}};
    const UserDefaults systemLanguage;
    for (const auto& [seconds, rounded] : cases) {
        const RecordingAllowanceRestored value{APIQuotaWindow::month, seconds};
        // The expected duration comes from the same formatter and settings, so the test checks the
        // rounding without depending on a language.
        EXPECT_TRUE(value.message(systemLanguage)
                        .contains(APIEntitlement::formattedDuration(rounded, systemLanguage)))
            << seconds;
    }
}

TEST(RecordingAllowanceRestoredTest, NotificationTextsFollowTheAppLanguageOfTheMoment) {
    struct Case {
        AppLanguage language;
        APIQuotaWindow window;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {AppLanguage::Indonesian, APIQuotaWindow::day, "Waktu rekaman tersedia kembali",
         "Jatah harian Anda telah diperbarui: 10 mnt waktu rekaman tersedia."},
        {AppLanguage::English, APIQuotaWindow::day, "Recording time is available again",
         "Your daily allowance has been renewed: 10 min of recording time available."},
        {AppLanguage::Indonesian, APIQuotaWindow::month, "Waktu rekaman tersedia kembali",
         "Jatah bulanan Anda telah diperbarui: 10 mnt waktu rekaman tersedia."},
    };
    UserDefaults defaults;
    for (const Case& c : cases) {
        c.language.persist(defaults);
        // 570 seconds are nine and a half minutes, which the messages show rounded up as 10.
        const RecordingAllowanceRestored restored{c.window, 570};
        EXPECT_EQ(restored.title(defaults), QString::fromUtf8(c.title))
            << c.language.rawValue().toStdString();
        EXPECT_EQ(restored.message(defaults), QString::fromUtf8(c.message))
            << c.language.rawValue().toStdString();
    }
}

} // namespace
} // namespace corvel

namespace corvel {
namespace {

// Each operation is left waiting on the service, the model is destroyed, then the answer comes:
// the operation must end without touching the model (AddressSanitizer watches the rest).
TEST_F(AccountModelTest, OperationsOutliveADestroyedModel) {
    struct Case {
        const char* name;
        // The method and path name the request on which the operation is held, so they must match
        // a call that the operation really makes.
        QByteArray method;
        QString path;
        // Left empty for sign-in and registration, which begin without a session. The restore case
        // only seeds one, because start() is itself the operation under test.
        std::function<void()> prepare;
        // The entry for the entitlement read wraps the call in a coroutine of its own, because
        // refreshEntitlement() yields a result that this signature has no place for.
        std::function<QCoro::Task<void>(AccountModel&)> operation;
    };
    const auto signedIn = [this] {
        seedStoredSession(7200);
        runSync(model().start());
    };
    const QList<Case> cases = {
        {"restore", "GET", QStringLiteral("/v1/me"), [this] { seedStoredSession(7200); },
         [](AccountModel& model) { return model.start(); }},
        {"email sign-in",
         "POST",
         QStringLiteral("/v1/auth/login"),
         {},
         [](AccountModel& model) { return model.signIn(kEmail, QStringLiteral("corvel-demo")); }},
        {"registration",
         "POST",
         QStringLiteral("/v1/auth/register"),
         {},
         [](AccountModel& model) {
             return model.registerAccount(QStringLiteral("new@corvel.test"), QStringLiteral("pw-12345678"));
         }},
        {"account read", "GET", QStringLiteral("/v1/me"), signedIn,
         [](AccountModel& model) { return model.refreshAccount(); }},
        {"entitlement read", "GET", QStringLiteral("/v1/entitlement"), signedIn,
         [](AccountModel& model) -> QCoro::Task<void> { co_await model.refreshEntitlement(); }},
        {"sign-out", "POST", QStringLiteral("/v1/auth/logout"), signedIn,
         [](AccountModel& model) { return model.signOut(); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.prepare)
            testCase.prepare();
        // Preparing a signed-in case already makes requests, and earlier cases have added theirs,
        // so the wait below looks for an increase and not for a fixed count.
        const int before = requestCount(testCase.method, testCase.path);
        service_->scriptFault(testCase.method, testCase.path, standin::StandInFault::delay(100));
        // This reference dangles once the model is reset below, and from then on neither the test
        // nor the operation may use it.
        AccountModel& target = model();
        auto task = TaskHandle<void>::start(
            [&target, operation = testCase.operation](CancellationToken) { return operation(target); });
        // The request must have reached the service before the model is destroyed; otherwise the
        // operation would not be suspended at the point being tested.
        ASSERT_TRUE(spinUntil([&] { return requestCount(testCase.method, testCase.path) > before; }));
        model_.reset();
        ASSERT_TRUE(spinUntil([&] { return task.isFinished(); }));
        // The coordinator goes only after the task has finished, since the pending operation may
        // still be working through it. Removing the stored session and the faults lets the next
        // case begin signed out with a fresh model.
        coordinator_.reset();
        store_->session.reset();
        service_->clearFaults();
    }
}

TEST_F(AccountModelTest, TheQuotaLoopOutlivesADestroyedModel) {
    const QDateTime now = clock_->now();
    // The day is used up and ends in 30 seconds, so the advance by 60 below makes the loop ask for
    // the entitlement.
    setServiceEntitlement(entitlementJson(36000, 1000, 600, 600, now.addDays(20), now.addSecs(30)));
    seedStoredSession(7200);
    model().startQuotaRefresh();
    runSync(model().start());
    // The restore's own requests are dropped, so the counts below belong to the loop.
    service_->clearRequests();
    service_->scriptFault("GET", QStringLiteral("/v1/entitlement"), standin::StandInFault::delay(100));
    clock_->advance(60);
    // Once this request is seen, the loop is waiting for the delayed answer, which is the moment
    // at which the model is removed.
    ASSERT_TRUE(spinUntil([&] { return requestCount("GET", QStringLiteral("/v1/entitlement")) == 1; }));
    model_.reset();
    // The answer arrives for a model that is gone; the loop ends and asks nothing more.
    spinUntil([] { return false; }, 300);
    // Ten more minutes pass on the clock, enough to wake a loop that was still running, and the
    // count must stay at one.
    clock_->advance(600);
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/entitlement")), 1);
}

} // namespace
} // namespace corvel
