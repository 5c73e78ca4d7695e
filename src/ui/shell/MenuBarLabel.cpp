/*
 * Turns the state of several models into the tray icon and its tooltip in three steps. First the
 * models are read into a plain snapshot, then rules pick the kind, symbol and texts from it, and
 * last the chosen mark or symbol is drawn into pixmaps. Only the first step touches the models, so
 * the rules can be run on a hand-made snapshot.
 */
#include "ui/shell/MenuBarLabel.h"

#include "audio/RecordingSourceMuteModel.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "foundation/LocalizationSupport.h"
#include "notices/AppNoticeCenter.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "ui/design/CorvelBrandMark.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>
#include <QPixmap>

namespace corvel {

QString MenuBarLabelContent::toolTip() const {
    return timerText.isEmpty() ? accessibleLabel : accessibleLabel + QLatin1Char(' ') + timerText;
}

namespace MenuBarLabel {

State state(const AppNoticeCenter& notices, const RecordingStatusModel& status,
            const RecordingSourceMuteModel& mutes, const MeetingDetectionPromptModel& prompt,
            const MeetingEndedReminderModel& reminder, const RecordingTimerModel& timer) {
    State read;
    read.recordingState = status.state();
    read.activeTranscriptionCount = status.activeTranscriptionCount();
    // The arguments are, in order, whether the microphone is muted, whether a meeting-ended
    // reminder is active and whether a countdown is running.
    read.recordingSymbol = status.resolvedMenuBarIconName(mutes.snapshot().microphoneMuted,
                                                          reminder.activeReminder().has_value(),
                                                          timer.countdownEndSeconds().has_value());
    read.statusSymbol = status.menuBarIconName();
    read.timerText = timer.menuBarTimerText();
    const QList<AppNotice> delivered = notices.deliveredNotices(AppNoticeDeliveryChannel::menuBarIcon);
    // With no delivered notice the category stays empty, which can't match the bell rule.
    if (!delivered.isEmpty()) {
        read.firstIconNoticeCategory = delivered.constFirst().category;
    }
    read.hasActivePrompt = prompt.activePrompt().has_value();
    return read;
}

MenuBarLabelContent content(const State& state, const UserDefaults& defaults) {
    const QString productLabel = LocalizationSupport::localizedString(QStringLiteral("app_name"), defaults);
    // Comes first so that a detected meeting never replaces the recording symbol and its time;
    // this is also the one result that carries the timer text.
    if (state.recordingState == RecordingState::recording) {
        return {MenuBarLabelContent::Kind::recording, state.recordingSymbol, state.timerText, productLabel};
    }
    // Both are needed: a notice without an active prompt leaves nothing to answer, and a prompt
    // whose notice isn't first in the tray gets no bell.
    if (state.firstIconNoticeCategory == AppNoticeCategory::meetingDetected && state.hasActivePrompt) {
        return {
            MenuBarLabelContent::Kind::bell, QStringLiteral("bell.badge.fill"), QString(),
            LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_title"), defaults)};
    }
    // Idle with one transcription still active fails this test and falls through to the status
    // symbol.
    if (state.recordingState == RecordingState::idle && state.activeTranscriptionCount < 1) {
        return {MenuBarLabelContent::Kind::brandMark, QString(), QString(), productLabel};
    }
    return {MenuBarLabelContent::Kind::symbol, state.statusSymbol, QString(), productLabel};
}

QIcon icon(const MenuBarLabelContent& content, bool dark) {
    const QColor colour = dark ? QColor(Qt::white) : QColor(Qt::black);
    QIcon drawn;
    // One pixmap for each size lets the icon pick a near match instead of scaling a single
    // drawing.
    for (const int side : {16, 22, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Leaves a 1 px margin on each side, so the 16 px pixmap is drawn in a 14 px square.
        const QRectF area(1, 1, side - 2, side - 2);
        if (content.kind == MenuBarLabelContent::Kind::brandMark) {
            CorvelBrandMark::paint(painter, area, CorvelBrandMark::applicationMarkPath(), colour);
        } else {
            SymbolImage::paint(painter, area, content.symbol, colour);
        }
        // Painting has to end before the pixmap is handed to the icon and goes out of scope.
        painter.end();
        drawn.addPixmap(pixmap);
    }
    return drawn;
}

} // namespace MenuBarLabel
} // namespace corvel
