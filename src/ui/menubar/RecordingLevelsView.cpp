/*
 * Connects two models to two meter rows. A change in the levels model runs applyLevels, which
 * hands both rows a level and its spoken form; a change in the mute model runs applyMutes, which
 * rebuilds the microphone row's content. Pressing the pill runs the callback given to the
 * constructor, and the new look comes back through the mute model's signal. refresh does all of
 * this at once and renews the cached percent format that applyLevels depends on.
 */
#include "ui/menubar/RecordingLevelsView.h"

#include "audio/RecordingLevelsModel.h"
#include "audio/RecordingSourceMuteModel.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "ui/menubar/AudioLevelRow.h"
#include "ui/menubar/LevelMeterRules.h"

#include <QVBoxLayout>

namespace corvel {

RecordingLevelsView::RecordingLevelsView(RecordingLevelsModel& levels, RecordingSourceMuteModel& sourceMutes,
                                         const UserDefaults& defaults,
                                         std::function<void()> toggleMicrophoneMute, QWidget* parent)
    : QWidget(parent)
    , levels_(levels)
    , sourceMutes_(sourceMutes)
    , defaults_(defaults)
    , toggleMicrophoneMute_(std::move(toggleMicrophoneMute))
    , system_(new AudioLevelRow(this))
    , microphone_(new AudioLevelRow(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* systemBox = new QVBoxLayout;
    // The outer margins are split between the two boxes: 6 above the first row, 6 below the second
    // and nothing between them.
    systemBox->setContentsMargins(8, 6, 8, 0);
    systemBox->addWidget(system_);
    auto* microphoneBox = new QVBoxLayout;
    microphoneBox->setContentsMargins(8, 0, 8, 6);
    microphoneBox->addWidget(microphone_);
    column->addLayout(systemBox);
    column->addLayout(microphoneBox);

    // With `this` as the context object the connections end with the view, so the lambdas cannot
    // run on a destroyed one.
    connect(&levels_, &RecordingLevelsModel::snapshotChanged, this, [this] { applyLevels(); });
    connect(&sourceMutes_, &RecordingSourceMuteModel::snapshotChanged, this, [this] { applyMutes(); });
    // The signals report later changes only, so the current state has to be read once here.
    refresh();
}

void RecordingLevelsView::refresh() {
    // Must be renewed before applyLevels, or the spoken values would keep the previous language
    // until the next level change.
    percentFormat_ = LocalizationSupport::localizedString(QStringLiteral("%lld percent"), defaults_);
    AudioLevelRow::Content system;
    system.label = QStringLiteral("SYS");
    system.accessibilityLabel =
        LocalizationSupport::localizedString(QStringLiteral("accessibility_system_audio_level"), defaults_);
    system_->setContent(system);
    applyMutes();
    applyLevels();
}

void RecordingLevelsView::applyMutes() {
    const bool muted = sourceMutes_.snapshot().microphoneMuted;
    // Built from scratch each time, so every field the row needs, the pill's action included, has
    // to be set here again.
    AudioLevelRow::Content microphone;
    microphone.label = QStringLiteral("MIC");
    microphone.muted = muted;
    microphone.accessibilityLabel =
        LocalizationSupport::localizedString(QStringLiteral("accessibility_microphone_level"), defaults_);
    // The visible title and the accessible label differ on purpose: when muted, the title gives
    // the state and the label names what a press does, to unmute.
    microphone.trailingButtonTitle = LocalizationSupport::localizedString(
        muted ? QStringLiteral("muted_status") : QStringLiteral("mute_microphone_inline"), defaults_);
    microphone.trailingButtonAccessibilityLabel = LocalizationSupport::localizedString(
        muted ? QStringLiteral("unmute_microphone") : QStringLiteral("mute_microphone"), defaults_);
    microphone.trailingButtonAction = toggleMicrophoneMute_;
    microphone_->setContent(microphone);
}

void RecordingLevelsView::applyLevels() {
    const RecordingLevelsModel::Snapshot& snapshot = levels_.snapshot();
    system_->setLevel(snapshot.soundWaveLevel, spokenValue(snapshot.soundWaveLevel));
    microphone_->setLevel(snapshot.micWaveLevel, spokenValue(snapshot.micWaveLevel));
}

QString RecordingLevelsView::spokenValue(float level) const {
    // The cast to a 64-bit integer matches the %lld placeholder: with the format "%lld percent", a
    // value of 40 reads "40 percent".
    return text::fillPlaceholders(percentFormat_,
                                  {static_cast<qint64>(LevelMeterRules::spokenPercent(level))});
}

} // namespace corvel
