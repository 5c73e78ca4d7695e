/*
 * Runs a SystemNotificationController on a real FreedesktopNotificationCenter against a fake
 * notification server on the session bus. What the controller posts and withdraws crosses the bus
 * and is recorded by the fake in notifyCalls and closedIds; clicks and closings come back as
 * signals that the tests emit. Both directions are asynchronous, so tests await the returned task
 * or wait for a condition. To show that a signal was ignored, they send a later one that must be
 * answered and wait for that.
 */
#include "notices/MeetingDetectionPrompt.h"
#include "notices/SystemNotificationController.h"
#include "platform/FreedesktopNotificationCenter.h"

#include "support/Coro.h"
#include "support/FakeNotificationServer.h"
#include "support/LogCapture.h"

#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>

using namespace corvel;

namespace {

// Turns the event loop until the condition holds. A false result means that it never did, so
// callers assert on it.
bool waitUntil(const std::function<bool()>& condition) {
    return test::spinUntil(condition);
}

// Runs a coroutine to its end from a test body that is not a coroutine itself, and hands back its
// result. The task is moved in, so it can be awaited once.
template <typename T>
T await(QCoro::Task<T>&& task) {
    return test::runSync(std::move(task));
}

using test::FakeNotificationServer;

// SetUp() builds the server, center and controller but starts neither the server nor the
// controller, so that a test can begin with no server on the bus. Tests that need permission to
// post call startServerAndController() first.
class SystemNotificationControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests need the private session bus";
        // A fresh name for each test, so that a server never meets anything left under the name of
        // an earlier one.
        const QString suffix = QUuid::createUuid().toString(QUuid::Id128);
        server_ = std::make_unique<FakeNotificationServer>(QStringLiteral("fake-notify-") + suffix);
        center_ = std::make_unique<FreedesktopNotificationCenter>(
            QDBusConnection::sessionBus(), QStringLiteral("Corvel"), QStringLiteral("com.corvel.app"));
        // The flag is read when the center asks, so a test can bring the app to the front midway
        // by setting applicationActive_.
        center_->setApplicationActiveProvider([this] { return applicationActive_; });
        controller_ = std::make_unique<SystemNotificationController>(
            *center_, defaults_,
            QStringList{QStringLiteral("us.zoom.xos"), QStringLiteral("com.google.Chrome")});
        // Does nothing, so that no test opens the desktop's settings.
        controller_->setSettingsOpener([] {});
    }

    void TearDown() override {
        // The controller was built on *center_, so it must go before the center does. The server
        // goes last, while nothing uses it any more.
        controller_.reset();
        center_.reset();
        server_.reset();
    }

    void startServerAndController() {
        // The server has to be there before the controller starts, since start() looks for it and
        // would otherwise settle on denied.
        ASSERT_TRUE(server_->start());
        controller_->start();
        ASSERT_TRUE(waitUntil([this] {
            return controller_->authorizationState() == SystemNotificationAuthorizationState::authorized;
        }));
    }

    // Needs at least one recorded post, because constLast() must not be called on an empty list.
    // Awaiting a successful delivery first makes sure of that.
    uint lastAssignedId() const { return server_->notifyCalls.constLast().assignedId; }

    // The time is fixed, so repeated calls give equal prompts and a test can call it again to get
    // the values it expects.
    static MeetingDetectionPrompt zoomPrompt() {
        return {{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), MeetingDetectionAppKind::meeting},
                QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC)};
    }

    // Declared before the controller that is built with it, and therefore destroyed after it.
    UserDefaults defaults_;
    bool applicationActive_ = false;
    std::unique_ptr<FakeNotificationServer> server_;
    std::unique_ptr<FreedesktopNotificationCenter> center_;
    std::unique_ptr<SystemNotificationController> controller_;
};

} // namespace

