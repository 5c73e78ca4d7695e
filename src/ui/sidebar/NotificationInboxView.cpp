#include "ui/sidebar/NotificationInboxView.h"

#include "foundation/AppLanguage.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/RelativeTimeFormatter.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppUpdater.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelLinkButton.h"
#include "ui/design/CorvelOverlayScrollers.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/SymbolImage.h"
#include "ui/sidebar/SidebarIconButton.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

struct CategoryLook {
    const char* titleKey;
    const char* symbol;
    Role tint;
};

CategoryLook lookOf(AppNoticeCategory category) {
    switch (category) {
    case AppNoticeCategory::meetingDetected:
        return {"notification_meeting_detected_title", "video.fill", Role::accent};
    case AppNoticeCategory::meetingEnded:
        return {"notification_meeting_ended_title", "stop.circle.fill", Role::warning};
    case AppNoticeCategory::recordingFailure:
        return {"notification_recording_failure_title", "exclamationmark.triangle.fill", Role::error};
    case AppNoticeCategory::recordingNotice:
        return {"notification_recording_notice_title", "info.circle.fill", Role::textMuted};
    case AppNoticeCategory::quotaWarning:
        return {"notification_quota_warning_title", "hourglass", Role::warning};
    case AppNoticeCategory::recordingStopped:
        return {"recording_stopped_title", "stop.circle", Role::warning};
    case AppNoticeCategory::noteReady:
        return {"notification_note_ready_title", "doc.text.fill", Role::accent};
    case AppNoticeCategory::callNotRecorded:
        return {"notification_call_not_recorded_title", "video.slash.fill", Role::textMuted};
    case AppNoticeCategory::allowanceRestored:
        return {"notification_allowance_restored_title", "checkmark.circle.fill", Role::success};
    case AppNoticeCategory::updateAdvisory:
        return {"update_advisory_title", "arrow.down.circle.fill", Role::accent};
    }
    return {"notification_recording_notice_title", "info.circle.fill", Role::textMuted};
}

// A notice that opens its note: the whole row is the button, tinted while hovered or focused. Drawn
// by hand: a style sheet per row would cost more than the row itself.
class NoticeRowButton : public QAbstractButton {
public:
    explicit NoticeRowButton(QWidget* parent)
        : QAbstractButton(parent) {
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !hasFocus()) {
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), CorvelTheme::color(Role::sidebarRowHover, palette()));
    }
};

constexpr const char* kNoticeRowProperty = "corvelInboxNoticeRow";

// A notice row that opens nothing is a list item to assistive technology, its install action (an
// update's) still reachable inside it.
QAccessibleInterface* noticeRowFactory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType() || !object->property(kNoticeRowProperty).toBool()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ListItem);
}

// A notice that opens nothing. It still takes the keyboard focus, so Tab walks every notice and a
// screen reader reads each one; the focused row is tinted like a hovered button row.
class NoticeRow : public QWidget {
public:
    explicit NoticeRow(QWidget* parent)
        : QWidget(parent) {
        static std::once_flag installed;
        std::call_once(installed, [] { QAccessible::installFactory(&noticeRowFactory); });
        setProperty(kNoticeRowProperty, true);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) {
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), CorvelTheme::color(Role::sidebarRowHover, palette()));
    }
    void focusInEvent(QFocusEvent* event) override {
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }
};

// A row's category symbol on a faint circle of its own colour. Decorative: the row's title names the
// notice.
class NoticeIconBadge : public QWidget {
public:
    static constexpr int kSide = 28;
    static constexpr qreal kGlyph = 13;
    static constexpr qreal kCircleOpacity = 0.12;

    NoticeIconBadge(const QString& symbol, Role tint, QWidget* parent)
        : QWidget(parent)
        , symbol_(symbol)
        , tint_(tint) {
        setObjectName(QStringLiteral("inboxRowIcon"));
        setFixedSize(kSide, kSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelTheme::color(tint_, palette(), kCircleOpacity));
        painter.drawEllipse(QRectF(rect()));
        const qreal inset = (kSide - kGlyph) / 2;
        SymbolImage::paint(painter, QRectF(inset, inset, kGlyph, kGlyph), symbol_,
                           CorvelTheme::color(tint_, palette()));
    }

private:
    QString symbol_;
    Role tint_;
};

