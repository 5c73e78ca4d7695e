/*
 * Draws the account button at the foot of the sidebar and keeps it in step with the account. Both
 * account signals lead to refresh, which picks the signed-in or signed-out form, stores the uncut
 * texts, then has applyColors and elideTexts finish the labels. Later palette changes repeat only
 * the colours, and later width changes only the cutting. The child widgets show the content, while
 * paintEvent adds just the row's background.
 */
#include "ui/sidebar/MeetingNotesAccountMenu.h"

#include "account/AccountModel.h"
#include "foundation/LocalizationSupport.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/shared/AccountAvatar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace corvel {

namespace {

// Changes only the text colour in a copy of the label's palette, so its other colours stay as they
// were.
void setTextColor(QLabel& label, const QColor& color) {
    QPalette colors = label.palette();
    colors.setColor(QPalette::WindowText, color);
    label.setPalette(colors);
}

} // namespace

// Builds the widgets of both forms once; refresh then only shows and hides them. The account and
// the defaults are held by reference and must outlive this button.
MeetingNotesAccountMenu::MeetingNotesAccountMenu(AccountModel& account, const UserDefaults& defaults,
                                                 std::function<void()> onOpenAccount, QWidget* parent)
    : QAbstractButton(parent)
    , account_(account)
    , defaults_(defaults)
    , now_([] { return QDateTime::currentDateTimeUtc(); })
    , timeZone_(QTimeZone::systemTimeZone())
    , avatar_(new AccountAvatar(QString(), 28, this))
    , person_(
          new CorvelSymbolView(QStringLiteral("person.crop.circle"), 16, CorvelTheme::Role::textMuted, this))
    , chevron_(new CorvelSymbolView(QStringLiteral("chevron.right"), 9, CorvelTheme::Role::textMuted, this))
    , title_(new QLabel(this))
    , statusLabel_(new QLabel(this))
    , badge_(new QLabel(this)) {
    setObjectName(QStringLiteral("accountMenu"));
    setFocusPolicy(Qt::StrongFocus);
    // Entering or leaving with the pointer now causes a repaint, which paintEvent needs to show
    // and remove the hover background.
    setAttribute(Qt::WA_Hover);
    corvelClickableCursor(this);
    KeyboardFocusRing::attach(this, 8);
    statusLabel_->setObjectName(QStringLiteral("accountStatus"));
    badge_->setObjectName(QStringLiteral("accountPlanBadge"));
    // As wide as the 28 px avatar it replaces, so the text column starts at the same place in both
    // forms.
    person_->setFixedWidth(28);
    auto* row = new QHBoxLayout(this); // owned by this button
    row->setContentsMargins(9, 6, 9, 6);
    row->setSpacing(9);
    row->addWidget(avatar_);
    row->addWidget(person_);
    auto* column = new QVBoxLayout; // owned by the row
    column->setSpacing(1);
    auto* statusRow = new QHBoxLayout; // owned by the column
    statusRow->setSpacing(5);
    for (QLabel* label : {title_, statusLabel_, badge_}) {
        label->setTextFormat(Qt::PlainText);
        // The pointer passes through the labels, so a click on a text reaches the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The address and the status give way (cut at the tail); the badge never does. The address takes
    // the column's width; the status as much of it as its text needs, the badge right after it.
    title_->installEventFilter(this);
    title_->setMinimumWidth(0);
    // Ignored keeps the text's length out of the layout: a long address cannot widen the column,
    // and setting a cut text does not change the width it was cut to.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    badge_->setContentsMargins(5, 1, 5, 1);
    badge_->setFont(textRoleFont(CorvelTextRole::microBadge));
    column->addWidget(title_);
    statusRow->addWidget(statusLabel_);
    statusRow->addWidget(badge_);
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    row->addLayout(column, 1);
    row->addWidget(chevron_);
    connect(this, &QAbstractButton::clicked, this, [open = std::move(onOpenAccount)] {
        if (open) {
            open();
        }
    });
    connect(&account_, &AccountModel::statusChanged, this, &MeetingNotesAccountMenu::refresh);
    connect(&account_, &AccountModel::entitlementChanged, this, &MeetingNotesAccountMenu::refresh);
    // Comes last because it uses every child widget and gives the button its first texts and
    // height.
    refresh();
}

void MeetingNotesAccountMenu::setSettingsActive(bool active) {
    settingsActive_ = active;
    update();
}

// The function must be callable: refresh calls it without a check whenever someone is signed in.
void MeetingNotesAccountMenu::setClock(std::function<QDateTime()> now) {
    now_ = std::move(now);
    refresh();
}

// Reads everything afresh from the account, so it can be called at any time and in any order with
// the signals.
void MeetingNotesAccountMenu::refresh() {
    const std::optional<APIUser>& user = account_.status().user();
    // Both conditions count: the signed-in branch below reads the user without checking again.
    signedIn_ = account_.status().kind() == AccountModel::Status::Kind::signedIn && user.has_value();
    avatar_->setVisible(signedIn_);
    statusLabel_->setVisible(signedIn_);
    person_->setVisible(!signedIn_);
    chevron_->setVisible(!signedIn_);
    const std::optional<APIEntitlement>& entitlement = account_.entitlement();
    badge_->setVisible(signedIn_ && entitlement.has_value());
    if (signedIn_) {
        status_ = SidebarAccountStatus::of(entitlement, {defaults_, now_(), locale_, timeZone_});
        avatar_->setEmail(user->email);
        fullTitle_ = user->email;
        fullStatus_ = status_.status;
        badge_->setText(entitlement ? entitlement->displayPlanName(defaults_) : QString());
        title_->setFont(textRoleFont(CorvelTextRole::meta));
        statusLabel_->setFont(
            textRoleFont(status_.exhausted ? CorvelTextRole::fineLabel : CorvelTextRole::fine));
        // Assistive technology gets the whole address, even where the label shows it cut.
        setAccessibleName(user->email);
        setAccessibleDescription(status_.status + QStringLiteral("\n") + status_.hint);
    } else {
        // Drops the previous account's status, so accountStatus and the colours no longer reflect
        // it.
        status_ = {};
        fullTitle_ = LocalizationSupport::localizedString(QStringLiteral("account_section_title"), defaults_);
        fullStatus_.clear();
        title_->setFont(textRoleFont(CorvelTextRole::compactControl));
        setAccessibleName(fullTitle_);
        setAccessibleDescription(QString());
    }
    setFixedHeight(signedIn_ ? 44 : 40);
    // These two come after the fonts, the badge's text and its visibility are set: the colours
    // depend on status_, and the cutting measures the labels as they now stand.
    applyColors();
    elideTexts();
}

// Needs status_ to be current, as it decides between the error and the muted colour. The palettes
// it sets belong to the labels, so this does not set off the button's own changeEvent again.
void MeetingNotesAccountMenu::applyColors() {
    const QPalette& colors = palette();
    setTextColor(*title_, CorvelTheme::color(CorvelTheme::Role::text, colors));
    setTextColor(*statusLabel_,
                 CorvelTheme::color(
                     status_.exhausted ? CorvelTheme::Role::error : CorvelTheme::Role::textMuted, colors));
    const QColor accent = CorvelTheme::color(CorvelTheme::Role::accent, colors);
    QColor capsule = accent;
    capsule.setAlphaF(0.12F);
    // The badge's capsule: the plan's name on a faint tint of the accent.
    badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 7px; }")
                              .arg(accent.name(QColor::HexArgb), capsule.name(QColor::HexArgb)));
}