TEST_F(SystemNotificationControllerTest, NoServerMeansDeniedAndAMissedMeetingAlert) {
    // Nothing owns the notification service yet, so this start has to end in denied.
    controller_->start();
    ASSERT_TRUE(waitUntil([this] {
        return controller_->authorizationState() == SystemNotificationAuthorizationState::denied;
    }));

    // The delivery fails, but the meeting is not lost: the controller keeps its app name and
    // detection time as the missed alert checked below.
    EXPECT_FALSE(await(controller_->deliverMeetingDetected(zoomPrompt())));
    ASSERT_TRUE(controller_->missedMeetingAlert());
    EXPECT_EQ(controller_->missedMeetingAlert()->appName, QStringLiteral("Zoom"));
    EXPECT_EQ(controller_->missedMeetingAlert()->detectedAt, zoomPrompt().detectedAt);
    EXPECT_FALSE(await(controller_->deliverMeetingEnded(QStringLiteral("t"), QStringLiteral("m"))));

    // A server appears: the next refresh authorises and clears the alert.
    ASSERT_TRUE(server_->start());
    controller_->refreshAuthorizationStatus();
    ASSERT_TRUE(waitUntil([this] { return !controller_->missedMeetingAlert(); }));
    EXPECT_EQ(controller_->authorizationState(), SystemNotificationAuthorizationState::authorized);
    // The alert is cleared, not posted late: the new server has received nothing.
    EXPECT_TRUE(server_->notifyCalls.isEmpty());
}

// Checks overlap (the window showing, the app coming to the front): one asked before a server came can
// answer after one asked once it was there. Its stale "denied" must not undo the newer answer, which
// left the settings page's switches dark with a server running.
TEST_F(SystemNotificationControllerTest, AnOlderAuthorizationCheckAnsweringLastChangesNothing) {
    using State = SystemNotificationAuthorizationState;
    // Keeps the changes in order. The final state alone would not show a denied that came after an
    // authorized and was then corrected.
    QList<State> states;
    QObject::connect(controller_.get(), &SystemNotificationController::authorizationStateChanged,
                     controller_.get(), [&] { states.append(controller_->authorizationState()); });
    // The older check, asked while no server runs.
    controller_->refreshAuthorizationStatus();
    // Answered after the check's first question on the same connection: the bus has said that no
    // server runs before the server takes its name.
    ASSERT_TRUE(QDBusConnection::sessionBus()
                    .interface()
                    ->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"))
                    .value());
    ASSERT_TRUE(server_->start());
    // The newer check. The older one may still be waiting for its last answer.
    controller_->refreshAuthorizationStatus();
    // Looks at the recorded changes and not at the current state, so an authorized that was
    // already overwritten still ends the wait and the check below can report it.
    ASSERT_TRUE(waitUntil([&] { return states.contains(State::authorized); }));
    // Asked after the older check's last question, so answered after it too.
    EXPECT_EQ(await(center_->authorizationStatus()), NotificationAuthorization::authorized);
    EXPECT_EQ(controller_->authorizationState(), State::authorized);
    // Under load the older check can end before the newer one is asked, and its "denied" then counts;
    // what must never happen is a "denied" after the "authorized".
    const qsizetype firstAuthorized = states.indexOf(State::authorized);
    // The search starts at the first authorized: denied then authorized passes, authorized then
    // denied fails. The wait above ensures that the start is a real index; with -1 the search
    // would begin at the last entry.
    EXPECT_EQ(states.indexOf(State::denied, firstAuthorized), -1) << ::testing::PrintToString(states);
}

