/*
 * Turns the sound server's recording streams into one entry per pid and catalogued application,
 * telling whether it is recording now. `read` fetches the streams, then the sources, and hands
 * both to `classify`, which finds each stream's pid, matches it to the catalogue by its properties
 * or else by its executable name, and merges streams that share pid and app. Nothing is kept
 * between passes, since the lookup tables are locals. A failed query gives nullopt, which differs
 * from an empty list.
 */
#include "detection/MeetingInputProcessReader.h"

#include "detection/MeetingDetectionCatalog.h"

#include "foundation/AppLogger.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace corvel {

namespace {

const QString kSecurePid = QStringLiteral("pipewire.sec.pid");
const QString kProcessID = QStringLiteral("application.process.id");
const QString kPortalAppID = QStringLiteral("pipewire.access.portal.app_id");
const QString kApplicationID = QStringLiteral("application.id");
const QString kBinary = QStringLiteral("application.process.binary");
const QString kName = QStringLiteral("application.name");

// The first key that is present decides: a value there that is not a positive integer gives 0
// without trying the other key. Callers skip streams with pid 0.
qint32 pidOf(const PulseSourceOutputInfo& output) {
    for (const QString& key : {kSecurePid, kProcessID}) {
        const auto found = output.properties.constFind(key);
        if (found != output.properties.cend()) {
            bool ok = false;
            const int pid = found.value().toInt(&ok);
            return ok && pid > 0 ? pid : 0;
        }
    }
    return 0;
}

struct Match {
    MeetingDetectionApp app;
    QString identifier;
};

// Tries the keys in the order listed; a value that is empty or unknown to the catalogue moves on
// to the next one, and the first hit wins.
std::optional<Match> matchProperties(const PulseSourceOutputInfo& output) {
    for (const QString& key : {kPortalAppID, kApplicationID, kBinary}) {
        const QString value = output.properties.value(key);
        if (value.isEmpty()) {
            continue;
        }
        if (auto app = MeetingDetectionCatalog::app(value)) {
            return Match{*app, value};
        }
    }
    return std::nullopt;
}

} // namespace

QString MeetingInputProcessReader::procfsExecutableName(qint32 pid) {
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // An empty target, as when the link cannot be read, gives an empty name, which `classify`
    // treats as no match.
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

std::vector<MeetingInputProcess>
MeetingInputProcessReader::classify(const std::vector<PulseSourceOutputInfo>& outputs,
                                    const std::vector<PulseSourceInfo>& sources,
                                    const ExecutableName& executableName) {
    std::unordered_set<uint32_t> monitorSources;
    for (const PulseSourceInfo& source : sources) {
        if (source.isMonitor) {
            monitorSources.insert(source.index);
        }
    }
    std::vector<MeetingInputProcess> processes;
    // A pid alone does not tell processes apart: sandboxed apps each see their own pid namespace
    // (two of them may both be pid 2), so the app a stream names is part of the key.
    std::map<std::pair<qint32, QString>, std::size_t> positionOfProcess;
    // An empty optional records a lookup that found nothing, so further streams of that pid do not
    // repeat it.
    std::unordered_map<qint32, std::optional<Match>> executableMatches;
    for (const PulseSourceOutputInfo& output : outputs) {
        const qint32 pid = pidOf(output);
        if (pid == 0) {
            continue;
        }
        std::optional<Match> match = matchProperties(output);
        if (!match) {
            // Only when the stream's own properties name nothing known; once per pid and pass.
            auto cached = executableMatches.find(pid);
            if (cached == executableMatches.end()) {
                std::optional<Match> fromExecutable;
                // An empty function is allowed and leaves matching to the stream properties alone.
                const QString name = executableName ? executableName(pid) : QString();
                if (!name.isEmpty()) {
                    if (auto app = MeetingDetectionCatalog::app(name)) {
                        fromExecutable = Match{*app, name};
                    }
                }
                cached = executableMatches.emplace(pid, fromExecutable).first;
            }
            match = cached->second;
        }
        if (!match) {
            continue;
        }
        // What the speakers play is no call: a recorder of a sink monitor does not count.
        const bool running = !output.corked && !monitorSources.contains(output.sourceIndex);
        if (running) {
            AppLogger::lifecycle().debug(
                QStringLiteral(
                    "Meeting detection observed active input bundle=%1 canonicalBundle=%2 pid=%3 name=%4")
                    .arg(match->identifier, match->app.bundleID)
                    .arg(pid)
                    .arg(output.properties.value(kName)));
        }
        const std::pair<qint32, QString> key{pid, match->app.bundleID};
        const auto known = positionOfProcess.find(key);
        if (known == positionOfProcess.end()) {
            // The size before the push is the index of the entry added next.
            positionOfProcess.emplace(key, processes.size());
            processes.push_back({pid, match->app, match->identifier, running});
        } else if (running) {
            // Running is only ever raised: if pid 40 has a corked stream and then a live one for
            // the same app, its single entry ends as true, and a later corked stream does not
            // reset it. The identifier stays that of the first stream.
            processes[known->second].isRunningInput = true;
        }
    }
    return processes;
}

std::optional<std::vector<MeetingInputProcess>> MeetingInputProcessReader::read(PulseConnection& connection) {
    const auto outputs = connection.sourceOutputs();
    if (!outputs) {
        return std::nullopt;
    }
    // With no streams there is nothing to classify, so the source query is skipped and the answer
    // is a definite "nobody records".
    if (outputs->empty()) {
        return std::vector<MeetingInputProcess>{};
    }
    // Without the source list a recorder of a sink monitor would look like a call: no decision.
    const auto sources = connection.sourceList();
    if (!sources) {
        return std::nullopt;
    }
    return classify(*outputs, *sources, &procfsExecutableName);
}

} // namespace corvel
