/*
 * Shows one permission and keeps the parts of its row in step with two inputs, the granted flag
 * and the texts. The constructor builds the child widgets with empty texts and lets applyState
 * fill them in; setTexts and setGranted store their value and go through applyState too, so the
 * visible parts and the accessible names change together. A new grant also starts an animation,
 * whose value drives either the scale or the opacity of the check mark. setMotion has to come
 * before the grant it is meant to affect.
 */
#include "ui/onboarding/OnboardingPermissionRow.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvel {

namespace {

constexpr int kRowInset = 12;
constexpr qreal kRowRadius = 12;
constexpr qreal kTileRadius = 8;

// The granted check mark, drawn at a scale and an opacity the row animates.
class PermissionCheckMark : public QWidget {
public:
    explicit PermissionCheckMark(QWidget* parent)
        : QWidget(parent) {
        // The 4 extra points leave room for the overshoot: OutBack goes about a tenth past its
        // end, so from 0.6 to 1 the scale peaks near 1.04 and the 20-point mark near 20.8, inside
        // the 24-point widget that would otherwise clip it.
        setFixedSize(static_cast<int>(OnboardingPermissionRow::kCheckSize) + 4,
                     static_cast<int>(OnboardingPermissionRow::kCheckSize) + 4);
    }

    void setScale(qreal scale) {
        scale_ = scale;
        update();
    }
    void setOpacity(qreal opacity) {
        opacity_ = opacity;
        update();
    }
    qreal scale() const { return scale_; }
    qreal opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        const qreal side = OnboardingPermissionRow::kCheckSize * scale_;
        const QPointF centre = QRectF(rect()).center();
        SymbolImage::paint(painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                           QStringLiteral("checkmark.circle.fill"),
                           CorvelTheme::color(CorvelTheme::Role::success, palette()));
    }

private:
    qreal scale_ = 1;
    qreal opacity_ = 1;
};

// The icon tile: a muted rounded square behind the permission's symbol.
class PermissionIconTile : public QWidget {
public:
    explicit PermissionIconTile(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(OnboardingPermissionRow::kIconTile, OnboardingPermissionRow::kIconTile);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
        painter.fillPath(tile, CorvelTheme::color(CorvelTheme::Role::muted, palette()));
    }
};

} // namespace