// Turning notifications on asks the bus to start the server. Where none is installed the request
// fails, is logged and leaves the state denied; a server already running simply counts.
TEST_F(SystemNotificationControllerTest, TurningOnStartsTheServerOrSaysWhyNot) {
    test::LogCapture log;
    // Asked without start(), so the change of state comes from this request alone.
    controller_->requestAuthorization();
    ASSERT_TRUE(waitUntil([this] {
        return controller_->authorizationState() == SystemNotificationAuthorizationState::denied;
    }));
    EXPECT_EQ(log.matching(QStringLiteral("System notification authorization request failed")).size(), 1);

    ASSERT_TRUE(server_->start());
    controller_->requestAuthorization();
    ASSERT_TRUE(waitUntil([this] {
        return controller_->authorizationState() == SystemNotificationAuthorizationState::authorized;
    }));
    // Still the one message from the first request: with a server running, the second one logs no
    // failure.
    EXPECT_EQ(log.matching(QStringLiteral("System notification authorization request failed")).size(), 1);
}

TEST_F(SystemNotificationControllerTest, PostsWithCategoryActionsAndEscapedPlainText) {
    startServerAndController();
    EXPECT_TRUE(await(controller_->deliverMeetingDetected(zoomPrompt())));
    ASSERT_EQ(server_->notifyCalls.size(), 1);
    const auto& call = server_->notifyCalls.constFirst();
    // Zero asks the server for a new notification; any other value names the one to replace.
    EXPECT_EQ(call.replacesId, 0u);
    // The list alternates keys and labels, so six entries are three actions, with their keys at 0,
    // 2 and 4. The key "default" stands for a click on the notification itself.
    EXPECT_EQ(call.actions.size(), 6);
    EXPECT_EQ(call.actions.at(0), QStringLiteral("default"));
    EXPECT_EQ(call.actions.at(2), QStringLiteral("corvel.start-recording"));
    EXPECT_EQ(call.actions.at(4), QStringLiteral("corvel.not-now"));
    EXPECT_EQ(call.hints.value(QStringLiteral("x-corvel-category")).toString(),
              QStringLiteral("corvel.meeting-detected"));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.corvel.app"));
    // Servers may read markup in the body, so the text has to arrive escaped.
    EXPECT_EQ(call.body, zoomPrompt().subtitle(defaults_).toHtmlEscaped());

    // A title with spaces around it, a line break at its end and markup inside. It is trimmed
    // first and then escaped, and it stands on the last line of the body.
    const NotificationContent content = controller_->noteReadyContent(
        QStringLiteral("n1"), QStringLiteral("owner"), QStringLiteral("  <b>Q3</b> & plans \n"));
    EXPECT_TRUE(await(controller_->add(content, QStringLiteral("corvel.note-ready.n1"))));
    EXPECT_TRUE(server_->notifyCalls.constLast().body.endsWith(
        QStringLiteral("\n&lt;b&gt;Q3&lt;/b&gt; &amp; plans")));
}

TEST_F(SystemNotificationControllerTest, SameIdentifierReplacesAndRemovalCloses) {
    startServerAndController();
    const QUuid session = QUuid::createUuid();
    ASSERT_TRUE(
        await(controller_->deliverQuotaWarning(session, 300, QStringLiteral("5 min"), QStringLiteral("d"))));
    const uint first = lastAssignedId();
    ASSERT_TRUE(
        await(controller_->deliverQuotaWarning(session, 300, QStringLiteral("5 min"), QStringLiteral("d"))));
    // The same session and the same 300 give the same identifier, so the second post replaces the
    // first one on the screen.
    EXPECT_EQ(server_->notifyCalls.constLast().replacesId, first);
    ASSERT_TRUE(
        await(controller_->deliverQuotaWarning(session, 60, QStringLiteral("1 min"), QStringLiteral("d"))));
    // With 60 the identifier differs, so this is a new notification beside the earlier one and not
    // its replacement.
    EXPECT_EQ(server_->notifyCalls.constLast().replacesId, 0u);
    // The identifier holds the session in upper case without braces, then the number of seconds
    // after a dot.
    EXPECT_EQ(SystemNotificationController::quotaWarningIdentifier(session, 60),
              QStringLiteral("corvel.quota-warning.") + session.toString(QUuid::WithoutBraces).toUpper() +
                  QStringLiteral(".60"));

    ASSERT_TRUE(await(controller_->deliverMeetingEnded(QStringLiteral("Ended"), QStringLiteral("Stop?"))));
    const uint ended = lastAssignedId();
    controller_->removeNotification(QStringLiteral("corvel.meeting-ended"));
    // Nothing is returned to await here; the request to close crosses the bus and shows up at the
    // server later.
    ASSERT_TRUE(waitUntil([this] { return !server_->closedIds.isEmpty(); }));
    // Just the one notification is closed. The quota warnings posted above stay.
    EXPECT_EQ(server_->closedIds, QList<uint>{ended});

    ASSERT_TRUE(await(controller_->deliverMeetingDetected(zoomPrompt())));
    const uint detected = lastAssignedId();
    // Takes no identifier: it finds the notification by its kind. It adds the second entry to
    // closedIds, after the one from the removal above.
    controller_->removeMeetingDetectedNotifications();
    ASSERT_TRUE(waitUntil([this] { return server_->closedIds.size() == 2; }));
    EXPECT_EQ(server_->closedIds.constLast(), detected);
}

