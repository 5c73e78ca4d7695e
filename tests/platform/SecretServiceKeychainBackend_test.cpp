#include "foundation/AppInfo.h"
#include "foundation/KeychainStore.h"
#include "foundation/SerialWorker.h"
#include "foundation/Text.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "support/Coro.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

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