// The hairline between two notices, indented past the icon column so the icons stand in one band.
class NoticeDivider : public QWidget {
public:
    static constexpr int kIndent = 46;

    explicit NoticeDivider(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("inboxRowDivider"));
        setFixedHeight(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(kIndent, 0, std::max(0, width() - kIndent), 1),
                         CorvelTheme::color(Role::border, palette()));
    }
};

// A notice's message: plain text wrapped to the row's width, at most three lines, the last cut at the
// tail when more would follow. Laid out once per width; the row's layout asks its height for a width.
class NoticeMessageText : public QWidget {
public:
    static constexpr int kMaximumLines = 3;

    NoticeMessageText(const QString& text, const QFont& font, QWidget* parent)
        : QWidget(parent)
        , text_(text) {
        setFont(font);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return static_cast<int>(linesFor(width).size()) * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override {
        const int width = std::min(fontMetrics().horizontalAdvance(text_), NotificationInboxView::kSide);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(CorvelTheme::color(Role::textMuted, palette()));
        const QFontMetrics metrics = fontMetrics();
        int baseline = metrics.ascent();
        for (const QString& line : linesFor(width())) {
            painter.drawText(QPoint(0, baseline), line);
            baseline += metrics.lineSpacing();
        }
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            laidOutWidth_ = -1;
        }
        QWidget::changeEvent(event);
    }

private:
    const QStringList& linesFor(int width) const {
        if (width == laidOutWidth_) {
            return lines_;
        }
        laidOutWidth_ = width;
        lines_.clear();
        if (text_.isEmpty() || width <= 0) {
            return lines_;
        }
        QTextLayout layout(text_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (lines_.size() == kMaximumLines - 1) {
                QString rest = text_.mid(line.textStart());
                rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
                lines_.append(fontMetrics().elidedText(rest.trimmed(), Qt::ElideRight, width));
                break;
            }
            lines_.append(text_.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return lines_;
    }

    QString text_;
    mutable int laidOutWidth_ = -1;
    mutable QStringList lines_;
};

} // namespace

NotificationInboxView::NotificationInboxView(AppNoticeCenter& center, AppUpdater* updater,
                                             const UserDefaults& defaults,
                                             std::function<void()> onOpenSettings,
                                             std::function<void(const QString&)> onOpenNote, QWidget* parent)
    : QWidget(parent)
    , center_(center)
    , updater_(updater)
    , defaults_(defaults)
    , onOpenSettings_(std::move(onOpenSettings))
    , onOpenNote_(std::move(onOpenNote))
    , clear_(new CorvelLinkButton(QString(), this))
    , list_(new QWidget)
    , listLayout_(new QVBoxLayout(list_))
    , ageTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("NotificationInboxView"));
    setFixedSize(kSide, kSide);
    auto* layout = new QVBoxLayout(this); // owned by this view
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout; // owned by the view's layout
    header->setContentsMargins(14, 0, 14, 0);
    header->setSpacing(8);
    auto* title = corvelLabel(localized("notification_inbox_title"), CorvelTextRole::heading, this,
                              {.inheritColor = true});
    title->setFixedHeight(46);
    header->addWidget(title);
    header->addStretch();
    auto* clear = static_cast<CorvelLinkButton*>(clear_);
    clear->setText(localized("clear"));
    clear->setAccessibleName(clear->text());
    header->addWidget(clear);
    auto* settings = new SidebarIconButton(QStringLiteral("gearshape"), this); // owned by this view
    settings_ = settings;
    settings->setObjectName(QStringLiteral("inboxSettings"));
    settings->setFixedSize(26, 26);
    settings->setLabel(localized("notification_home_button"));
    header->addWidget(settings);
    layout->addLayout(header);
    auto* divider = new QFrame(this); // owned by this view
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    auto* scroll = new QScrollArea(this); // owned by this view
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAccessibleName(localized("notification_inbox_title"));
    corvelUseOverlayScrollers(scroll);
    // The rows sit on the view's own surface. A style sheet here would make every row beneath it
    // polish through the style-sheet engine, which costs more than the rows themselves.
    scroll->viewport()->setAutoFillBackground(false);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    scroll->setWidget(list_);            // owned by the scroll area
    list_->setAutoFillBackground(false); // the scroll area turned it on
    layout->addWidget(scroll, 1);
    // Installed last, so the bands lie over the rows the scroll area now holds.
    CorvelScrollEdgeFades::install(scroll, Role::surface);

    connect(clear, &QAbstractButton::clicked, &center_, &AppNoticeCenter::clearInbox);
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (onOpenSettings_) {
            onOpenSettings_();
        }
    });
    // The rows are built when the inbox shows, and again on a change while it shows.
    connect(&center_, &AppNoticeCenter::inboxNoticesChanged, this, [this] {
        if (isVisible() && !opening_) {
            rebuild();
        }
    });
    ageTimer_->setInterval(60 * 1000);
    connect(ageTimer_, &QTimer::timeout, this, &NotificationInboxView::rebuild);
}