TEST_F(SystemNotificationControllerTest, ClicksRouteToTheirActions) {
    startServerAndController();
    QList<SystemNotificationAction> received;
    controller_->setOnAction([&](const SystemNotificationAction& action) { received.append(action); });

    struct Case {
        // A function and not a ready task, so each notification is posted when its turn comes and
        // not while the table is being built.
        std::function<QCoro::Task<bool>()> post;
        QString actionKey;
        // Empty where a click is known but must lead to nothing.
        std::optional<SystemNotificationAction> expected;
    };
    auto& controller = *controller_;
    const std::vector<Case> cases{
        {[&] { return controller.deliverMeetingDetected(zoomPrompt()); },
         QStringLiteral("corvel.start-recording"),
         SystemNotificationAction::make(SystemNotificationAction::Kind::startRecording)},
        {[&] { return controller.deliverMeetingDetected(zoomPrompt()); }, QStringLiteral("default"),
         SystemNotificationAction::make(SystemNotificationAction::Kind::openMeetingDetected)},
        {[&] { return controller.deliverMeetingEnded(QStringLiteral("t"), QStringLiteral("m")); },
         QStringLiteral("corvel.stop-recording"),
         SystemNotificationAction::make(SystemNotificationAction::Kind::stopRecording)},
        {[&] {
             // The note and its owner travel inside the notification, and a click must bring both
             // ids back in the action.
             return controller.add(
                 controller_->noteReadyContent(QStringLiteral("note-7"), QStringLiteral("owner-1"), {}),
                 QStringLiteral("corvel.note-ready.note-7"));
         },
         QStringLiteral("default"),
         SystemNotificationAction::openNote(QStringLiteral("note-7"), QStringLiteral("owner-1"))},
        {[&] {
             // The true makes it the restartable kind, which is the one that offers a new
             // recording.
             return controller.add(controller_->recordingStoppedContent(QStringLiteral("m"), true),
                                   QStringLiteral("corvel.recording-stopped"));
         },
         QStringLiteral("corvel.start-new-recording"),
         SystemNotificationAction::make(SystemNotificationAction::Kind::startNewRecording)},
        {[&] {
             // The condition is asked before posting; true lets the notification through.
             return controller.deliverAllowanceRestored(QStringLiteral("t"), QStringLiteral("m"),
                                                        [] { return true; });
         },
         QStringLiteral("default"), SystemNotificationAction::make(SystemNotificationAction::Kind::openHome)},
        {[&] {
             // A quota warning informs and leads nowhere, so clicking on it yields no action.
             return controller.deliverQuotaWarning(QUuid::createUuid(), 60, QStringLiteral("t"),
                                                   QStringLiteral("d"));
         },
         QStringLiteral("default"), std::nullopt},
    };
    for (const Case& c : cases) {
        received.clear();
        // Awaited before the click, because lastAssignedId() must already name this notification.
        ASSERT_TRUE(await(c.post()));
        server_->emitActionInvoked(lastAssignedId(), c.actionKey);
        // A genuine click on a known notification always answers something,
        // so wait for a marker click afterwards to know the first was handled.
        ASSERT_TRUE(await(controller.deliverMeetingEnded(QStringLiteral("t"), QStringLiteral("m"))));
        // Signals from one sender arrive in the order they were sent, so once this answer is in,
        // the click before it has been dealt with, whether it produced an action or not.
        server_->emitActionInvoked(lastAssignedId(), QStringLiteral("corvel.keep-recording"));
        ASSERT_TRUE(waitUntil([&] {
            return !received.isEmpty() &&
                   received.constLast().kind() == SystemNotificationAction::Kind::keepRecording;
        }));
        // Drops the marker's answer; whatever is left came from the click under test.
        received.removeLast();
        if (c.expected) {
            // Exactly one, so a click that is answered twice fails as well.
            ASSERT_EQ(received.size(), 1) << c.actionKey.toStdString();
            EXPECT_EQ(received.constFirst(), *c.expected);
        } else {
            EXPECT_TRUE(received.isEmpty());
        }
    }
}

