/*
 * Lays out a notice about a stopped recording as icon, text column and dismiss cross, and passes
 * clicks on as signals without acting on them. The stop reason is examined once, in the
 * constructor, to decide whether the column gets a second button. Widgets start without text;
 * retranslate fills them in, at construction and again when the app language changes.
 */
#include "ui/shared/RecordingStopNoticeBanner.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <variant>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

RecordingStopNoticeBanner::RecordingStopNoticeBanner(const RecordingStopNotice& notice,
                                                     const UserDefaults& defaults, QWidget* parent)
    : CorvelBannerFrame(Role::muted, Role::border, parent)
    , notice_(notice)
    , defaults_(defaults)
    , icon_(new CorvelSymbolView(QStringLiteral("stop.circle"), 12, Role::warning, this))
    , message_(corvelLabel(QString(), CorvelTextRole::footnote, this,
                           {.wrap = true,
                            .horizontal = QSizePolicy::Expanding,
                            .vertical = QSizePolicy::Minimum,
                            .color = Role::text}))
    , dismiss_(new CorvelSymbolButton(QStringLiteral("xmark"), 9, 18, Role::textMuted, this)) {

    // Created without a parent because it is nested: adding it to `row` below hands it over to
    // that layout.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(message_);
    // The reason is a variant, tested by its held type. For the other reasons startNew_ stays
    // null, which retranslate and callers have to allow for.
    if (std::holds_alternative<RecordingStopReason::SessionMaximum>(notice_.reason.value)) {
        startNew_ = new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this);
        column->addWidget(startNew_, 0, Qt::AlignLeft);
        connect(startNew_, &QAbstractButton::clicked, this,
                &RecordingStopNoticeBanner::startNewRecordingRequested);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // One point lower, so the symbol sits on the message's first line.
    auto* iconBox = new QVBoxLayout;
    iconBox->setContentsMargins(0, 1, 0, 0);
    iconBox->addWidget(icon_);
    row->addLayout(iconBox);
    row->setAlignment(iconBox, Qt::AlignTop);
    // The stretch of 1 gives the spare width to the text column, so the message wraps as late as
    // possible and the cross stays at the trailing edge.
    row->addLayout(column, 1);
    row->addWidget(dismiss_, 0, Qt::AlignTop);
    connect(dismiss_, &QAbstractButton::clicked, this, &RecordingStopNoticeBanner::dismissRequested);

    followAppLanguage(defaults_, this, [this] { retranslate(); });
    // Runs after the optional button has been created, as that button would otherwise remain
    // without a label.
    retranslate();
}

void RecordingStopNoticeBanner::retranslate() {
    // The message is composed afresh from the stored notice, so it follows the language in
    // `defaults_`.
    message_->setText(notice_.message(defaults_));
    const QString dismiss = LocalizationSupport::localizedString(QStringLiteral("dismiss"), defaults_);
    dismiss_->setToolTip(dismiss);
    dismiss_->setAccessibleName(dismiss);
    if (startNew_ != nullptr) {
        startNew_->setText(
            LocalizationSupport::localizedString(QStringLiteral("recording_stopped_start_new"), defaults_));
        // A translation may be longer or shorter than the last text, so the layout is told to ask
        // for the button's size again.
        startNew_->updateGeometry();
    }
}

} // namespace corvel
