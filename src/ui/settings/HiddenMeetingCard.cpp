/*
 * Builds one card of the hidden meetings list and fills it from a note. The constructor creates
 * the widgets and their connections once with empty texts, and bind() supplies everything that
 * depends on the meeting or the language, so a card can be reused without being rebuilt. Clicks
 * and menu entries end in the callbacks of Actions; the card itself changes no note. The flag
 * mutating_ is shared by the button and the menu, and is checked again when an action fires.
 */
#include "ui/settings/HiddenMeetingCard.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/settings/SettingsText.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

constexpr int kPadding = 14;
constexpr qreal kRadius = 12;

} // namespace

HiddenMeetingCard::HiddenMeetingCard(const MeetingNoteItem& note, const MediumDateTimeFormatter& formatter,
                                     bool isMutating, Actions actions, const UserDefaults& defaults,
                                     QWidget* parent)
    : QWidget(parent)
    , formatter_(formatter)
    , defaults_(defaults) {
    setObjectName(QStringLiteral("HiddenMeetingCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = corvelLabel(QString(), CorvelTextRole::heading, this, {.wrap = true, .inheritColor = true});
    date_ = corvelLabel(QString(), CorvelTextRole::footnote, this);
    texts->addWidget(title_);
    texts->addWidget(date_);
    // Takes up the spare height when the buttons are taller than the texts, so title and date stay
    // together at the top.
    texts->addStretch(1);
    header->addLayout(texts, 1);
    showInList_ = new CorvelButton(QString(), CorvelButtonVariant::primary, false, this);
    connect(showInList_, &QAbstractButton::clicked, this, [this] {
        // A copy: what it starts may bind this card to another meeting before it returns.
        const std::function<void()> showInList = actions_.showInList;
        if (!mutating_ && showInList) {
            showInList();
        }
    });
    header->addWidget(showInList_, 0, Qt::AlignTop);
    more_ = new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("ellipsis")), this);
    connect(more_, &QAbstractButton::clicked, this, [this] {
        QMenu* const menu = makeMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
    });
    header->addWidget(more_, 0, Qt::AlignTop);
    column->addLayout(header);
    preview_ = corvelLabel(QString(), CorvelTextRole::meta, this, {.wrap = true});
    column->addWidget(preview_);
    // Set before bind(), which ends by applying mutating_ to the button; the other way round, a
    // card made during a change would start with its button enabled.
    mutating_ = isMutating;
    bind(note, std::move(actions));
}

void HiddenMeetingCard::bind(const MeetingNoteItem& note, Actions actions) {
    noteID_ = note.id();
    actions_ = std::move(actions);
    title_->setText(note.title);
    date_->setText(formatter_.string(note.displayDate));
    showInList_->setText(SettingsText::localized("meeting_notes_unarchive", defaults_));
    // The visible text is the same on every card, so the title is added to tell the buttons apart
    // in a screen reader.
    showInList_->setAccessibleName(showInList_->text() + QStringLiteral(": ") + note.title);
    more_->setAccessibleName(SettingsText::localized("meeting_notes_more_actions", defaults_) +
                             QStringLiteral(": ") + note.title);
    const std::optional<QString> shown = shownPreview(note.preview);
    preview_->setText(shown.value_or(QString()));
    // Hidden rather than shown empty, so a card without a preview ends with its header row.
    preview_->setVisible(shown.has_value());
    setMutating(mutating_);
}

// Trimming comes before splitting, so blank lines at the start don't use up the limit, while blank
// lines further in do count: "\n\nA\n\nB\nC" gives "A", an empty line and "B". The column's
// previewLines() foresees card heights by the same rule, so the two must change together.
std::optional<QString> HiddenMeetingCard::shownPreview(const std::optional<QString>& preview) {
    if (!preview) {
        return std::nullopt;
    }
    const QString trimmed = preview->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed.split(QLatin1Char('\n')).mid(0, kPreviewLines).join(QLatin1Char('\n'));
}

// Only the button is switched here. The "more" button still opens its menu, where makeMenu()
// disables the entries.
void HiddenMeetingCard::setMutating(bool mutating) {
    mutating_ = mutating;
    showInList_->setEnabled(!mutating);
}

QMenu* HiddenMeetingCard::makeMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    // The entries hold the actions of the meeting shown now: should the card be bound to another
    // meeting while the menu is open, they still act on this one.
    QAction* const open =
        menu->addAction(SettingsText::localized("meeting_notes_open_markdown_file", defaults_));
    open->setEnabled(!mutating_ && static_cast<bool>(actions_.openMarkdown));
    connect(open, &QAction::triggered, this, [this, openMarkdown = actions_.openMarkdown] {
        // popup() returns at once, and an entry's enabled state is fixed when the menu is built,
        // so a change that starts while the menu is open is caught only here.
        if (!mutating_ && openMarkdown) {
            openMarkdown();
        }
    });
    QAction* const remove =
        menu->addAction(SettingsText::localized("meeting_notes_delete_from_archive", defaults_));
    remove->setEnabled(!mutating_);
    connect(remove, &QAction::triggered, this, [this, removeNote = actions_.remove] {
        if (!mutating_ && removeNote) {
            removeNote();
        }
    });
    return menu;
}

void HiddenMeetingCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* const menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void HiddenMeetingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colours are looked up from the palette on each paint, so a repaint after a palette
    // change needs no stored state to be updated.
    RoundedBox{QRectF(rect()), kRadius, CorvelTheme::color(Role::surface, palette()),
               CorvelTheme::color(Role::border, palette()), 1}
        .paint(painter);
}

} // namespace corvel
