/*
 * Builds the playback card and keeps its controls in step with the audio player. User actions go
 * out as seek or toggle calls on the player, and the player's change signals come back through
 * sync() for state and syncTimes() for positions, so a click does not alter the card directly. The
 * slider counts in milliseconds while the player counts in seconds. Handlers for the slider's user
 * actions pass through userMoved(), which drops a repeated position until the next syncTimes().
 */
#include "ui/detail/TranscriptAudioPlayerView.h"

#include "foundation/LocalizationSupport.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/MeetingNoteDetail.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelActivityIndicator.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"
#include "ui/design/ThemeColorBinding.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

constexpr qreal kCardRadius = 12;
constexpr int kTransportSide = 28;
constexpr int kPrimarySide = 36;

constexpr int kBusyRingSide = 14;
constexpr qreal kDisabledOpacity = 0.45;

// A round button: a filled circle with a symbol, or with a turning progress ring while `busy`.
// Colours come from the view on every sync, so it paints what the player's state says.
class RoundPlayerButton final : public QAbstractButton {
public:
    // The ring is constructed from foreground_, so that member has to stay declared before ring_.
    // The ring is centred by hand: a 28 button puts it at (28 - 14) / 2 = 7, a 36 one at 11.
    RoundPlayerButton(int side, qreal symbolSize, QWidget* parent)
        : QAbstractButton(parent)
        , symbolSize_(symbolSize)
        , ring_(new CorvelActivityIndicator(kBusyRingSide, foreground_, nullptr, this)) {
        setFixedSize(side, side);
        // Tab focus only: a mouse click leaves the focus where it was, so clicking does not bring
        // up the focus outline.
        setFocusPolicy(Qt::TabFocus);
        corvelClickableCursor(this);
        ring_->setObjectName(QStringLiteral("TranscriptAudioPlayerBusyRing"));
        ring_->move((side - kBusyRingSide) / 2, (side - kBusyRingSide) / 2);
        ring_->hide();
    }

    // Takes the whole look at once, so symbol, colours and ring cannot be left from different
    // player states. The ring is given the same foreground as the symbol it stands in for.
    void setLook(const QString& symbol, CorvelTheme::Role fill, ThemeColor foreground, bool busy) {
        symbol_ = symbol;
        fill_ = fill;
        foreground_ = foreground;
        busy_ = busy;
        ring_->setColor(foreground);
        ring_->setVisible(busy);
        update();
    }
    const QString& symbol() const { return symbol_; }
    bool isBusy() const { return busy_; }
    CorvelTheme::Role fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Muted colours alone read as a control at rest: a button that cannot act also fades, as the
        // desktop's disabled controls do.
        if (!isEnabled()) {
            painter.setOpacity(kDisabledOpacity);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelTheme::color(fill_, palette()));
        painter.drawEllipse(QRectF(rect()));
        const QColor foreground = foreground_.resolve(palette());
        // While busy the middle is left empty for the ring, a child widget placed there.
        if (!busy_) {
            const QRectF square((width() - symbolSize_) / 2, (height() - symbolSize_) / 2, symbolSize_,
                                symbolSize_);
            SymbolImage::paint(painter, square, symbol_, foreground);
        }
        if (hasFocus()) {
            painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::accent, palette()), 2));
            painter.setBrush(Qt::NoBrush);
            // The outline is 2 wide and centred on its path, so insetting by 1 keeps it inside the
            // widget instead of half clipped.
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }
    // Limits clicks to the circle. In a 28 button the point (2, 2) lies about 17 from the centre,
    // beyond the radius of 14, so the square's corners do not react.
    bool hitButton(const QPoint& position) const override {
        const QPointF offset = QPointF(position) - QRectF(rect()).center();
        return std::hypot(offset.x(), offset.y()) <= width() / 2.0;
    }

private:
    qreal symbolSize_;
    QString symbol_;
    CorvelTheme::Role fill_ = CorvelTheme::Role::toolbarControl;
    ThemeColor foreground_ = CorvelTheme::Role::text;
    bool busy_ = false;
    // Shown while busy; it turns while it shows.
    CorvelActivityIndicator* ring_;
};

// Stores the button in the view's member through `slot` and returns it for the layout. The members
// are typed as QAbstractButton, and sync() casts them back to RoundPlayerButton, so whatever they
// hold has to be created here.
RoundPlayerButton* roundButton(QAbstractButton*& slot, int side, qreal symbolSize, const QString& label,
                               QWidget* parent) {
    auto* button = new RoundPlayerButton(side, symbolSize, parent);
    button->setAccessibleName(label);
    button->setToolTip(label);
    slot = button;
    return button;
}

} // namespace

