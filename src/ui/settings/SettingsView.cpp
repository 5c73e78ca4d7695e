/*
 * Builds the settings page and swaps its cards as the category changes. The constructor makes the
 * sidebar and detail column first, since rebuildPage and retranslate write into the widgets they
 * create. From then on selected_ drives the page, its texts and the telemetry. rebuildPage fills
 * pending_ with builders and runs the first ones; buildLaterCards runs the rest through
 * zero-length timers and emits pageBuilt once pending_ is empty. pageGeneration_ ties each timer
 * to the page it was started for.
 */
#include "ui/settings/SettingsView.h"

#include "audio/PermissionManager.h"
#include "foundation/AppTelemetry.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "recording/RecordingViewModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelOverlayScrollers.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelSectionLabel.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RememberedHeightLabel.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/settings/SettingsNavigationRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

constexpr int kCardPadding = 16;
constexpr qreal kCardRadius = 12;
constexpr int kCardSpacing = 14;

} // namespace

SettingsView::SettingsView(const SettingsEnvironment& environment, SettingsCategory initialCategory,
                           QWidget* parent)
    : QWidget(parent)
    , environment_(environment)
    , selected_(initialCategory) {
    setObjectName(QStringLiteral("SettingsView"));
    corvelWindowSurface(this, Role::canvas);
    auto* frame = new QHBoxLayout;
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(buildSidebar());
    frame->addWidget(buildDetail(), 1);
    // The sidebar and the detail pane have no parent until setLayout hands them to this holder.
    auto* holder = new QWidget(this);
    holder->setLayout(frame);
    // In a 1400 px window the holder stops at 1080 and each side gets 160; at 1000 px the weights
    // 1:1000:1 leave about one pixel on each side.
    holder->setMaximumWidth(kMaximumWidth);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The block grows to its maximum width; beyond that the space on both sides centres it.
    outer->addStretch(1);
    outer->addWidget(holder, 1000);
    outer->addStretch(1);
    if (environment_.defaults != nullptr) {
        followAppLanguage(*environment_.defaults, this, [this] { retranslate(); });
    }
    // A page of one or two builders is finished inside this call, so pageBuilt fires before a
    // caller can connect to it; isBuilt() tells that case.
    rebuildPage();
    retranslate();
}

QWidget* SettingsView::buildSidebar() {
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("SettingsSidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    sidebar->setAutoFillBackground(true);
    ThemeColorBinding::bind(sidebar, {{QPalette::Window, Role::canvas}});
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);
    sidebarLabel_ = new CorvelSectionLabel(QString(), nullptr, sidebar);
    sidebarLabel_->setContentsMargins(10, 0, 10, 0);
    column->addWidget(sidebarLabel_);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(3);
    for (const SettingsCategory category : availableSettingsCategories()) {
        auto* row = new SettingsNavigationRow(category, sidebar);
        // The starting mark, moved later by selectCategory. If the initial category is not among
        // those offered, no row is marked.
        row->setSelected(category == selected_);
        connect(row, &QAbstractButton::clicked, this, [this, category] { selectCategory(category); });
        rows_.append(row);
        rows->addWidget(row);
    }
    column->addLayout(rows);
    column->addStretch(1);
    return sidebar;
}

