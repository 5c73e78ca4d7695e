#pragma once

#include "account/AccountModel.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCategory.h"
#include "notices/UpdateRequirement.h"
#include "recording/BackgroundProcessingPhase.h"
#include "recording/RecordingState.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel {

class UserDefaults;

// The three menus the tray panel can show below its header.
enum class MenuKind : std::uint8_t { updateRequired, signedOut, signedIn };

// The items of the signed-in menu, top to bottom.
enum class SignedInMenuItem : std::uint8_t {
    meetingEndedBanner,
    silenceWarning,
    meetingDetectedBanner,
    updateAdvisoryBanner,
    recordButton,
    accountPreflight,
    capturePermissionWarning,
    errorBanner,
    transientNotice,
    stopNotice,
    recordingSection,
    processingSection,
    notesSection,
    divider,
    settingsRow,
    quitRow,
};
inline constexpr int kSignedInMenuItemCount = 16;

// What the panel's choices read of the models, copied at one moment.
struct MenuState {
    RecordingState recordingState = RecordingState::idle;
    int activeTranscriptionCount = 0;
    std::optional<UpdateRequirementSource> updateRequirement;
    AccountModel::Status::Kind accountStatus = AccountModel::Status::Kind::checking;
    bool isNotHearingSpeech = false;
    bool hasCapturePermission = true;
    bool hasErrorMessage = false;
    bool hasStopNotice = false;
    // The category of the transient notice on show, when there is one.
    std::optional<AppNoticeCategory> transientNoticeCategory;
    bool hasActivePrompt = false;
    bool hasActiveReminder = false;
    // The live notices of the menu-bar channel, first listed first.
    QList<AppNotice> menuBarNotices;

    bool isRecording() const { return recordingState == RecordingState::recording; }
    bool hasMenuNotice(AppNoticeCategory category) const;
};

// The tray panel's decisions as pure functions of the models' values, so each can be checked alone.
class MenuContentRules {
public:
    MenuContentRules() = delete;

    // An enforced update wins over a missing sign-in; neither replaces the signed-in menu while a
    // recording runs or one is still being transcribed.
    static MenuKind menuKind(const MenuState& state);
    // Whether the signed-in menu shows `item` in `state`.
    static bool isPresent(SignedInMenuItem item, const MenuState& state);
    // The first delivered notice of `category`: higher priority first, newer first within one.
    static std::optional<AppNotice> menuNotice(const QList<AppNotice>& menuBarNotices,
                                               AppNoticeCategory category);
    // The account's notice that its sign-in is not kept, while it is live on the menu-bar channel.
    static std::optional<AppNotice> keychainNotice(const QList<AppNotice>& menuBarNotices);
    // The notice category that shows a transient notice of this kind.
    static AppNoticeCategory transientNoticeCategory(bool isQuotaWarning);

    // The processing row's text for `count` recordings still being processed.
    static QString processingStatusText(int count, const std::optional<BackgroundProcessingPhase>& phase,
                                        const UserDefaults& defaults);

    // The last note's name: the file name of `path` without its extension.
    static QString lastNoteName(const QString& path);
    // The name as the row shows it: whole up to 30 characters, else its first 27 and an ellipsis.
    // Characters are counted as people count them (an emoji is one).
    static QString lastNoteLabel(const QString& name);

    static constexpr int kLastNoteMaximumLength = 30;
    static constexpr int kLastNoteKeptLength = 27;
};

} // namespace corvel
