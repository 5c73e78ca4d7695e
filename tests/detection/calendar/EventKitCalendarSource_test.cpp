/*
 * Checks the calendar source against a real Evolution Data Server on a private session bus, and
 * against a bus that is absent or frozen. The EventKitCalendarSourceTest cases prepare an
 * environment and run this same executable again, filtered to one EventKitCalendarSourceChild
 * case, because the bus address, home folder and time zone have to be in place before the
 * libraries first read them. The child does the calendar work, and the parent judges it by exit
 * code and output. An EDSBus has to outlive the child that uses it and be gone before its
 * temporary folder is removed.
 */
#include "detection/calendar/EventKitCalendarSource.h"
#include "support/Coro.h"

#include <libecal/libecal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>

using corvel::CalendarAccess;
using corvel::CalendarEvent;

namespace {

// Marks a process started by runChild(). Without it the child cases skip, so an ordinary run does
// not write test events into the calendar of the user's own session.
constexpr char kChildVariable[] = "CORVEL_EDS_TEST_CHILD";

// A session bus of the test's own, in whose environment (the temporary HOME and XDG folders, memory
// settings) Evolution Data Server starts by D-Bus activation. EDS's services are not children of
// the bus: they are stopped by the pids the bus reports, then the bus.
class EDSBus {
public:
    explicit EDSBus(const QString& root) {
        environment_ = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const QString folder = root + QLatin1Char('/') + QString::fromLatin1(name);
            QDir().mkpath(folder);
            // Owner-only access is what the XDG rules demand of the runtime folder; the other
            // folders simply get the same.
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment_.insert(QString::fromLatin1(name), folder);
        }
        environment_.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        // The socket lies inside root, so root has to be short: a Unix socket path is limited to
        // about 108 bytes on Linux.
        address_ = QStringLiteral("unix:path=") + root + QStringLiteral("/bus");
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        daemon_.setProcessEnvironment(environment_);
        // With --nofork the daemon stays the direct child, so processId() is the pid to signal.
        // Services it activates inherit the environment set just above.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--address=") + address_, QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(20000)) {
            // The address is printed to standard output once the daemon listens, so the first
            // output means clients can connect.
            daemon_.waitForReadyRead(20000);
        }
    }
    ~EDSBus() {
        // Comes first because the service pids are asked from the bus, which has to be still
        // running.
        stopActivatedServices();
        if (daemon_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(daemon_.processId()), SIGTERM);
            daemon_.waitForFinished(20000);
        }
    }
    EDSBus(const EDSBus&) = delete;
    EDSBus& operator=(const EDSBus&) = delete;

    // A constructor cannot report failure through ASSERT, so callers check this before using the
    // bus.
    bool isRunning() const { return daemon_.state() == QProcess::Running; }
    qint64 processId() const { return daemon_.processId(); }
    QProcessEnvironment environment() const { return environment_; }

private:
    // Lists the names on the bus, keeps those starting with org.gnome.evolution, asks the bus for
    // the pid behind each and sends it SIGTERM. If the bus cannot be reached or a call fails, the
    // list is empty or the pid invalid, and nothing is signalled.
    void stopActivatedServices() {
        const QString name = QStringLiteral("eds-test-cleanup");
        {
            // The inner block destroys this connection object before disconnectFromBus(), which Qt
            // requires when a named connection is closed.
            QDBusConnection bus = QDBusConnection::connectToBus(address_, name);
            if (bus.isConnected()) {
                const QDBusMessage list = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
                const QDBusReply<QStringList> names = bus.call(list, QDBus::Block, 5000);
                for (const QString& service : names.value()) {
                    if (!service.startsWith(QLatin1String("org.gnome.evolution"))) {
                        continue;
                    }
                    QDBusMessage pidCall = QDBusMessage::createMethodCall(
                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
                    pidCall << service;
                    const QDBusReply<uint> pid = bus.call(pidCall, QDBus::Block, 5000);
                    // Zero has to be kept out: kill() with pid 0 signals the caller's whole
                    // process group.
                    if (pid.isValid() && pid.value() > 0) {
                        ::kill(static_cast<pid_t>(pid.value()), SIGTERM);
                    }
                }
            }
        }
        QDBusConnection::disconnectFromBus(name);
    }

    QProcessEnvironment environment_;
    QString address_;
    QProcess daemon_;
};

