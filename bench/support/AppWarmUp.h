#pragma once

#include "ui/design/FirstUseWarmUp.h"

#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace corvel::bench {

// The warm-up the app's start runs on idle turns once its window has painted (FirstUseWarmUp), run
// here the same way, step by step, before a benchmark measures a page's first opening: a user's first
// opening comes after it. `warmUp` false leaves it out, to show what it saves. Reports its cost as
// `warm_up_longest_step_ms` (one step is one turn of the app's loop), `warm_up_ms` (all steps) and
// `warm_up_rss_anon_kb` / `warm_up_rss_file_kb` (the resident memory it added: the process's own, and
// pages of the libraries and font files it touched).
class AppWarmUp {
public:
    explicit AppWarmUp(bool warmUp) {
        if (!warmUp) {
            return;
        }
        ran_ = true;
        const Resident before = resident();
        QElapsedTimer total;
        total.start();
        for (int index = 0; index < FirstUseWarmUp::stepCount(); ++index) {
            QElapsedTimer step;
            step.start();
            FirstUseWarmUp::runStep(index);
            longestStepMs_ = std::max(longestStepMs_, static_cast<double>(step.nsecsElapsed()) / 1e6);
        }
        totalMs_ = static_cast<double>(total.nsecsElapsed()) / 1e6;
        const Resident after = resident();
        anonymousKb_ = after.anonymousKb - before.anonymousKb;
        fileKb_ = after.fileKb - before.fileKb;
    }

    void report(benchmark::State& state) const {
        state.counters["warm_up"] = ran_ ? 1 : 0;
        if (!ran_) {
            return;
        }
        state.counters["warm_up_longest_step_ms"] = longestStepMs_;
        state.counters["warm_up_ms"] = totalMs_;
        state.counters["warm_up_rss_anon_kb"] = anonymousKb_;
        state.counters["warm_up_rss_file_kb"] = fileKb_;
    }

private:
    struct Resident {
        double anonymousKb = 0;
        double fileKb = 0;
    };
    static Resident resident() {
        Resident resident;
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return resident;
        }
        const auto kilobytes = [](const QByteArray& line) {
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble();
        };
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:")) {
                resident.anonymousKb = kilobytes(line);
            } else if (line.startsWith("RssFile:") || line.startsWith("RssShmem:")) {
                resident.fileKb += kilobytes(line);
            }
        }
        return resident;
    }

    bool ran_ = false;
    double longestStepMs_ = 0;
    double totalMs_ = 0;
    double anonymousKb_ = 0;
    double fileKb_ = 0;
};

} // namespace corvel::bench
