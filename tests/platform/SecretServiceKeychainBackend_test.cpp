#include "foundation/AppInfo.h"
#include "foundation/KeychainStore.h"
#include "foundation/SerialWorker.h"
#include "foundation/Text.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

#include <libsecret/secret.h>

using namespace corvel;

// These tests talk to the Secret Service of the private session bus that scripts/test starts
// (gnome-keyring, unlocked). Keychain calls block, so they run on a worker as in the application.
namespace {

constexpr char kChildVariable[] = "CORVEL_KEYCHAIN_CHILD";

bool hasSessionBus() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

QString secretToolLookup(const QString& service, const QString& account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"), service,
                                               QStringLiteral("account"), account});
    if (!tool.waitForFinished(20000))
        return QStringLiteral("<secret-tool hung>");
    return QString::fromUtf8(tool.readAllStandardOutput());
}

class SecretServiceKeychainTest : public ::testing::Test {
protected:
    template <typename Fn>
    auto run(Fn fn) {
        return test::runSync(worker_.run(std::move(fn)));
    }

    void SetUp() override {
        if (!hasSessionBus())
            GTEST_SKIP() << "no session bus: run through scripts/test";
        run([store = store_] {
            store.deleteItem(KeychainStore::kDeviceIDKey);
            store.deleteSession();
        });
    }

    SerialWorker worker_{QStringLiteral("keychain-test")};
    KeychainStore store_{std::make_shared<SecretServiceKeychainBackend>()};
};

} // namespace

TEST_F(SecretServiceKeychainTest, DeviceIDIsCreatedOnceFoundBySecretToolAndRotated) {
    const QString first = run([store = store_] { return store.loadOrCreateDeviceID(); });
    ASSERT_TRUE(text::parseUUID(first).has_value()) << first.toStdString();
    EXPECT_EQ(first, first.toUpper());
    EXPECT_EQ(run([store = store_] { return store.loadOrCreateDeviceID(); }), first);
    EXPECT_EQ(store_.service(), KeychainStore::service(AppInfo::main().bundleIdentifier()));
    EXPECT_EQ(secretToolLookup(store_.service(), QStringLiteral("DeviceID_v1")), first);

    const QString rotated = run([store = store_] { return store.rotateDeviceID(); });
    EXPECT_NE(rotated, first);
    EXPECT_EQ(run([store = store_] { return store.loadOrCreateDeviceID(); }), rotated);
    EXPECT_EQ(secretToolLookup(store_.service(), QStringLiteral("DeviceID_v1")), rotated);
}

TEST_F(SecretServiceKeychainTest, ItemsAreUpdatedInPlaceAndDeleted) {
    const QByteArray binary("\x00\x01\xfe{\"a\":1}", 10);
    EXPECT_TRUE(run([store = store_, binary] { return store.saveSessionData(binary); }));
    EXPECT_EQ(run([store = store_] { return store.loadSessionData(); }), binary);
    EXPECT_TRUE(run([store = store_] { return store.saveSessionData("second"); }));
    EXPECT_EQ(run([store = store_] { return store.loadSessionData(); }), QByteArray("second"));

    // Other flavours' items are separate.
    KeychainStore staging(std::make_shared<SecretServiceKeychainBackend>(),
                          QStringLiteral("divuzororedar.staging"));
    EXPECT_EQ(run([staging] { return staging.loadSessionData(); }), std::nullopt);

    run([store = store_] { store.deleteSession(); });
    EXPECT_EQ(run([store = store_] { return store.loadSessionData(); }), std::nullopt);
    EXPECT_TRUE(secretToolLookup(store_.service(), QStringLiteral("Session_v1")).isEmpty());
}

// Runs in a child process whose session bus is a dead socket: the store must neither find a Secret
// Service nor write the identifier anywhere else.
TEST(SecretServiceUnavailableTest, ChildProcess) {
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs only as the child of SecretServiceUnavailableTest.LogsAndLeavesNoSecretFile";
    KeychainStore store(std::make_shared<SecretServiceKeychainBackend>());
    const QString deviceID = store.loadOrCreateDeviceID();
    const QString rotated = store.rotateDeviceID();
    std::cout << "DEVICE_ID=" << deviceID.toStdString() << "\nROTATED=" << rotated.toStdString() << std::endl;
}

TEST(SecretServiceUnavailableTest, LogsAndLeavesNoSecretFile) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-bus")));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString folder = root.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(name), folder);
    }
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.corvel.app.*=true"));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SecretServiceUnavailableTest.ChildProcess")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString() << errors.toStdString();

    const auto valueOf = [&](const QString& name) {
        const QRegularExpression pattern(name + QStringLiteral("=([0-9A-F-]{36})"));
        return pattern.match(output).captured(1);
    };
    const QString deviceID = valueOf(QStringLiteral("DEVICE_ID"));
    const QString rotated = valueOf(QStringLiteral("ROTATED"));
    ASSERT_FALSE(deviceID.isEmpty()) << output.toStdString();
    ASSERT_FALSE(rotated.isEmpty());
    EXPECT_GE(errors.count(QStringLiteral(
                  "keychain.device_id_write_failed \u2014 next sign-in will register a new device")),
              2)
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("keychain.unavailable account=DeviceID_v1")))
        << errors.toStdString();

    QDirIterator files(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains(deviceID.toUtf8())) << file.fileName().toStdString();
        EXPECT_FALSE(content.contains(rotated.toUtf8())) << file.fileName().toStdString();
    }
}