// Runs the named child test in a process whose session bus is `environment`'s.
void runChild(const QProcessEnvironment& environment, const char* test) {
    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    // GLib has no frame pointers: only the slow unwinder sees past g_malloc0 to the library function
    // that a leak suppression names.
    const QString sanitizer = childEnvironment.value(QStringLiteral("ASAN_OPTIONS"));
    // Appends to options already set: "detect_leaks=1" becomes
    // "detect_leaks=1:fast_unwind_on_malloc=0", and an unset variable gives the new option alone.
    childEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                            (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) +
                                QStringLiteral("fast_unwind_on_malloc=0"));
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=EventKitCalendarSourceChild.") + QString::fromLatin1(test)});
    // A failed ASSERT leaves runChild() but not the test that called it, so callers go on to their
    // cleanup.
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString()
                                   << QString::fromUtf8(child.readAllStandardError()).toStdString();
    // The exit code is also 0 when the filter matches nothing or the case skips itself, so the
    // summary has to show one passed test.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// A moment in December 2026: utc(9, 3, 15) is 03:15 UTC on the 9th.
QDateTime utc(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::UTC);
}

// Writes one event into the built-in local calendar, as a desktop calendar application would.
void writeEvent(ECalClient* client, const char* text) {
    ICalComponent* component = i_cal_component_new_from_string(text);
    ASSERT_NE(component, nullptr);
    GError* error = nullptr;
    gchar* uid = nullptr;
    const gboolean written =
        e_cal_client_create_object_sync(client, component, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error);
    EXPECT_TRUE(written) << (error ? error->message : "");
    g_clear_error(&error);
    // The uid is returned as a string the caller owns, and is still null if the write failed;
    // g_free() accepts both.
    g_free(uid);
    g_object_unref(component);
}