TEST_F(SystemNotificationControllerTest, ClickFromANonOwnerOrForAnUnknownIdIsIgnored) {
    startServerAndController();
    QList<SystemNotificationAction> received;
    controller_->setOnAction([&](const SystemNotificationAction& action) { received.append(action); });
    ASSERT_TRUE(await(controller_->deliverMeetingDetected(zoomPrompt())));
    const uint id = lastAssignedId();

    const QString intruderName = QStringLiteral("intruder-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // A connection of its own has another sender name on the bus than the server has.
        QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, intruderName);
        // The id and the action are both real, so the sender is the only thing wrong with this
        // click.
        FakeNotificationServer::emitActionInvokedFrom(intruder, id, QStringLiteral("corvel.start-recording"));
    }
    // The block has released its handle by now. A connection closes only when the last handle to
    // it is gone.
    QDBusConnection::disconnectFromBus(intruderName);
    // The opposite case: the right sender, but an id that was never handed out.
    server_->emitActionInvoked(id + 100, QStringLiteral("corvel.start-recording"));
    // A genuine click, sent last. Its action differs from the one in the two bad clicks, so the
    // result shows which of them got through.
    server_->emitActionInvoked(id, QStringLiteral("corvel.not-now"));

    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    // The whole list is compared: one entry from either of the ignored clicks would make it longer
    // or different.
    EXPECT_EQ(received, QList<SystemNotificationAction>{SystemNotificationAction::make(
                            SystemNotificationAction::Kind::dismissMeetingPrompt)});
}