TranscriptAudioPlayerView::TranscriptAudioPlayerView(MeetingNoteAudioPlayer& player,
                                                     std::function<void()> onSaveAudio,
                                                     const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , player_(&player)
    , defaults_(&defaults) {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* transport = new QHBoxLayout;
    transport->setSpacing(8);
    transport->addWidget(
        roundButton(jumpBack_, kTransportSide, 13, text("meeting_notes_jump_backward"), this));
    transport->addWidget(roundButton(play_, kPrimarySide, 15, text("meeting_notes_play"), this));
    transport->addWidget(
        roundButton(jumpForward_, kTransportSide, 13, text("meeting_notes_jump_forward"), this));
    row->addLayout(transport);
    elapsed_ = corvelLabel(QString(), CorvelTextRole::timestamp, this, {.inheritColor = true});
    row->addWidget(elapsed_);
    scrubber_ = new QSlider(Qt::Horizontal, this);
    scrubber_->setFocusPolicy(Qt::TabFocus);
    KeyboardFocusRing::attach(scrubber_, 4);
    // Slider units are milliseconds: a single step is 5 s, and a page step equals the 10 s of the
    // jump buttons.
    scrubber_->setSingleStep(5000);
    scrubber_->setPageStep(kJumpSeconds * 1000);
    row->addWidget(scrubber_, 1);
    remaining_ = corvelLabel(QString(), CorvelTextRole::timestamp, this);
    row->addWidget(remaining_);
    // An empty callback leaves save_ null, which sync() allows for.
    if (onSaveAudio) {
        row->addWidget(roundButton(save_, kTransportSide, 13, text("save_audio"), this));
        connect(save_, &QAbstractButton::clicked, this, [action = std::move(onSaveAudio)] { action(); });
    }
    column->addLayout(row);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setFont(textRoleFont(CorvelTextRole::footnote));
    // Room for two lines of text plus 2 pixels, so a long error cannot stretch the card.
    status_->setMaximumHeight(status_->fontMetrics().lineSpacing() * 2 + 2);
    ThemeColorBinding::bind(status_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
    column->addWidget(status_);

    // Named so a screen reader says what the slider moves.
    scrubber_->setAccessibleName(text("meeting_notes_playback_position"));

    MeetingNoteAudioPlayer* const target = player_;
    // The target time is not limited here: at 4 s a jump back asks the player for -6 s.
    connect(jumpBack_, &QAbstractButton::clicked, this,
            [target] { target->seek(target->currentTime() - kJumpSeconds); });
    connect(jumpForward_, &QAbstractButton::clicked, this,
            [target] { target->seek(target->currentTime() + kJumpSeconds); });
    connect(play_, &QAbstractButton::clicked, this, [target] { target->togglePlayback(); });
    // Handles drags, where the handle is held down. Moves made by keys or by clicks on the track
    // arrive through actionTriggered below.
    connect(scrubber_, &QSlider::sliderMoved, this, [this](int value) {
        if (scrubber_->isSliderDown()) {
            userMoved(value);
        }
    });
    // Qt emits this after the slider position has changed but before value() follows, so
    // sliderPosition() is the one to read. A SliderMove with the handle down is skipped because
    // sliderMoved has already reported that drag.
    connect(scrubber_, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderNoAction &&
            !(action == QAbstractSlider::SliderMove && scrubber_->isSliderDown())) {
            userMoved(scrubber_->sliderPosition());
        }
    });
    // A change in any of these can alter colours, enabled states, the status line or the range, so
    // each runs the full sync(). The frequent time changes take the lighter syncTimes().
    for (const auto signal :
         {&MeetingNoteAudioPlayer::isAudioAvailableChanged, &MeetingNoteAudioPlayer::isPreparingChanged,
          &MeetingNoteAudioPlayer::isBufferingChanged, &MeetingNoteAudioPlayer::isPlayingChanged,
          &MeetingNoteAudioPlayer::errorMessageChanged, &MeetingNoteAudioPlayer::durationChanged}) {
        connect(player_, signal, this, &TranscriptAudioPlayerView::sync);
    }
    connect(player_, &MeetingNoteAudioPlayer::currentTimeChanged, this,
            &TranscriptAudioPlayerView::syncTimes);
    // Gives the buttons their first symbols and the labels their first texts; it needs every child
    // widget above to exist.
    sync();
}

QString TranscriptAudioPlayerView::text(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
}

// The order matters: an error wins even when audio is available, and the busy check comes before
// availability so that audio still being prepared is not reported as unavailable.
std::optional<QString> TranscriptAudioPlayerView::statusMessage() const {
    if (player_->errorMessage()) {
        return player_->errorMessage();
    }
    if (player_->isPreparing() || player_->isBuffering()) {
        return std::nullopt;
    }
    if (!player_->isAudioAvailable()) {
        return text("meeting_notes_audio_unavailable");
    }
    return std::nullopt;
}

// Remembers the last position sent to the player. With 5000 remembered, a second report of 5000 is
// dropped, while 5001 seeks to 5.001 s. syncTimes() clears the memory, so the user can return to
// the same spot later.
void TranscriptAudioPlayerView::userMoved(int milliseconds) {
    // Clicking the track reports the same move twice; one seek is enough.
    if (lastSoughtMilliseconds_ == milliseconds) {
        return;
    }
    lastSoughtMilliseconds_ = milliseconds;
    player_->seek(milliseconds / 1000.0);
}

