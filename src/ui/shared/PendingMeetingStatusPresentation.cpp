/*
 * Maps a pending meeting to the title, symbol and tint that represent it. `of` handles the
 * no-speech failure first and otherwise combines two lookups by state: `look` for symbol and tint,
 * stateTitle for the localised text. Nothing is cached, so a result keeps the language it was
 * built in.
 */
#include "ui/shared/PendingMeetingStatusPresentation.h"

#include "detection/pending/PendingMeeting.h"
#include "foundation/LocalizationSupport.h"

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// `symbol` points to a string literal, so it stays valid for the whole run and needs no owner.
struct StateLook {
    const char* symbol;
    Role tint;
};

StateLook look(PendingMeetingState state) {
    switch (state) {
    case PendingMeetingState::recording:
        return {"record.circle.fill", Role::error};
    case PendingMeetingState::recordingElsewhere:
        return {"waveform", Role::accent};
    case PendingMeetingState::recovering:
        return {"arrow.triangle.2.circlepath", Role::accent};
    case PendingMeetingState::awaitingServerNote:
        return {"icloud.and.arrow.up", Role::accent};
    case PendingMeetingState::failed:
        // Failed leaves the switch for the final return, so a value outside the enum also gets the
        // warning look. titleKey falls back the same way, which keeps symbol and title in
        // agreement.
        break;
    }
    return {"exclamationmark.triangle.fill", Role::warning};
}

} // namespace

QString PendingMeetingStatusPresentation::titleKey(PendingMeetingState state) {
    switch (state) {
    case PendingMeetingState::recording:
        return QStringLiteral("pending_meeting_recording_title");
    case PendingMeetingState::recordingElsewhere:
        return QStringLiteral("recording_another_device");
    case PendingMeetingState::recovering:
        return QStringLiteral("recording_recovering_title");
    case PendingMeetingState::awaitingServerNote:
        return QStringLiteral("pending_meeting_awaiting_title");
    case PendingMeetingState::failed:
        break;
    }
    return QStringLiteral("pending_meeting_failed_title");
}

QString PendingMeetingStatusPresentation::stateTitle(PendingMeetingState state,
                                                     const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(titleKey(state), defaults);
}

PendingMeetingStatusPresentation PendingMeetingStatusPresentation::of(const PendingMeeting& meeting,
                                                                      const UserDefaults& defaults) {
    // The no-speech flag counts together with the failed state alone; a meeting in another state
    // with the flag set still reads as its state. This case has its own muted tint in place of the
    // warning one.
    if (meeting.state == PendingMeetingState::failed && meeting.isNoSpeech) {
        return {
            LocalizationSupport::localizedString(QStringLiteral("pending_meeting_no_speech_title"), defaults),
            QStringLiteral("waveform.slash"), Role::textMuted};
    }
    const StateLook stateLook = look(meeting.state);
    return {stateTitle(meeting.state, defaults), QString::fromLatin1(stateLook.symbol), stateLook.tint};
}

} // namespace corvel