TEST_F(SystemNotificationControllerTest, ActionsBeforeTheHandlerReplayOnlyTheLastOnce) {
    startServerAndController();
    ASSERT_TRUE(await(controller_->deliverMeetingEnded(QStringLiteral("t"), QStringLiteral("m"))));
    const uint id = lastAssignedId();
    // Two clicks with no handler set. The second takes the place of the first, and they are not
    // queued.
    server_->emitActionInvoked(id, QStringLiteral("corvel.stop-recording"));
    server_->emitActionInvoked(id, QStringLiteral("corvel.keep-recording"));
    // Waits for the second click by its kind. Waiting for just some pending action could end on
    // the first and leave the other still on its way.
    ASSERT_TRUE(waitUntil([this] {
        return controller_->pendingAction() &&
               controller_->pendingAction()->kind() == SystemNotificationAction::Kind::keepRecording;
    }));

    QList<SystemNotificationAction> received;
    // The pending action is handed over within this call; the next line checks it without a turn
    // of the loop.
    controller_->setOnAction([&](const SystemNotificationAction& action) { received.append(action); });
    EXPECT_EQ(received, QList<SystemNotificationAction>{
                            SystemNotificationAction::make(SystemNotificationAction::Kind::keepRecording)});
    EXPECT_FALSE(controller_->pendingAction());
    // Writes to the same list, so a size that stays at 1 shows that the action was not replayed to
    // the second handler.
    controller_->setOnAction([&](const SystemNotificationAction& action) { received.append(action); });
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SystemNotificationControllerTest, OwnKindsStayOffTheScreenWhileTheAppIsActive) {
    startServerAndController();
    // Posted while the app is not active, so it does reach the screen and gets an id.
    ASSERT_TRUE(await(controller_->add(controller_->signedOutContent(QStringLiteral("Old reason")),
                                       QStringLiteral("corvel.signed-out"))));
    const uint stale = lastAssignedId();

    // Held, and the older notification of that identifier is withdrawn rather than left with its text.
    applicationActive_ = true;
    // The controller reports success although nothing is shown: being held while the app is active
    // does not count as a failed delivery.
    EXPECT_TRUE(await(controller_->add(controller_->signedOutContent(QStringLiteral("New reason")),
                                       QStringLiteral("corvel.signed-out"))));
    // Still the first post alone; the new text was never sent.
    EXPECT_EQ(server_->notifyCalls.size(), 1);
    ASSERT_TRUE(waitUntil([this] { return !server_->closedIds.isEmpty(); }));
    EXPECT_EQ(server_->closedIds, QList<uint>{stale});
    // Asked of the center directly, which tells a held notification from a posted one where the
    // controller's answer is a plain true.
    EXPECT_EQ(await(center_->add(QStringLiteral("corvel.signed-out"),
                                 controller_->signedOutContent(QStringLiteral("Again")))),
              NotificationDelivery::heldWhileActive);

    // A category that is not one of the app's own. Such a notification is posted even while the
    // app is active.
    NotificationContent foreign;
    foreign.title = QStringLiteral("Other");
    foreign.categoryIdentifier = QStringLiteral("elsewhere");
    EXPECT_EQ(await(center_->add(QStringLiteral("other"), foreign)), NotificationDelivery::posted);
    // The old signed-out notice and the foreign one. The two held ones are not among them, and
    // nothing more was closed.
    EXPECT_EQ(server_->notifyCalls.size(), 2);
    EXPECT_EQ(server_->closedIds.size(), 1);
}

TEST_F(SystemNotificationControllerTest, OnlyTheServerClosesItsNotifications) {
    startServerAndController();
    ASSERT_TRUE(await(controller_->deliverMeetingEnded(QStringLiteral("t"), QStringLiteral("m"))));
    const uint id = lastAssignedId();
    const QString identifier = QStringLiteral("corvel.meeting-ended");

    // A closed signal from another connection leaves the notification known: posting again replaces it.
    const QString intruderName = QStringLiteral("intruder-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, intruderName);
        // A real id again, sent by a connection that is not the server's.
        FakeNotificationServer::emitNotificationClosedFrom(intruder, id);
    }
    QDBusConnection::disconnectFromBus(intruderName);
    // The server's own signal for an id it never gave us is ignored too; it also marks the point by
    // which the intruder's signal was handled.
    server_->emitNotificationClosed(id + 100);
    ASSERT_TRUE(await(controller_->deliverMeetingEnded(QStringLiteral("t"), QStringLiteral("m"))));
    // The old id is still known and offered for replacement, so neither the intruder's signal nor
    // the one for an unknown id removed it.
    EXPECT_EQ(server_->notifyCalls.constLast().replacesId, id);

    // The same signal for the same id, this time from the server itself, and now it counts.
    server_->emitNotificationClosed(id);
    // Waits until the center has forgotten the notification. Posting any earlier could still offer
    // the old id.
    ASSERT_TRUE(
        waitUntil([this, &identifier] { return !center_->deliveredIdentifiers().contains(identifier); }));
    ASSERT_TRUE(await(controller_->deliverMeetingEnded(QStringLiteral("t"), QStringLiteral("m"))));
    // The closed notification is gone, so there is nothing to replace and the post starts a new
    // one.
    EXPECT_EQ(server_->notifyCalls.constLast().replacesId, 0u);
}

