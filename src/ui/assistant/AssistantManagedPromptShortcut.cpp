/*
 * Puts a small menu button over the end of a skill's run pill and shows it while the pointer,
 * keyboard focus or an open menu calls for it. Enter, leave and focus events all end in
 * refreshManagement, which works out the button's look and mouse behaviour afresh from those three
 * conditions. The owner's run and dim state arrives through setState and reaches the pill alone,
 * so the menu stays usable whatever the pill shows.
 */
#include "ui/assistant/AssistantManagedPromptShortcut.h"

#include "foundation/Text.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/assistant/AssistantSkillPill.h"
#include "ui/design/SymbolImage.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

namespace corvel {

namespace {

constexpr int kManagementWidth = 16;
constexpr int kManagementHeight = 22;
constexpr int kManagementInset = 5;

} // namespace

AssistantManagedPromptShortcut::AssistantManagedPromptShortcut(
    const ReusablePrompt& prompt, const StoredNuvraSkill& skill, std::function<void()> onRun,
    std::function<void()> onDelete, const AssistantPanelServices& services, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AssistantManagedPromptShortcut"));
    pill_ = new AssistantSkillPill(prompt.systemImage, prompt.shortTitle, prompt.skillColor, true, this);
    pill_->setToolTip(prompt.title + QLatin1Char('\n') + prompt.subtitle);
    // Heard by the title it shows; the full title stays in the tooltip.
    pill_->setAccessibleName(prompt.shortTitle);
    pill_->setAccessibleDescription(prompt.subtitle);
    // Both callbacks are called without a check, so the caller must pass callable functions; an
    // empty std::function throws when called.
    connect(pill_, &QAbstractButton::clicked, this, [onRun = std::move(onRun)] { onRun(); });
    // The size is taken once from the pill, whose title is set only here; resizeEvent then hands
    // the same area back to the pill.
    setFixedSize(pill_->sizeHint());

    menu_ = new QMenu(this);
    QAction* remove = menu_->addAction(services.text("nuvra_skill_remove"));
    remove->setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("minus.circle"), {14, 14}, devicePixelRatioF(),
                                              palette().color(QPalette::WindowText))));
    connect(remove, &QAction::triggered, this, [onDelete = std::move(onDelete)] { onDelete(); });

    management_ = new QToolButton(this);
    management_->setObjectName(QStringLiteral("AssistantSkillManagementButton"));
    management_->setAutoRaise(true);
    management_->setText(QStringLiteral("…"));
    management_->setPopupMode(QToolButton::InstantPopup);
    management_->setMenu(menu_);
    // A tool button with a menu draws an arrow of its own, which would crowd the ellipsis in 16
    // px.
    management_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    management_->setFixedSize(kManagementWidth, kManagementHeight);
    management_->setFocusPolicy(Qt::StrongFocus);
    const QString manage = text::fillPlaceholders(services.text("nuvra_skill_manage"), {skill.title});
    management_->setToolTip(manage);
    management_->setAccessibleName(manage);
    // Focus changes are delivered to the button, not to this widget, so they have to be watched
    // through a filter.
    management_->installEventFilter(this);
    refreshManagement();
}

void AssistantManagedPromptShortcut::setState(bool isOutstanding, bool isDimmed) {
    pill_->setShowsSpinner(isOutstanding);
    pill_->setDimmed(isDimmed);
    // Either flag alone stops clicks, since a disabled button emits none.
    pill_->setEnabled(!isOutstanding && !isDimmed);
}

bool AssistantManagedPromptShortcut::isManagementShown() const {
    // Shown means opaque and clickable; hidden keeps its place but draws and takes nothing.
    return !management_->testAttribute(Qt::WA_TransparentForMouseEvents);
}

void AssistantManagedPromptShortcut::refreshManagement() {
    // The menu counts too, so the button does not vanish when the pointer leaves the chip for the
    // open menu.
    const bool shown = hovering_ || management_->hasFocus() || menu_->isVisible();
    management_->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // The button stays in the focus chain while hidden, so the keyboard reaches it and shows it.
    QPalette colors = management_->palette();
    // The colour comes from this widget's palette each time, because the button's own may still
    // hold the transparent one.
    QColor face = palette().color(QPalette::ButtonText);
    face.setAlphaF(shown ? 1.0F : 0.0F);
    colors.setColor(QPalette::ButtonText, face);
    management_->setPalette(colors);
}

void AssistantManagedPromptShortcut::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    refreshManagement();
    QWidget::enterEvent(event);
}

void AssistantManagedPromptShortcut::leaveEvent(QEvent* event) {
    hovering_ = false;
    refreshManagement();
    QWidget::leaveEvent(event);
}

void AssistantManagedPromptShortcut::contextMenuEvent(QContextMenuEvent* event) {
    // popup returns at once and leaves the menu open; accepting the event keeps it from the parent
    // widgets.
    menu_->popup(event->globalPos());
    event->accept();
}

bool AssistantManagedPromptShortcut::eventFilter(QObject* watched, QEvent* event) {
    if (watched == management_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        refreshManagement();
    }
    // The base answer lets the button go on to handle its own focus event.
    return QWidget::eventFilter(watched, event);
}

void AssistantManagedPromptShortcut::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pill_->setGeometry(rect());
    // In a chip 100 px wide and 28 px high the button lands at x = 100 - 5 - 16 = 79 and y = (28 -
    // 22) / 2 = 3.
    management_->move(width() - kManagementInset - kManagementWidth, (height() - kManagementHeight) / 2);
}

} // namespace corvel
