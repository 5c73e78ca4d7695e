#pragma once

#include "foundation/SerialWorker.h"
#include "recording/RecordingPreferencesKeychain.h"
#include "recording/RecordingPreferencesSnapshot.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace corvel {

class UserDefaults;

// Reads the recording preferences the app starts with and removes what retired features left: the
// Notion sync item and queue file, locally kept meeting groups and the transcript-finalisation queue
// of the versions before the service. The user defaults are read and written on the main thread;
// the keychain and the files are handled on the store's own worker. Nothing here fails: every
// keychain, defaults and file error is dropped.
class RecordingPreferencesStore {
public:
    // Gives the Application Support folder; throws FilePaths::FileError when there is none.
    using AppSupportDirectory = std::function<QString()>;

    static constexpr char kHasCompletedOnboardingKey[] = "hasCompletedOnboarding";
    static constexpr char kDidPurgeQueueKey[] = "didPurgePreSaaSTranscriptionQueue";
    static constexpr char kMeetingGroupsPrefix[] = "meetingNoteGroups.v1.";

    // `defaults` is not owned: the composition root keeps it alive longer than the store.
    RecordingPreferencesStore(UserDefaults& defaults,
                              std::shared_ptr<const RecordingPreferencesKeychain> keychain,
                              AppSupportDirectory appSupportDirectory = {});

    UserDefaults& userDefaults() const { return defaults_; }

    QCoro::Task<RecordingPreferencesSnapshot> loadSnapshot();
    QCoro::Task<void> purgeRetiredNotionData();
    void purgeRetiredLocalMeetingGroups();
    QCoro::Task<void> purgePreSaaSTranscriptionQueueIfNeeded();

private:
    std::optional<QString> appSupportDirectory() const;

    UserDefaults& defaults_;
    std::shared_ptr<const RecordingPreferencesKeychain> keychain_;
    AppSupportDirectory appSupportDirectory_;
    std::unique_ptr<SerialWorker> worker_;
};

} // namespace corvel