QWidget* SettingsView::buildDetail() {
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("SettingsDetail"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Tab runs through the controls of the page; the column scrolls to the one that takes focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    corvelUseOverlayScrollers(scroll_);
    CorvelScrollEdgeFades::install(scroll_, Role::canvas);

    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    ThemeColorBinding::bind(content, {{QPalette::Window, Role::canvas}});
    auto* stack = new QVBoxLayout;
    stack->setSpacing(24);
    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    title_ = new RememberedHeightLabel(content);
    QFont titleFont = CorvelTypography::display(24, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
    title_->setFont(titleFont);
    ThemeColorBinding::bind(title_, {{QPalette::WindowText, Role::text}});
    title_->setWordWrap(true);
    subtitle_ = new RememberedHeightLabel(content);
    subtitle_->setFont(textRoleFont(CorvelTextRole::title));
    subtitle_->setWordWrap(true);
    ThemeColorBinding::bind(subtitle_, {{QPalette::WindowText, Role::textMuted}});
    header->addWidget(title_);
    header->addWidget(subtitle_);
    stack->addLayout(header);
    // Holds nothing but the cards, so rebuildPage can replace them without touching the header
    // above.
    page_ = new QWidget(content);
    pageLayout_ = new QVBoxLayout(page_);
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    pageLayout_->setSpacing(kCardSpacing);
    stack->addWidget(page_);
    stack->addStretch(1);

    auto* column = new QWidget(content);
    column->setLayout(stack);
    column->setMaximumWidth(kDetailMaximumWidth);
    auto* placement = new QHBoxLayout(content);
    placement->setContentsMargins(28, 26, 28, 26);
    placement->addWidget(column, 1);
    // The column is capped, so spare width ends up in this spacer on its right. At the full 1080
    // px the pane is 860 wide, 804 inside the margins: the column takes 640 and 164 stay free.
    placement->addStretch(0);
    // Comes last because QScrollArea expects the widget's layout to be in place before setWidget.
    scroll_->setWidget(content);
    return scroll_;
}

QWidget* SettingsView::card(QWidget* section) {
    auto* box = new CorvelCard(kCardPadding, Role::surface, kCardRadius, page_);
    box->setContent(section);
    return box;
}

void SettingsView::rebuildPage() {
    for (QWidget* old : std::as_const(cards_)) {
        // Deletion waits for the event loop, so a switch made from inside a card's own handler
        // does not destroy an object still running. Hiding works at once and takes the old cards
        // out of the layout's space before new ones are added.
        old->deleteLater();
        old->hide();
    }
    cards_.clear();
    // A page switched to mid-way drops the former page's cards still to come.
    const quint64 generation = ++pageGeneration_;
    // The builders keep the address of environment_, the view's own copy, so they do not depend on
    // the object the constructor was given.
    pending_ = SettingsSections::builders(selected_, environment_);
    // Counts builders, not cards: one that returns null still uses up a step, so a page may start
    // with fewer than two cards.
    for (int built = 0; built < kCardsAtOnce && !pending_.isEmpty(); ++built) {
        addNextCard();
    }
    buildLaterCards(generation);
}

void SettingsView::addNextCard() {
    // Taken off the list before it runs, so the list empties even when a section is left out.
    // takeFirst needs a non-empty list, which both callers check first.
    const SettingsSections::Builder builder = pending_.takeFirst();
    if (QWidget* const section = builder(page_); section != nullptr) {
        QWidget* const box = card(section);
        cards_.append(box);
        pageLayout_->addWidget(box);
    }
}

// Runs one builder per timer and calls itself for the next. On the general page two of five
// builders have already run, so three timers follow, and the third empties the list and emits
// pageBuilt in the same turn.
void SettingsView::buildLaterCards(quint64 generation) {
    if (pending_.isEmpty()) {
        Q_EMIT pageBuilt();
        return;
    }
    // The view is the timer's context object, so a timer still waiting is dropped when the view
    // goes away.
    QTimer::singleShot(0, this, [this, generation] {
        // pending_ now belongs to another page. If general started generation 1 and a switch to
        // account made it 2, a timer carrying 1 would take from account's list, which is already
        // empty because both its builders ran at once.
        if (generation != pageGeneration_) {
            return;
        }
        addNextCard();
        buildLaterCards(generation);
    });
}

void SettingsView::retranslate() {
    // Without defaults there is no language to look texts up in, so the sidebar and header texts
    // stay empty.
    if (environment_.defaults == nullptr) {
        return;
    }
    const UserDefaults& defaults = *environment_.defaults;
    sidebarLabel_->titleLabel()->setText(
        LocalizationSupport::localizedString(QStringLiteral("settings"), defaults));
    for (SettingsNavigationRow* row : std::as_const(rows_)) {
        const QString title = settingsCategoryTitle(row->category(), defaults);
        row->setText(title);
        row->setAccessibleName(title);
        row->updateGeometry();
    }
    title_->setText(settingsCategoryTitle(selected_, defaults));
    subtitle_->setText(settingsCategorySubtitle(selected_, defaults));
    scroll_->setAccessibleName(title_->text());
}

void SettingsView::selectCategory(SettingsCategory category) {
    if (category == selected_) {
        return;
    }
    // Set before the calls below, which read the category from selected_ instead of taking it as
    // an argument.
    selected_ = category;
    bool focusOnRows = false;
    for (SettingsNavigationRow* row : std::as_const(rows_)) {
        row->setSelected(row->category() == category);
        focusOnRows = focusOnRows || row->hasFocus();
    }
    // One row reads as current: a page chosen without moving the focus (a screen reader's press) takes
    // the focus along, so the ring never stays on the page left.
    if (focusOnRows) {
        if (SettingsNavigationRow* chosen = row(category); chosen != nullptr && !chosen->hasFocus()) {
            KeyboardFocusRing::land(chosen);
        }
    }
    rebuildPage();
    retranslate();
    // The scroll area is the same for all pages, so the offset of the page left would otherwise
    // carry over.
    scroll_->verticalScrollBar()->setValue(0);
    recordSelectedSection();
}

// Null when the sidebar does not offer the category; selectCategory allows for that.
SettingsNavigationRow* SettingsView::row(SettingsCategory category) const {
    for (SettingsNavigationRow* row : rows_) {
        if (row->category() == category) {
            return row;
        }
    }
    return nullptr;
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event after every hide as well; the flag keeps the opening record and the
    // two refreshes to the first show of this view.
    if (appeared_) {
        return;
    }
    appeared_ = true;
    AppTelemetry::shared().record(AppTelemetryEvent::settingsOpened);
    recordSelectedSection();
    if (environment_.permissionManager != nullptr) {
        environment_.permissionManager->refreshPermissions();
    }
    if (environment_.recording != nullptr) {
        environment_.recording->refreshRecordingsFolderState();
    }
}

void SettingsView::recordSelectedSection() {
    AppTelemetry& telemetry = AppTelemetry::shared();
    telemetry.record(AppTelemetryEvent::settingsSectionViewed,
                     {{QStringLiteral("section"), settingsCategoryRawValue(selected_)}});
    // The account page records an event of its own on top of the one sent for every section.
    if (selected_ == SettingsCategory::account) {
        telemetry.record(AppTelemetryEvent::accountViewed);
    }
}

} // namespace corvel