TEST(EventKitCalendarSourceChild, ReadsTheLocalCalendar) {
    if (qEnvironmentVariableIsEmpty(kChildVariable)) {
        GTEST_SKIP() << "runs only as the child of EventKitCalendarSourceTest";
    }
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    ASSERT_NE(registry, nullptr) << (error ? error->message : "");
    ESource* local = e_source_registry_ref_builtin_calendar(registry);
    ASSERT_NE(local, nullptr);
    EClient* client = e_cal_client_connect_sync(local, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                static_cast<guint32>(-1), nullptr, &error);
    ASSERT_NE(client, nullptr) << (error ? error->message : "");
    // Falls on 1, 8, 15 and 22 December and onwards at 10:00 UTC. The second attendee has no CN,
    // so the address has to stand in for the name.
    writeEvent(E_CAL_CLIENT(client), "BEGIN:VEVENT\r\nUID:weekly-sync\r\nSUMMARY:Weekly sync\r\n"
                                     "DTSTART:20261201T100000Z\r\nDTEND:20261201T103000Z\r\n"
                                     "RRULE:FREQ=WEEKLY;COUNT=10\r\n"
                                     "ATTENDEE;CN=Ana:mailto:ana@example.com\r\n"
                                     "ATTENDEE:mailto:bob@example.com\r\n"
                                     "ATTENDEE;CN=Cy:mailto:cy@example.com\r\n"
                                     "END:VEVENT\r\n");
    // Floating: 10:00 wherever the user is; the child runs in Asia/Jakarta (UTC+7).
    writeEvent(E_CAL_CLIENT(client), "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Stand-up\r\n"
                                     "DTSTART:20261202T100000\r\nDTEND:20261202T101500\r\n"
                                     "RRULE:FREQ=WEEKLY;COUNT=3\r\n"
                                     "END:VEVENT\r\n");
    writeEvent(E_CAL_CLIENT(client), "BEGIN:VEVENT\r\nUID:offsite\r\nSUMMARY:Offsite\r\n"
                                     "DTSTART;VALUE=DATE:20261210\r\nDTEND;VALUE=DATE:20261211\r\n"
                                     "END:VEVENT\r\n");
    g_object_unref(client);
    g_object_unref(local);
    g_object_unref(registry);

    corvel::EventKitCalendarSource source;
    EXPECT_EQ(corvel::test::runSync(source.access(), 120000), CalendarAccess::authorized);
    EXPECT_EQ(corvel::test::runSync(source.requestAccess(), 120000), CalendarAccess::authorized);
    // The window runs from midnight on the 7th to midnight on the 22nd. It takes in the weekly
    // meetings of the 8th and 15th but not the 22nd at 10:00, the stand-ups of the 9th and 16th,
    // and the all-day event of the 10th.
    const QList<CalendarEvent> events = corvel::test::runSync(source.events(utc(7, 0), utc(22, 0)), 120000);

    QList<CalendarEvent> weekly;
    QList<CalendarEvent> floating;
    QList<CalendarEvent> allDay;
    // Whatever has neither of the two known titles lands in allDay, so an unexpected event breaks
    // the size check on that list.
    for (const CalendarEvent& event : events) {
        if (event.title == QStringLiteral("Stand-up")) {
            floating.append(event);
        } else {
            (event.title == QStringLiteral("Weekly sync") ? weekly : allDay).append(event);
        }
    }
    ASSERT_EQ(floating.size(), 2);
    // Sorted here so that the checks do not depend on the order in which the source returns
    // events.
    std::sort(floating.begin(), floating.end(),
              [](const auto& a, const auto& b) { return a.start < b.start; });
    EXPECT_EQ(floating.at(0).start, utc(9, 3)) << "10:00 in Jakarta, not 10:00 UTC";
    EXPECT_EQ(floating.at(0).end, utc(9, 3, 15));
    EXPECT_EQ(floating.at(1).start, utc(16, 3));
    ASSERT_EQ(weekly.size(), 2);
    std::sort(weekly.begin(), weekly.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    EXPECT_EQ(weekly.at(0).start, utc(8, 10));
    EXPECT_EQ(weekly.at(0).end, utc(8, 10, 30));
    EXPECT_EQ(weekly.at(1).start, utc(15, 10));
    // Occurrences of one recurring event need ids of their own, or they could not be told apart.
    EXPECT_NE(weekly.at(0).id, weekly.at(1).id);
    for (const CalendarEvent& instance : weekly) {
        EXPECT_EQ(instance.attendeeNames, (QStringList{"Ana", "bob@example.com", "Cy"}));
        EXPECT_EQ(instance.attendeeCount, 3);
        EXPECT_FALSE(instance.isAllDay);
    }
    ASSERT_EQ(allDay.size(), 1);
    EXPECT_EQ(allDay.front().title, QStringLiteral("Offsite"));
    EXPECT_TRUE(allDay.front().isAllDay);
}

TEST(EventKitCalendarSourceChild, NoRegistry) {
    if (qEnvironmentVariableIsEmpty(kChildVariable)) {
        GTEST_SKIP() << "runs only as the child of EventKitCalendarSourceTest";
    }
    corvel::EventKitCalendarSource source;
    // With no bus to reach, access reads as unavailable and the query gives an empty list.
    EXPECT_EQ(corvel::test::runSync(source.access(), 60000), CalendarAccess::unavailable);
    EXPECT_TRUE(corvel::test::runSync(source.events(utc(7, 0), utc(22, 0)), 60000).isEmpty());
}

TEST(EventKitCalendarSourceChild, GoesWithoutWaitingOnAFrozenBus) {
    if (qEnvironmentVariableIsEmpty(kChildVariable)) {
        GTEST_SKIP() << "runs only as the child of EventKitCalendarSourceTest";
    }
    const pid_t bus = static_cast<pid_t>(qEnvironmentVariableIntValue("CORVEL_EDS_BUS_PID"));
    // An unset or unreadable variable gives 0, and stopping pid 0 would freeze this process's own
    // group.
    ASSERT_GT(bus, 0);
    auto source = std::make_unique<corvel::EventKitCalendarSource>();
    // Establishes that the source works before the bus is frozen, so the teardown is tested on a
    // source already in use.
    ASSERT_EQ(corvel::test::runSync(source->access(), 120000), CalendarAccess::authorized);

    // The bus stops answering while a read of the calendars is on its way, and another is queued.
    ASSERT_EQ(::kill(bus, SIGSTOP), 0);
    auto reading = corvel::test::startTask(source->events(utc(7, 0), utc(22, 0)));
    auto queued = corvel::test::startTask(source->events(utc(7, 0), utc(22, 0)));
    // Gives the first read time to get under way before the source is destroyed.
    QThread::msleep(300);
    // A D-Bus call gives up after 25 s on its own: the source must be gone long before that.
    std::atomic<bool> gone{false};
    // Destruction runs on a second thread so that this one can time it. No ASSERT may stand
    // between here and join(), because destroying a joinable std::thread ends the process.
    std::thread teardown([&] {
        source.reset();
        gone = true;
    });
    const bool goneInTime = corvel::test::spinUntil([&] { return gone.load(); }, 10000);
    ::kill(bus, SIGCONT);
    // The bus is resumed before the join, so a teardown stuck on it can still finish and the test
    // reports a failure instead of hanging.
    teardown.join();
    EXPECT_TRUE(goneInTime) << "the calendar source waited on the frozen bus";
    // Both reads have to complete even though their source is gone.
    ASSERT_TRUE(corvel::test::spinUntil([&] { return reading->done() && queued->done(); }, 30000));
}

TEST(EventKitCalendarSourceTest, ReadsEventsWrittenIntoTheDesktopCalendar) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Declared after root and so destroyed before it: the services and the daemon stop while their
    // folders still exist.
    const EDSBus bus(root.path());
    ASSERT_TRUE(bus.isRunning());
    // A zone away from UTC, so floating times that were read as UTC show.
    QProcessEnvironment environment = bus.environment();
    // Changes a copy that goes to the child alone; the daemon has already started with its own
    // environment.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Jakarta"));
    runChild(environment, "ReadsTheLocalCalendar");
}

TEST(EventKitCalendarSourceTest, QuittingNeverWaitsOnAFrozenCalendar) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const EDSBus bus(root.path());
    ASSERT_TRUE(bus.isRunning());
    QProcessEnvironment environment = bus.environment();
    // The daemon is the parent's child, so the process that freezes it has to be told its pid.
    environment.insert(QStringLiteral("CORVEL_EDS_BUS_PID"), QString::number(bus.processId()));
    // If the child ends with the bus still stopped, SIGTERM would stay pending and the bus's
    // destructor would wait in vain, hence the SIGCONT that follows.
    runChild(environment, "GoesWithoutWaitingOnAFrozenBus");
    // Whatever the child did, the bus runs again for its own shutdown.
    ::kill(static_cast<pid_t>(bus.processId()), SIGCONT);
}

TEST(EventKitCalendarSourceTest, WithoutARegistryAccessIsUnavailable) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Names a socket that does not exist. Merely leaving the variable out could let GLib find the
    // user's real bus through XDG_RUNTIME_DIR.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("HOME"), root.path());
    runChild(environment, "NoRegistry");
}

} // namespace