namespace {

constexpr char kLockedChildVariable[] = "CORVEL_KEYCHAIN_LOCKED_CHILD";

// A session bus and an unlocked gnome-keyring of this test's own, so that locking the keyring does
// not lock it for every other test.
class PrivateKeyring {
public:
    PrivateKeyring() {
        for (const char* name : {"data", "run", "home"})
            QDir().mkpath(dir_.filePath(QString::fromLatin1(name)));
        bus_.setProgram(QStringLiteral("dbus-daemon"));
        bus_.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
             QStringLiteral("--address=unix:tmpdir=") + dir_.path(), QStringLiteral("--print-address=1")});
        bus_.start();
        if (!bus_.waitForStarted(10000))
            return;
        while (!bus_.canReadLine() && bus_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();

        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
        environment_.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
        keyring_.setProcessEnvironment(environment_);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                        QStringLiteral("--components=secrets")});
        if (!keyring_.waitForStarted(10000))
            return;
        keyring_.write("test-keyring-password");
        keyring_.waitForBytesWritten(10000);
        keyring_.closeWriteChannel();
        QDBusConnection connection = QDBusConnection::connectToBus(address_, QStringLiteral("keyring-probe"));
        for (int i = 0; i < 100 && !ready_; ++i) {
            ready_ = connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
            if (!ready_)
                QThread::msleep(50);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("keyring-probe"));
    }
    ~PrivateKeyring() {
        for (QProcess* process : {&keyring_, &bus_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool isReady() const { return ready_; }
    QByteArray diagnostics() { return keyring_.readAllStandardError() + keyring_.readAllStandardOutput(); }
    const QProcessEnvironment& environment() const { return environment_; }

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    QProcessEnvironment environment_;
    bool ready_ = false;
};

void lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    EXPECT_TRUE(secret_collection_get_locked(collection));
    g_object_unref(collection);
    g_object_unref(service);
}

} // namespace

// Runs in a child process on the private keyring of LockedKeyringGivesNothingAndRefusesWrites.
TEST(SecretServiceLockedTest, ChildProcess) {
    if (qEnvironmentVariableIsEmpty(kLockedChildVariable))
        GTEST_SKIP()
            << "runs only as the child of SecretServiceLockedTest.LockedKeyringGivesNothingAndRefusesWrites";
    KeychainStore store(std::make_shared<SecretServiceKeychainBackend>(), QStringLiteral("divuzororedar"));
    ASSERT_TRUE(store.saveSessionData("session before the lock"));
    ASSERT_EQ(store.loadSessionData(), QByteArray("session before the lock"));
    EXPECT_EQ(store.availability(), KeychainBackend::Availability::available);
    lockDefaultCollection();
    EXPECT_EQ(store.availability(), KeychainBackend::Availability::locked);

    test::LogCapture log;
    EXPECT_EQ(store.loadSessionData(), std::nullopt);
    EXPECT_FALSE(store.saveSessionData("changed while locked"));
    EXPECT_FALSE(store.saveCachedEntitlementData("{}")); // a new item
    const QString deviceID = store.loadOrCreateDeviceID();
    EXPECT_TRUE(text::parseUUID(deviceID).has_value());
    const QStringList lines = log.messages(QStringLiteral("Network"));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("keychain.locked account=Session_v1 \u2014 the keyring is locked")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("keychain.locked account=CachedEntitlement_v1 \u2014 the keyring is locked")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("keychain.device_id_write_failed \u2014 next sign-in will register a new device")));
    for (const test::CapturedLog& line : log.lines())
        EXPECT_EQ(line.type, QtWarningMsg) << line.message.toStdString(); // every one at error level
}

TEST(SecretServiceLockedTest, LockedKeyringGivesNothingAndRefusesWrites) {
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.isReady()) << "gnome-keyring did not start on the private bus: "
                                   << keyring.diagnostics().toStdString();
    QProcessEnvironment environment = keyring.environment();
    environment.insert(QString::fromLatin1(kLockedChildVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SecretServiceLockedTest.ChildProcess")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

namespace {

constexpr char kMissingChildVariable[] = "CORVEL_KEYCHAIN_MISSING_CHILD";

} // namespace

// Runs in a child process whose session bus has no Secret Service, nor any it could start.
TEST(SecretServiceMissingTest, ChildProcess) {
    if (qEnvironmentVariableIsEmpty(kMissingChildVariable))
        GTEST_SKIP()
            << "runs only as the child of SecretServiceMissingTest.ABusWithoutASecretServiceIsMissing";
    KeychainStore store(std::make_shared<SecretServiceKeychainBackend>(), QStringLiteral("divuzororedar"));
    EXPECT_EQ(store.loadSessionData(), std::nullopt);
    EXPECT_FALSE(store.saveSessionData("kept nowhere"));
    EXPECT_EQ(store.availability(), KeychainBackend::Availability::missing);
}

TEST(SecretServiceMissingTest, ABusWithoutASecretServiceIsMissing) {
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.daemonLog().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QString::fromLatin1(kMissingChildVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SecretServiceMissingTest.ChildProcess")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