// Reads the player afresh and restyles every control, so it can run after any signal in any order.
// It ends in syncTimes(), which is how a changed duration reaches the slider's range.
void TranscriptAudioPlayerView::sync() {
    const bool available = player_->isAudioAvailable();
    const bool playing = player_->isPlaying();
    const bool busy = player_->isPreparing() || player_->isBuffering();
    const ThemeColor foreground = available ? CorvelTheme::Role::text : CorvelTheme::Role::textMuted;
    const CorvelTheme::Role transportFill =
        available ? CorvelTheme::Role::toolbarControl : CorvelTheme::Role::muted;
    // These buttons share one look and get no progress ring; only the play button shows busy.
    // save_ is null when the view was built without a save action.
    for (QAbstractButton* button : {jumpBack_, jumpForward_, save_}) {
        if (button == nullptr) {
            continue;
        }
        const QString symbol = button == jumpBack_      ? QStringLiteral("gobackward.10")
                               : button == jumpForward_ ? QStringLiteral("goforward.10")
                                                        : QStringLiteral("square.and.arrow.down");
        static_cast<RoundPlayerButton*>(button)->setLook(symbol, transportFill, foreground, false);
        button->setEnabled(available);
    }
    // Unavailable is tested before playing, so a player without audio gets the muted look even if
    // it reports that it is playing.
    const CorvelTheme::Role primaryFill = !available ? CorvelTheme::Role::muted
                                          : playing  ? CorvelTheme::Role::accent
                                                     : CorvelTheme::Role::toolbarControl;
    const ThemeColor primaryForeground = !available ? ThemeColor(CorvelTheme::Role::textMuted)
                                         : playing  ? ThemeColor(Qt::white)
                                                    : ThemeColor(CorvelTheme::Role::text);
    static_cast<RoundPlayerButton*>(play_)->setLook(playing ? QStringLiteral("pause.fill")
                                                            : QStringLiteral("play.fill"),
                                                    primaryFill, primaryForeground, busy);
    const QString playLabel = text(playing ? "meeting_notes_pause" : "meeting_notes_play");
    play_->setAccessibleName(playLabel);
    play_->setToolTip(playLabel);
    play_->setEnabled(available);
    scrubber_->setEnabled(available);
    ThemeColorBinding::bind(elapsed_, {{QPalette::WindowText,
                                        available ? CorvelTheme::Role::text : CorvelTheme::Role::textMuted}});
    const std::optional<QString> status = statusMessage();
    status_->setVisible(status.has_value());
    status_->setText(status.value_or(QString()));
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        // The status line takes a slightly smaller bottom padding, 12 instead of 14, so the
        // margins have to be set again whenever it comes or goes.
        column->setContentsMargins(kPaddingX, kPaddingTop, kPaddingX,
                                   status ? kPaddingBottomWithStatus : kPaddingBottom);
    }
    syncTimes();
}

void TranscriptAudioPlayerView::syncTimes() {
    const double duration = player_->duration();
    const double current = player_->currentTime();
    // An unknown or zero duration still gives the slider a range of 0 to 1000 rather than an empty
    // one. The remaining time below uses the real duration.
    const double upper = std::max(1.0, duration);
    {
        // Updates coming from the player must not be signalled as slider changes. With a duration
        // of 90.5 s and a position of 30.25 s the range becomes 0 to 90500 and the value 30250.
        const QSignalBlocker blocker(scrubber_);
        scrubber_->setRange(0, static_cast<int>(std::lround(upper * 1000)));
        // During a drag the handle belongs to the user; setting the value here would pull it back
        // to the playing position.
        if (!scrubber_->isSliderDown()) {
            scrubber_->setValue(static_cast<int>(std::lround(std::min(current, upper) * 1000)));
        }
    }
    lastSoughtMilliseconds_.reset();
    elapsed_->setText(MeetingNoteDetail::formatTime(current));
    // A position past the end, such as 91 s of 90 s, shows as zero remaining rather than a
    // negative time.
    const double left = duration - current;
    remaining_->setText(QStringLiteral("-") + MeetingNoteDetail::formatTime(left > 0 ? left : 0));
}

void TranscriptAudioPlayerView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 pixel border on whole pixels. The extra 2 at the bottom
    // leave room for the shadow, which is the same shape moved down by 2 and so has to be filled
    // before the card.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5);
    QPainterPath path;
    path.addRoundedRect(card, kCardRadius, kCardRadius);
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 2), kCardRadius, kCardRadius);
    painter.fillPath(shadow, QColor(0, 0, 0, 15));
    painter.fillPath(path, CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette()));
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::border, palette()), 1));
    painter.drawPath(path);
}

} // namespace corvel
