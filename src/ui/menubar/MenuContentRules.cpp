/*
 * Decides what the tray panel shows from values it is handed, reading no model and touching no
 * widget. menuKind() picks one of three menus; isPresent() then answers for one row of the
 * signed-in menu at a time, from the same MenuState. The notice lookups walk the delivered list in
 * the order given and return a copy of the first match. The rest turns a count, a phase or a path
 * into the text of a row.
 */
#include "ui/menubar/MenuContentRules.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "transcription/GraphemeText.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace corvel {

bool MenuState::hasMenuNotice(AppNoticeCategory category) const {
    return std::any_of(menuBarNotices.cbegin(), menuBarNotices.cend(),
                       [category](const AppNotice& notice) { return notice.category == category; });
}

MenuKind MenuContentRules::menuKind(const MenuState& state) {
    // Tested first, so running work outranks the other two answers: with a refused update and a
    // count of 1 the result is signedIn, and once the count is 0 the same state gives
    // updateRequired.
    const bool busy = state.isRecording() || state.activeTranscriptionCount > 0;
    if (busy) {
        return MenuKind::signedIn;
    }
    if (state.updateRequirement == UpdateRequirementSource::refused) {
        return MenuKind::updateRequired;
    }
    using Kind = AccountModel::Status::Kind;
    // A status still being checked counts as signed in, so the signed-out menu does not appear
    // before the answer is known.
    if (state.accountStatus != Kind::signedIn && state.accountStatus != Kind::checking) {
        return MenuKind::signedOut;
    }
    return MenuKind::signedIn;
}

bool MenuContentRules::isPresent(SignedInMenuItem item, const MenuState& state) {
    const bool recording = state.isRecording();
    switch (item) {
    case SignedInMenuItem::meetingEndedBanner:
        // A banner that mirrors a notice needs both the model's value and a live notice of its
        // category, so it goes as soon as either does.
        return recording && state.hasActiveReminder && state.hasMenuNotice(AppNoticeCategory::meetingEnded);
    case SignedInMenuItem::silenceWarning:
        return recording && state.isNotHearingSpeech;
    case SignedInMenuItem::meetingDetectedBanner:
        return state.hasActivePrompt && state.hasMenuNotice(AppNoticeCategory::meetingDetected);
    case SignedInMenuItem::updateAdvisoryBanner:
        return state.hasMenuNotice(AppNoticeCategory::updateAdvisory);
    case SignedInMenuItem::recordButton:
        return true;
    case SignedInMenuItem::accountPreflight:
        return !recording;
    case SignedInMenuItem::capturePermissionWarning:
        return !state.hasCapturePermission;
    case SignedInMenuItem::errorBanner:
        return state.hasErrorMessage && state.hasMenuNotice(AppNoticeCategory::recordingFailure);
    case SignedInMenuItem::transientNotice:
        // Two sources share this row. The optional is tested before it is read, and a live
        // keychain notice is enough without a transient one.
        return (state.transientNoticeCategory && state.hasMenuNotice(*state.transientNoticeCategory)) ||
               keychainNotice(state.menuBarNotices).has_value();
    case SignedInMenuItem::stopNotice:
        return state.hasStopNotice && state.hasMenuNotice(AppNoticeCategory::recordingStopped);
    case SignedInMenuItem::recordingSection:
        return recording;
    case SignedInMenuItem::processingSection:
        return state.activeTranscriptionCount >= 1;
    case SignedInMenuItem::notesSection:
        return !recording;
    case SignedInMenuItem::divider:
    case SignedInMenuItem::settingsRow:
    case SignedInMenuItem::quitRow:
        return true;
    }
    return false;
}

std::optional<AppNotice> MenuContentRules::menuNotice(const QList<AppNotice>& menuBarNotices,
                                                      AppNoticeCategory category) {
    const auto found =
        std::find_if(menuBarNotices.cbegin(), menuBarNotices.cend(),
                     [category](const AppNotice& notice) { return notice.category == category; });
    if (found == menuBarNotices.cend()) {
        return std::nullopt;
    }
    return *found;
}

// Matches on the deduplication key, not the category, so another notice of the same category is
// not taken for this one.
std::optional<AppNotice> MenuContentRules::keychainNotice(const QList<AppNotice>& menuBarNotices) {
    const auto found =
        std::find_if(menuBarNotices.cbegin(), menuBarNotices.cend(), [](const AppNotice& notice) {
            return notice.deduplicationKey == QLatin1String(AccountModel::kKeychainNoticeKey);
        });
    if (found == menuBarNotices.cend()) {
        return std::nullopt;
    }
    return *found;
}

AppNoticeCategory MenuContentRules::transientNoticeCategory(bool isQuotaWarning) {
    return isQuotaWarning ? AppNoticeCategory::quotaWarning : AppNoticeCategory::recordingNotice;
}

QString MenuContentRules::processingStatusText(int count,
                                               const std::optional<BackgroundProcessingPhase>& phase,
                                               const UserDefaults& defaults) {
    // An empty phase compares unequal, so a single recording without one reads as plain
    // processing. Other counts get the numbered text.
    if (count == 1) {
        const bool awaitingNote = phase == BackgroundProcessingPhase::awaitingServerNote;
        return LocalizationSupport::localizedString(awaitingNote
                                                        ? QStringLiteral("finalizing_transcript_status")
                                                        : QStringLiteral("processing_status"),
                                                    defaults);
    }
    return text::fillPlaceholders(
        LocalizationSupport::localizedString(QStringLiteral("menu_processing_meetings"), defaults),
        {static_cast<qint64>(count)});
}

QString MenuContentRules::lastNoteName(const QString& path) {
    const QString fileName = QFileInfo(QUrl::fromLocalFile(path).toLocalFile()).fileName();
    // For "weekly.sync.md" the last dot is at 11, which leaves "weekly.sync"; a name without a dot
    // gives -1 and stays whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file rather than starting an extension.
    return dot > 0 ? fileName.left(dot) : fileName;
}

QString MenuContentRules::lastNoteLabel(const QString& name) {
    if (grapheme::length(name) <= kLastNoteMaximumLength) {
        return name;
    }
    // A name of 30 is kept whole, while one of 31 becomes 27 plus the ellipsis, 28 in all.
    return grapheme::left(name, kLastNoteKeptLength) + QChar(0x2026);
}

} // namespace corvel