TEST_F(SystemNotificationControllerTest, ANewServerVoidsTheIdsOfTheOldOne) {
    startServerAndController();
    QList<SystemNotificationAction> received;
    controller_->setOnAction([&](const SystemNotificationAction& action) { received.append(action); });
    ASSERT_TRUE(await(controller_->deliverMeetingEnded(QStringLiteral("t"), QStringLiteral("m"))));
    const uint oldId = lastAssignedId();

    // The first server leaves the bus before the next one starts, so that the service can pass
    // from one to the other.
    server_->stop();
    FakeNotificationServer next(QStringLiteral("fake-notify-next-") +
                                QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(next.start());
    // The change of server reaches the center as a signal. Until it is handled, the ids of the old
    // server still count as delivered.
    ASSERT_TRUE(waitUntil([this] { return center_->deliveredIdentifiers().isEmpty(); }));

    // The new server numbers afresh: its id equal to an old one means another notification.
    next.emitActionInvoked(oldId, QStringLiteral("corvel.stop-recording"));
    ASSERT_TRUE(await(controller_->deliverMeetingEnded(QStringLiteral("t"), QStringLiteral("m"))));
    ASSERT_EQ(next.notifyCalls.size(), 1);
    // The same identifier as before, yet nothing is replaced: the new server must not be handed an
    // id of the old one.
    EXPECT_EQ(next.notifyCalls.constFirst().replacesId, 0u);
    next.emitActionInvoked(next.notifyCalls.constFirst().assignedId, QStringLiteral("corvel.keep-recording"));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    // Keep-recording alone: the stop-recording click that named the old id was sent first and has
    // left no trace.
    EXPECT_EQ(received, QList<SystemNotificationAction>{
                            SystemNotificationAction::make(SystemNotificationAction::Kind::keepRecording)});
}

TEST_F(SystemNotificationControllerTest, SecondStartRegistersNothing) {
    startServerAndController();
    EXPECT_EQ(center_->categories().size(), 8);
    // Emptied on purpose. A second start that registered again would fill the list, while one that
    // does nothing leaves it empty.
    center_->setCategories({});
    controller_->start();
    EXPECT_TRUE(center_->categories().isEmpty());
    // The delegate set by the first start is still in place.
    EXPECT_EQ(center_->delegate(), controller_.get());
}

TEST_F(SystemNotificationControllerTest, AllowanceRestoredIsNotPostedWhenTheAccountChanged) {
    startServerAndController();
    // The condition is asked before posting and answers false, so the delivery reports false and
    // the server hears nothing.
    EXPECT_FALSE(await(controller_->deliverAllowanceRestored(QStringLiteral("t"), QStringLiteral("m"),
                                                             [] { return false; })));
    EXPECT_TRUE(server_->notifyCalls.isEmpty());
}

TEST(SystemNotificationActionTest, ResolutionTable) {
    using Kind = SystemNotificationAction::Kind;
    const auto make = [](Kind kind) { return std::optional(SystemNotificationAction::make(kind)); };
    const std::optional<QString> note = QStringLiteral("n");
    const std::optional<QString> owner = QStringLiteral("o");
    struct Case {
        const char* action;
        const char* category;
        std::optional<QString> noteID;
        std::optional<QString> ownerID;
        std::optional<SystemNotificationAction> expected;
    };
    // A button's own key decides by itself: not-now dismisses the meeting prompt even under the
    // meeting-ended category. With "default" the category decides, and opening a note needs both
    // its id and its owner. An unknown key gives nothing, even with a known category.
    const std::vector<Case> cases{
        {"corvel.start-recording", "anything", {}, {}, make(Kind::startRecording)},
        {"corvel.not-now", "corvel.meeting-ended", {}, {}, make(Kind::dismissMeetingPrompt)},
        {"corvel.stop-recording", "", {}, {}, make(Kind::stopRecording)},
        {"corvel.keep-recording", "", {}, {}, make(Kind::keepRecording)},
        {"corvel.start-new-recording", "", {}, {}, make(Kind::startNewRecording)},
        {"corvel.unknown", "corvel.meeting-detected", {}, {}, std::nullopt},
        {"default", "corvel.meeting-detected", {}, {}, make(Kind::openMeetingDetected)},
        {"default", "corvel.meeting-ended", {}, {}, make(Kind::openMeetingEnded)},
        {"default", "corvel.recording-stopped", {}, {}, make(Kind::openRecordingStopped)},
        {"default", "corvel.recording-stopped.restartable", {}, {}, make(Kind::openRecordingStopped)},
        {"default", "corvel.note-ready", note, owner, SystemNotificationAction::openNote(*note, *owner)},
        {"default", "corvel.note-ready", note, {}, std::nullopt},
        {"default", "corvel.note-ready", {}, owner, std::nullopt},
        {"default", "corvel.signed-out", {}, {}, make(Kind::openHome)},
        {"default", "corvel.allowance-restored", {}, {}, make(Kind::openHome)},
        {"default", "corvel.quota-warning", {}, {}, std::nullopt},
        {"default", "foreign", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // resolve() is static and works on the strings alone, so this table needs neither bus nor
        // server.
        EXPECT_EQ(SystemNotificationAction::resolve(QString::fromLatin1(c.action),
                                                    QString::fromLatin1(c.category), c.noteID, c.ownerID),
                  c.expected)
            << c.action << " " << c.category;
    }
    // Equality has to look at the note id as well. If it compared kinds alone, the openNote cases
    // would also pass for the wrong note.
    EXPECT_NE(SystemNotificationAction::openNote(QStringLiteral("a"), QStringLiteral("o")),
              SystemNotificationAction::openNote(QStringLiteral("b"), QStringLiteral("o")));
}

TEST_F(SystemNotificationControllerTest, BlankTextsFallBackToTheirKeysAndUserInfoStaysTyped) {
    // Content is built without a server, so nothing is started in this test.
    const auto blankTitle =
        controller_->noteReadyContent(QStringLiteral("n"), QStringLiteral("o"), QStringLiteral("   "));
    const auto noTitle = controller_->noteReadyContent(QStringLiteral("n"), QStringLiteral("o"), {});
    // A title of spaces counts as no title at all. The body then has no second line, unlike the
    // one with a real title, which adds a line break before it.
    EXPECT_EQ(blankTitle.body, noTitle.body);
    EXPECT_FALSE(blankTitle.body.contains(QLatin1Char('\n')));
    EXPECT_EQ(blankTitle.userInfo.value(QStringLiteral("ownerID")).toString(), QStringLiteral("o"));

    // The same rule for the reason: blank text gives the body that is used when there is no
    // reason.
    EXPECT_EQ(controller_->signedOutContent(QStringLiteral(" \n")).body,
              controller_->signedOutContent(std::nullopt).body);
    // A real reason is trimmed and becomes the whole body.
    EXPECT_EQ(controller_->signedOutContent(QStringLiteral(" Revoked ")).body, QStringLiteral("Revoked"));
    // The flag picks the category, and with it whether the notification offers to start a new
    // recording.
    EXPECT_EQ(controller_->recordingStoppedContent(QStringLiteral("m"), false).categoryIdentifier,
              QStringLiteral("corvel.recording-stopped"));
    EXPECT_EQ(controller_->recordingStoppedContent(QStringLiteral("m"), true).categoryIdentifier,
              QStringLiteral("corvel.recording-stopped.restartable"));
}
