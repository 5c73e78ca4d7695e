/*
 * Shows or hides a warning by asking the transcript model, with the clock's current time, whether
 * the notice is due. Model signals lead to followState, which runs or stops the repeating timer,
 * and both the timer and followState end in evaluate, the one place that changes visibility. The
 * timer is needed because the notice can fall due through time alone, with no signal from the
 * model.
 */
#include "ui/menubar/MenuReconnectingLine.h"

#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "transcription/RecordingTranscriptModel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

MenuReconnectingLine::MenuReconnectingLine(const RecordingTranscriptModel& transcript,
                                           const AsyncClock& clock, const UserDefaults& defaults,
                                           QWidget* parent)
    : QWidget(parent)
    , transcript_(transcript)
    , clock_(clock)
    , defaults_(defaults)
    , timer_(new QTimer(this))
    , icon_(new CorvelSymbolView(QStringLiteral("wifi.exclamationmark"), 11, Role::warning, this))
    , label_(new QLabel(this)) {
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(textRoleFont(CorvelTextRole::footnote));
    ThemeColorBinding::bind(label_, {{QPalette::WindowText, Role::warning}});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    // Top alignment keeps the icon beside the first line when the text wraps.
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(label_, 1);
    timer_->setInterval(kCheckIntervalMs);
    connect(timer_, &QTimer::timeout, this, &MenuReconnectingLine::evaluate);
    connect(&transcript_, &RecordingTranscriptModel::stateChanged, this, &MenuReconnectingLine::followState);
    connect(&transcript_, &RecordingTranscriptModel::reconnectingSinceChanged, this,
            &MenuReconnectingLine::followState);
    retranslate();
    // The signals report only later changes, so a transcript that is already reconnecting is
    // picked up here.
    followState();
}

bool MenuReconnectingLine::isChecking() const {
    return timer_->isActive();
}

void MenuReconnectingLine::retranslate() {
    label_->setText(
        LocalizationSupport::localizedString(QStringLiteral("transcription_reconnecting"), defaults_));
}

void MenuReconnectingLine::followState() {
    if (transcript_.state().kind == RecordingTranscriptModel::State::Kind::reconnecting) {
        // Each change starts the 5-second schedule anew from this moment.
        timer_->start();
    } else {
        timer_->stop();
    }
    // Runs in either case, so a state change takes effect at once instead of at the next tick.
    evaluate();
}

void MenuReconnectingLine::evaluate() {
    const bool shows = transcript_.showsReconnectingNotice(clock_.now());
    // The two are equal exactly when the widget is in the wrong state. isHidden is this widget's
    // own setting, whereas isVisible would also be false whenever the panel around it is closed.
    if (shows == isHidden()) {
        setVisible(shows);
    }
}

} // namespace corvel