OnboardingPermissionRow::OnboardingPermissionRow(const QString& icon, const Texts& texts, bool isGranted,
                                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , icon_(icon)
    , texts_(texts)
    , granted_(isGranted) {
    QWidget* const row = this;
    iconTile_ = new PermissionIconTile(row); // owned by this row
    title_ = corvelLabel(QString(), CorvelTextRole::heading, row,
                         {.wrap = true, .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    description_ = corvelLabel(QString(), CorvelTextRole::footnote, row,
                               {.wrap = true, .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    button_ = new CorvelButton(QString(), CorvelButtonVariant::secondary, row); // owned by this row
    refusal_ = corvelLabel(QString(), CorvelTextRole::caption, row, {.color = CorvelTheme::Role::error});
    refusal_->setObjectName(QStringLiteral("permissionRefusal"));
    // Held as a plain QWidget because the header can't name a class from an unnamed namespace; the
    // casts back to PermissionCheckMark rely on this being the one place that sets check_.
    check_ = new PermissionCheckMark(row); // owned by this row
    grow_ = new QVariantAnimation(row);    // owned by this row
    setObjectName(QStringLiteral("OnboardingPermissionRow"));
    auto* const layout = new QHBoxLayout(this); // owned by this row
    layout->setContentsMargins(kRowInset, kRowInset, kRowInset, kRowInset);
    layout->setSpacing(kRowInset);
    auto* const tileLayout = new QVBoxLayout(iconTile_); // owned by the tile
    tileLayout->setContentsMargins(0, 0, 0, 0);
    // The same symbol exists twice, once per colour, and applyState shows one of the two; a hidden
    // widget takes no room in the layout, so the visible one stays centred in the tile.
    iconView_ =
        new CorvelSymbolView(icon_, kIconSize, CorvelTheme::Role::textMuted, iconTile_); // owned by the tile
    grantedIconView_ =
        new CorvelSymbolView(icon_, kIconSize, CorvelTheme::Role::success, iconTile_); // owned by the tile
    tileLayout->addWidget(iconView_, 0, Qt::AlignCenter);
    tileLayout->addWidget(grantedIconView_, 0, Qt::AlignCenter);
    layout->addWidget(iconTile_, 0, Qt::AlignVCenter);
    auto* const textColumn = new QWidget(this);           // owned by this row
    auto* const textLayout = new QVBoxLayout(textColumn); // owned by the column
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(2);
    textLayout->addWidget(title_);
    textLayout->addWidget(description_);
    layout->addWidget(textColumn, 1);
    layout->addWidget(button_, 0, Qt::AlignVCenter);
    layout->addWidget(refusal_, 0, Qt::AlignVCenter);
    layout->addWidget(check_, 0, Qt::AlignVCenter);
    // An empty std::function throws when called, so a row built without an action ignores the
    // click.
    connect(button_, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    // One handler serves both entrances and sets both properties on each tick, so the one that
    // isn't animated is back at 1 even if an earlier entrance of the other kind stopped halfway.
    connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        auto* const check = static_cast<PermissionCheckMark*>(check_);
        check->setScale(fadesIn_ ? 1.0 : value.toReal());
        check->setOpacity(fadesIn_ ? value.toReal() : 1.0);
    });
    // Going straight to applyState, and not through setGranted, makes a row that starts out
    // granted show its full check mark at once.
    applyState();
}

// Granted wins over a refusal, and a refusal over the plain "not granted" text. Title
// "Microphone", description "Hears you." and state "Granted" give "Microphone: Hears you.
// Granted"; without the full stop in the description, one is added.
QString OnboardingPermissionRow::accessibleSummary(const Texts& texts, bool granted) {
    // The descriptions are sentences: one that ends its own sentence gets no second full stop.
    const QString description = texts.description.trimmed();
    static const QString kSentenceEnds = QStringLiteral(".!?\u2026");
    const bool ended = !description.isEmpty() && kSentenceEnds.contains(description.back());
    QString state = texts.notGranted;
    if (granted) {
        state = texts.granted;
    } else if (!texts.refusal.isEmpty()) {
        state = texts.refusal;
    }
    return texts.title + QStringLiteral(": ") + description +
           (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + state;
}

void OnboardingPermissionRow::setTexts(const Texts& texts) {
    texts_ = texts;
    applyState();
}

// An unchanged value returns early, so callers may repeat the current state at each refresh
// without replaying the check mark's entrance. Taking a grant back swaps the parts and starts no
// animation.
void OnboardingPermissionRow::setGranted(bool granted) {
    if (granted_ == granted) {
        return;
    }
    granted_ = granted;
    applyState();
    if (granted_) {
        grow_->stop();
        // Settled before the values below are set, since the valueChanged handler reads it to
        // decide what a value means.
        fadesIn_ = motion_ != nullptr && motion_->reduceMotion();
        if (fadesIn_) {
            grow_->setDuration(kReducedGrantMs);
            grow_->setStartValue(0.0);
            grow_->setEndValue(1.0);
            grow_->setEasingCurve(QEasingCurve::OutQuad);
        } else {
            // A 350 ms ease that overshoots a little, then settles.
            grow_->setDuration(kGrantMs);
            grow_->setStartValue(0.6);
            grow_->setEndValue(1.0);
            grow_->setEasingCurve(QEasingCurve::OutBack);
        }
        grow_->start();
    }
}

// The pointer is kept as given, so the object must outlive the row or be replaced with null first.
void OnboardingPermissionRow::setMotion(const DesktopReduceMotion* motion) {
    motion_ = motion;
}

qreal OnboardingPermissionRow::checkScale() const {
    return static_cast<const PermissionCheckMark*>(check_)->scale();
}

qreal OnboardingPermissionRow::checkOpacity() const {
    return static_cast<const PermissionCheckMark*>(check_)->opacity();
}

// Derives what is shown from texts_ and granted_ alone, so it can be repeated without harm.
// Exactly one of three parts is visible at the end: the check mark when granted, else the refusal
// if it has a text, else the button.
void OnboardingPermissionRow::applyState() {
    title_->setText(texts_.title);
    description_->setText(texts_.description);
    button_->setText(texts_.actionTitle);
    // Heard alone, "Turn on" or "Check again" would not say what it acts on: the row's title goes with it.
    button_->setAccessibleName(texts_.actionTitle + QStringLiteral(": ") + texts_.title);
    button_->setAccessibleDescription(texts_.actionHint);
    button_->setToolTip(texts_.actionHint);
    const bool refused = !granted_ && !texts_.refusal.isEmpty();
    button_->setVisible(!granted_ && !refused);
    refusal_->setText(texts_.refusal);
    refusal_->setVisible(refused);
    check_->setVisible(granted_);
    check_->setAccessibleName(texts_.granted);
    setAccessibleName(accessibleSummary(texts_, granted_));
    iconView_->setVisible(!granted_);
    grantedIconView_->setVisible(granted_);
}

void OnboardingPermissionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    painter.fillPath(card, CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette()));
}

} // namespace corvel
