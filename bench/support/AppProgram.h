#pragma once

#include "foundation/UserDefaults.h"
#include "support/Coro.h"
#include "support/RoadApp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace corvel::bench {

// The app's program (the CORVEL_APP_PROGRAM of a benchmark) as a child of the benchmark, with the
// marks it writes to standard error under CORVEL_MARKS=1 (see docs/design.md).

inline qint64 monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "corvel-mark <name> mono_ns=N key=value ..."
struct ProgramMark {
    QByteArray name;
    qint64 monoNs = 0;
    QHash<QByteArray, QByteArray> fields;

    static std::optional<ProgramMark> parse(const QByteArray& line) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() < 3 || words.at(0) != "corvel-mark") {
            return std::nullopt;
        }
        ProgramMark mark;
        mark.name = words.at(1);
        for (const QByteArray& word : words.mid(2)) {
            const qsizetype equals = word.indexOf('=');
            if (equals > 0) {
                mark.fields.insert(word.left(equals), word.mid(equals + 1));
            }
        }
        mark.monoNs = mark.fields.value("mono_ns").toLongLong();
        return mark;
    }
};

// Where the program reads its user defaults: this process names itself as the program does meanwhile.
inline QString programDefaultsFile() {
    const QString name = QCoreApplication::applicationName();
    const QString domain = QCoreApplication::organizationDomain();
    QCoreApplication::setApplicationName(QStringLiteral("Corvel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("corvel.com"));
    const QString path = UserDefaults::standardFilePath();
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationDomain(domain);
    return path;
}

// Makes `places` a profile the program starts in: the demo account signed in and past onboarding
// when `signedIn`, signed out otherwise. The app's own start does it in this process, then its
// defaults go where the program reads them (its session is in the keyring under the places' service).
// An empty answer when it worked, else why not.
inline QString prepareProgramProfile(const test::RoadPlaces& places, bool signedIn) {
    try {
        auto clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
        std::unique_ptr<test::RoadApp> app = test::runSync(test::RoadApp::launch(places, clock, {}), 60000);
        if (signedIn) {
            test::runSync(app->signIn(QStringLiteral("demo@corvel.test"), QStringLiteral("corvel-demo")),
                          60000);
            app->defaults().setBool(QStringLiteral("hasCompletedOnboarding"), true);
        } else if (app->account().status().kind() == AccountModel::Status::Kind::signedIn) {
            test::runSync(app->account().signOut(), 60000);
        }
        test::runSync(app->app().flushPendingWrites(), 60000);
        app.reset();
        const QString target = programDefaultsFile();
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(places.defaultsFile(), target)) {
            return QStringLiteral("the profile's defaults could not be placed");
        }
    } catch (const std::exception& error) {
        return QStringLiteral("the profile could not be prepared: ") + QString::fromUtf8(error.what());
    }
    return {};
}

// One run of the program, ended through its quit path (SIGTERM) when it goes.
class ProgramRun {
public:
    ProgramRun(const QString& program, const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setReadChannel(QProcess::StandardError);
        launchedNs_ = monotonicNanoseconds();
        process_.start(program, QStringList());
    }
    ~ProgramRun() {
        process_.terminate();
        if (!process_.waitForFinished(20000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    qint64 launchedNs() const { return launchedNs_; }
    qint64 processId() const { return process_.processId(); }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }

    // The marks written since the last call, without waiting.
    QList<ProgramMark> takeMarks() {
        QList<ProgramMark> marks;
        while (process_.canReadLine()) {
            if (std::optional<ProgramMark> mark = ProgramMark::parse(process_.readLine())) {
                marks.append(std::move(*mark));
            }
        }
        return marks;
    }

    // Blocks (no event loop) until the mark `name` is written; the marks before it are dropped.
    std::optional<ProgramMark> waitFor(const QByteArray& name, int milliseconds) {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            while (process_.canReadLine()) {
                if (std::optional<ProgramMark> mark = ProgramMark::parse(process_.readLine());
                    mark && mark->name == name) {
                    return mark;
                }
            }
            if (process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0) {
                return std::nullopt;
            }
            process_.waitForReadyRead(100);
        }
        return std::nullopt;
    }

    // A field of /proc/<pid>/<file> in MB ("VmRSS:" of status, "Pss:" of smaps_rollup, ...).
    double memoryMB(const char* file, const QByteArray& field) const {
        QFile table(QStringLiteral("/proc/%1/%2").arg(process_.processId()).arg(QLatin1String(file)));
        if (!table.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray& line : table.readAll().split('\n')) {
            if (line.startsWith(field)) {
                return line.mid(field.size()).trimmed().split(' ').constFirst().toDouble() / 1024.0;
            }
        }
        return 0;
    }

    // The resident part of the files the process maps, from /proc/<pid>/smaps.
    struct MappedFiles {
        double programMB = 0;   // the program's own file
        double librariesMB = 0; // every shared library
        int libraries = 0;      // how many shared libraries are mapped
    };
    MappedFiles mappedFiles() const {
        const QString process = QStringLiteral("/proc/%1/").arg(process_.processId());
        const QString program = QFile::symLinkTarget(process + QStringLiteral("exe"));
        QFile table(process + QStringLiteral("smaps"));
        MappedFiles mapped;
        if (program.isEmpty() || !table.open(QIODevice::ReadOnly)) {
            return mapped;
        }
        QHash<QByteArray, bool> libraries;
        QByteArray path;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 5 && !fields.constFirst().endsWith(':')) {
                // A mapping's first line: range, permissions, offset, device, inode and its file, if any.
                path = fields.size() >= 6 ? fields.at(5) : QByteArray();
                if (path.contains(".so")) {
                    libraries.insert(path, true);
                }
            } else if (fields.size() >= 2 && fields.constFirst() == "Rss:") {
                const double mb = fields.at(1).toDouble() / 1024.0;
                if (path == program.toUtf8()) {
                    mapped.programMB += mb;
                } else if (path.contains(".so")) {
                    mapped.librariesMB += mb;
                }
            }
        }
        mapped.libraries = static_cast<int>(libraries.size());
        return mapped;
    }

private:
    QProcess process_;
    qint64 launchedNs_ = 0;
};

} // namespace corvel::bench
