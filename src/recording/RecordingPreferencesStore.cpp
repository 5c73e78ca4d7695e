/*
 * Loads the start-up preferences from the keychain and the defaults, and clears what retired
 * features left behind. Keychain and file work is packed into lambdas that hold what they need and
 * run on one serial worker, while the defaults are touched in the method bodies around the waits.
 * Each coroutine catches what the worker run throws, so a failed load reads as empty lists and a
 * failed purge just ends. The purges depend neither on each other nor on the load.
 */
#include "recording/RecordingPreferencesStore.h"

#include "foundation/FilePaths.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace corvel {
namespace {

// A missing value, text that does not parse and the all-zero id all come out as nothing, since
// fromString gives a null id for text it cannot read.
std::optional<QUuid> storedID(const UserDefaults& defaults, const QString& key) {
    const std::optional<QString> text = defaults.string(key);
    if (!text) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(*text);
    if (id.isNull()) {
        return std::nullopt;
    }
    return id;
}

// The stored id when a configuration has it, else the first configuration's; nothing for none.
template <typename Config>
std::optional<QUuid> activeID(const QList<Config>& configs, const std::optional<QUuid>& stored) {
    if (configs.isEmpty()) {
        return std::nullopt;
    }
    // A stored id counts only while a configuration carries it: with configurations A and B, a
    // stored C gives A.
    if (stored) {
        for (const Config& config : configs) {
            if (config.id == *stored) {
                return config.id;
            }
        }
    }
    return configs.constFirst().id;
}

// Removes a file, or a folder with what it holds; a missing item and failures are ignored.
void removeItem(const QString& path) {
    const QFileInfo info(path);
    // A link to a folder takes the other branch, so the link itself is removed and the folder
    // behind it keeps its contents.
    if (info.isDir() && !info.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

} // namespace

// An empty function, the default argument, is replaced by FilePaths::appSupportDirectory, so the
// member can be called without a check. The keychain may be null; each job tests for it.
RecordingPreferencesStore::RecordingPreferencesStore(
    UserDefaults& defaults, std::shared_ptr<const RecordingPreferencesKeychain> keychain,
    AppSupportDirectory appSupportDirectory)
    : defaults_(defaults)
    , keychain_(std::move(keychain))
    , appSupportDirectory_(appSupportDirectory ? std::move(appSupportDirectory)
                                               : AppSupportDirectory(&FilePaths::appSupportDirectory))
    , worker_(std::make_unique<SerialWorker>(QStringLiteral("recording-preferences"))) {}

// Turns any exception of the folder function into nothing, so callers skip their file work instead
// of failing.
std::optional<QString> RecordingPreferencesStore::appSupportDirectory() const {
    try {
        return appSupportDirectory_();
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<RecordingPreferencesSnapshot> RecordingPreferencesStore::loadSnapshot() {
    using Lists = std::pair<QList<TranscriptionProviderConfig>, QList<SummaryProviderConfig>>;
    // The lambda holds its own reference to the keychain, which keeps it alive for as long as the
    // job exists.
    auto load = [keychain = keychain_]() -> Lists {
        if (!keychain) {
            return {};
        }
        // If either read throws, the pair is never made and both lists stay empty.
        return {keychain->loadTranscriptionProviderConfigs(), keychain->loadSummaryProviderConfigs()};
    };
    // Only the defaults, which the composition root keeps alive, are used after the wait.
    UserDefaults& defaults = defaults_;
    Lists lists;
    try {
        lists = co_await worker_->run(std::move(load));
    } catch (...) {
        // An unreadable keychain reads as empty lists.
    }
    RecordingPreferencesSnapshot snapshot;
    snapshot.transcriptionProviderConfigs = std::move(lists.first);
    snapshot.summaryProviderConfigs = std::move(lists.second);
    // The lists must be in the snapshot before this, because the ids are picked from them. A
    // fallback id is not written back to the defaults.
    snapshot.activeTranscriptionProviderId =
        activeID(snapshot.transcriptionProviderConfigs,
                 storedID(defaults, QStringLiteral("activeTranscriptionProviderId")));
    snapshot.activeSummaryProviderId = activeID(
        snapshot.summaryProviderConfigs, storedID(defaults, QStringLiteral("activeSummaryProviderId")));
    // These keys are cleared at every load, with no flag to remember it.
    for (const char* retired :
         {"debugLoggingEnabled", "audioQuality", "audioStorageFormat", "customSummaryPrompt"}) {
        defaults.remove(QString::fromLatin1(retired));
    }
    snapshot.hasCompletedOnboarding = defaults.boolValue(QString::fromLatin1(kHasCompletedOnboardingKey));
    co_return snapshot;
}

QCoro::Task<void> RecordingPreferencesStore::purgeRetiredNotionData() {
    // The folder is looked up before the job is queued, so the job uses nothing of the store
    // itself. Without a folder the keychain item is still deleted, and without a keychain the file
    // still goes.
    auto purge = [keychain = keychain_, directory = appSupportDirectory()] {
        if (keychain) {
            keychain->deleteRetiredNotionSyncConfig();
        }
        if (directory) {
            QFile::remove(QDir(*directory).filePath(QStringLiteral("notion-sync-queue.json")));
        }
    };
    try {
        co_await worker_->run(std::move(purge));
    } catch (...) {
    }
}

// Works synchronously on the calling thread, as it touches only the defaults.
void RecordingPreferencesStore::purgeRetiredLocalMeetingGroups() {
    const QString prefix = QString::fromLatin1(kMeetingGroupsPrefix);
    for (const QString& key : defaults_.keys()) {
        if (key.startsWith(prefix)) {
            defaults_.remove(key);
        }
    }
}

QCoro::Task<void> RecordingPreferencesStore::purgePreSaaSTranscriptionQueueIfNeeded() {
    const QString flag = QString::fromLatin1(kDidPurgeQueueKey);
    // There is no wait between this check and setting the flag, so a second call made while the
    // first one waits returns here.
    if (defaults_.boolValue(flag)) {
        co_return;
    }
    // Marked first: the purge is tried once, whatever becomes of it.
    defaults_.setBool(flag, true);
    const std::optional<QString> directory = appSupportDirectory();
    if (!directory) {
        co_return;
    }
    auto purge = [folder = QDir(*directory)] {
        removeItem(folder.filePath(QStringLiteral("transcript-finalization-queue.json")));
        removeItem(folder.filePath(QStringLiteral("transcript-finalization-queue.artifacts")));
    };
    try {
        co_await worker_->run(std::move(purge));
    } catch (...) {
    }
}

} // namespace corvel