QString NotificationInboxView::localized(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
}

void NotificationInboxView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every notice listed when the inbox opens counts as read; the rows are built once, after.
    opening_ = true;
    center_.markInboxRead();
    opening_ = false;
    rebuild();
    focusFirstControl();
    ageTimer_->start();
}

void NotificationInboxView::hideEvent(QHideEvent* event) {
    ageTimer_->stop();
    QWidget::hideEvent(event);
}

QWidget* NotificationInboxView::makeRow(int index) {
    const AppNotice& notice = center_.inboxNotices().at(index);
    const CategoryLook look = lookOf(notice.category);
    const bool opensNote = notice.noteID.has_value();
    QAbstractButton* button = nullptr;
    QWidget* row = nullptr;
    if (opensNote) {
        button = new NoticeRowButton(list_); // owned by the list
        button->setFocusPolicy(Qt::StrongFocus);
        corvelClickableCursor(button);
        row = button;
    } else {
        row = new NoticeRow(list_); // owned by the list
    }
    row->setProperty("noticeID", notice.id);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* line = new QHBoxLayout(row); // owned by the row
    line->setContentsMargins(14, 11, 14, 11);
    line->setSpacing(10);
    auto* icon = new NoticeIconBadge(QString::fromLatin1(look.symbol), look.tint, row); // owned by the row
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout; // owned by the row's layout
    column->setSpacing(3);
    auto* titleLine = new QHBoxLayout; // owned by the column
    titleLine->setSpacing(8);
    const QString title = notice.title.isEmpty() ? localized(look.titleKey) : notice.title;
    auto* titleLabel = corvelLabel(title, CorvelTextRole::heading, row,
                                   {.horizontal = QSizePolicy::Ignored, .inheritColor = true});
    titleLine->addWidget(titleLabel, 1);
    if (opensNote) {
        // Marks the rows that open a note; the row's own name says what it is.
        auto* chevron = new CorvelSymbolView(QStringLiteral("chevron.right"), 9, Role::textMuted,
                                             row); // owned by the row
        chevron->setObjectName(QStringLiteral("inboxRowChevron"));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        titleLine->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    const QString age =
        RelativeTimeFormatter::phrase(notice.createdAt, QDateTime::currentDateTimeUtc(),
                                      RelativeTimeFormatter::Style::named, AppLanguage::current(defaults_));
    auto* ageLabel = corvelLabel(age, CorvelTextRole::fine, row);
    titleLine->addWidget(ageLabel);
    column->addLayout(titleLine);
    auto* message = new NoticeMessageText(notice.message, textRoleFont(CorvelTextRole::footnote),
                                          row); // owned by the row
    column->addWidget(message);
    if (notice.category == AppNoticeCategory::updateAdvisory) {
        auto* install = new CorvelLinkButton(localized("update_install_action"), row);
        install->setAccessibleName(install->text());
        install->setEnabled(updater_ != nullptr && updater_->canCheckForUpdates());
        connect(install, &QAbstractButton::clicked, this, [this] {
            // Read again at the press: the updater announces no change of it.
            if (updater_ != nullptr && updater_->canCheckForUpdates()) {
                updater_->checkForUpdates();
            }
        });
        column->addWidget(install, 0, Qt::AlignLeft);
    }
    line->addLayout(column, 1);
    row->setAccessibleName(title);
    row->setAccessibleDescription(notice.message);
    for (QLabel* label : {titleLabel, ageLabel}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (button != nullptr) {
        const QString path = QLatin1Char('/') + *notice.noteID;
        connect(button, &QAbstractButton::clicked, this, [this, path] {
            if (onOpenNote_) {
                onOpenNote_(path);
            }
        });
    }
    return row;
}

void NotificationInboxView::rebuild() {
    // A rebuild while the inbox shows (a new notice, the ages moving on) keeps the keyboard on the
    // notice it was on, or on the first one when that notice went.
    const QWidget* focused = QApplication::focusWidget();
    const bool focusInList = focused != nullptr && list_->isAncestorOf(focused);
    QVariant focusedNotice;
    for (const QWidget* widget = focused; focusInList && widget != nullptr && widget != list_;
         widget = widget->parentWidget()) {
        if (const QVariant id = widget->property("noticeID"); id.isValid()) {
            focusedNotice = id;
            break;
        }
    }
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* const widget = item->widget(); widget != nullptr) {
            widget->hide();
            widget->deleteLater();
        }
        delete item; // a layout item the layout handed back
    }
    // The list is filled while hidden and shown once: its rows then appear at once (not on a later
    // turn of the event loop) and the list is laid out once, not once per row shown.
    const bool listShown = isVisible();
    list_->hide();
    const auto place = [this](QWidget* widget) { listLayout_->addWidget(widget); };
    const QList<AppNotice>& notices = center_.inboxNotices();
    clear_->setVisible(!notices.isEmpty());
    if (notices.isEmpty()) {
        listLayout_->addStretch();
        auto* symbol = new CorvelSymbolView(QStringLiteral("bell.slash"), 24, Role::textMuted,
                                            list_); // owned by the list
        symbol->setObjectName(QStringLiteral("inboxEmptySymbol"));
        listLayout_->addWidget(symbol, 0, Qt::AlignHCenter);
        listLayout_->addSpacing(9);
        auto* title = corvelLabel(localized("notification_inbox_empty_title"), CorvelTextRole::heading, list_,
                                  {.alignment = Qt::AlignCenter, .inheritColor = true});
        auto* description =
            corvelLabel(localized("notification_inbox_empty_description"), CorvelTextRole::footnote, list_,
                        {.wrap = true, .alignment = Qt::AlignCenter});
        description->setContentsMargins(28, 0, 28, 0);
        place(title);
        listLayout_->addSpacing(9);
        place(description);
        listLayout_->addStretch();
        list_->setVisible(listShown);
        if (focusInList) {
            settings_->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    QWidget* refocus = nullptr;
    for (int i = 0; i < notices.size(); ++i) {
        QWidget* const row = makeRow(i);
        place(row);
        if (focusInList && (refocus == nullptr || row->property("noticeID") == focusedNotice)) {
            refocus = row;
        }
        // Between notices only: the last has none under it.
        if (i + 1 < notices.size()) {
            place(new NoticeDivider(list_)); // owned by the list
        }
    }
    listLayout_->addStretch(1); // the rows keep their heights; the rest stays below them
    list_->setVisible(listShown);
    if (refocus != nullptr) {
        refocus->setFocus(Qt::OtherFocusReason);
    }
}

void NotificationInboxView::focusFirstControl() {
    // The first notice, or with none the settings button: opening the inbox puts the keyboard in it.
    for (QWidget* widget : list_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->property("noticeID").isValid() && !widget->isHidden()) {
            widget->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    settings_->setFocus(Qt::PopupFocusReason);
}

void NotificationInboxView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(Role::surface, palette()));
}

} // namespace corvel