// Always cuts from fullTitle_ and fullStatus_, never from what the labels show, so a wider column
// brings the lost text back.
void MeetingNotesAccountMenu::elideTexts() {
    const int column = title_->width();
    // With no width to cut to, the labels take the whole texts until a resize of the title calls
    // this again.
    if (column <= 0) {
        title_->setText(fullTitle_);
        statusLabel_->setText(fullStatus_);
        return;
    }
    const QString title = title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, column);
    title_->setText(title);
    // The 5 is the status row's spacing. A column of 150 with a 40 px badge leaves the status 105.
    // isVisibleTo also counts the badge while the window itself is not yet shown.
    const int badge = badge_->isVisibleTo(this) ? badge_->sizeHint().width() + 5 : 0;
    const int room = std::max(0, column - badge);
    const QFontMetrics metrics(statusLabel_->font());
    const QString status = metrics.elidedText(fullStatus_, Qt::ElideRight, room);
    statusLabel_->setText(status);
    // Fixed to the text's own width plus one spare pixel, but never past the room, so the badge
    // follows directly after it.
    statusLabel_->setFixedWidth(std::min(room, metrics.horizontalAdvance(status) + 1));
    // What is cut shows whole in the tooltip.
    const bool cut = title != fullTitle_ || status != fullStatus_;
    // Signed out the status is empty, and trimming removes the line break left behind.
    setToolTip(cut ? QString(fullTitle_ + QLatin1Char('\n') + fullStatus_).trimmed().toHtmlEscaped()
                   : QString());
}

// The height is the one refresh fixed, 44 signed in or 40 signed out; the width is only a wish.
QSize MeetingNotesAccountMenu::sizeHint() const {
    return {200, height()};
}

bool MeetingNotesAccountMenu::eventFilter(QObject* watched, QEvent* event) {
    // The column's width follows the button's: cut the texts again to each new width.
    if (event->type() == QEvent::Resize && watched == title_) {
        elideTexts();
    }
    // The event is passed on, so the label still handles its own resize.
    return QAbstractButton::eventFilter(watched, event);
}

void MeetingNotesAccountMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QAbstractButton::changeEvent(event);
}

// Does not call the base class, so an idle button paints nothing of its own. Keyboard focus counts
// as hovering, and the active settings colour wins over the hover colour.
void MeetingNotesAccountMenu::paintEvent(QPaintEvent*) {
    const bool hovered = underMouse() || hasFocus();
    if (!settingsActive_ && !hovered) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, CorvelTheme::color(settingsActive_ ? CorvelTheme::Role::sidebarRowActive
                                                              : CorvelTheme::Role::sidebarRowHover,
                                              palette()));
}

} // namespace corvel
