/*
 * Drives the PulseAudio test server by running `pactl` and other command-line programs to
 * completion, one process per call. Everything goes through `run`, whose empty optional is the
 * sole sign of failure. The sine microphone keeps the module index `pactl` printed and uses it to
 * unload the same module later.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace corvel::test {

// The test services' PulseAudio, driven with its own command-line tools.
class PulseTestServer {
public:
    // Blocks for up to 20 seconds. A program that cannot start, times out, crashes or exits
    // non-zero gives `nullopt`, while a success that prints nothing gives an empty array.
    static std::optional<QByteArray> run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            return std::nullopt;
        }
        return process.readAllStandardOutput();
    }

    static bool isRunning() { return run(QStringLiteral("pactl"), {QStringLiteral("info")}).has_value(); }

    // Loads a sine source as a microphone and makes it the default source; unloads it when done.
    class SineMicrophone {
    public:
        SineMicrophone(const QString& name, int frequency) {
            const auto index =
                run(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                     QStringLiteral("source_name=") + name, QStringLiteral("frequency=%1").arg(frequency),
                     QStringLiteral("rate=48000")});
            // If loading failed, `module_` stays empty, the default source is left alone and
            // unloading does nothing.
            if (index) {
                module_ = QString::fromUtf8(index->trimmed());
                run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), name});
            }
        }
        ~SineMicrophone() { unload(); }
        SineMicrophone(const SineMicrophone&) = delete;
        SineMicrophone& operator=(const SineMicrophone&) = delete;

        bool isLoaded() const { return !module_.isEmpty(); }
        void unload() {
            if (!module_.isEmpty()) {
                run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
                // Clearing the index makes a second call do nothing, so the destructor may follow
                // an explicit `unload()`.
                module_.clear();
                // The default goes to the test sink's monitor, whatever it was before the
                // microphone was loaded.
                run(QStringLiteral("pactl"),
                    {QStringLiteral("set-default-source"), QStringLiteral("test_sink.monitor")});
            }
        }

    private:
        QString module_;
    };

    // Names of the applications recording right now.
    static int recordStreamCount() {
        const auto list = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                        QStringLiteral("source-outputs")});
        // The short list has one line per recording stream, so two lines give 2 and empty output
        // gives 0; -1 means `pactl` failed.
        return list ? static_cast<int>(list->count('\n')) : -1;
    }
};

} // namespace corvel::test
