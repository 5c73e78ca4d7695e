/*
 * Switches a stacked layout between two pages: a painted, wrapping title button and an editor row
 * with a field, save and cancel. beginEditing() copies title_ into the field; saving, cancelling
 * and a change of note all end through setEditing(), which keeps editing_, the visible page and
 * the focus in step. After construction title_ changes only in setNote(), so once titleChanged is
 * emitted the old title stays on show until the owner passes the new one in. The button remembers
 * its measurements per title, since layouts ask for them often.
 */
#include "ui/detail/EditableTitleView.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/ControlColourEasing.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelTextField.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/KeyboardFocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>

#include <cmath>
#include <map>
#include <optional>

namespace corvel {

namespace {

// Measuring, painting and the edit field all take this font, so sizes worked out from it fit the
// drawn text. A change made for only one of them would break that match.
QFont titleFont() {
    QFont font = CorvelTypography::display(EditableTitleView::kTitleSize, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    return font;
}

// Shared by heightForWidth() and paintEvent(): with different flags the text would wrap
// differently from how it was measured.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The title in reading state: wrapped display text that is a button.
class TitleTextButton : public QAbstractButton {
public:
    static constexpr int kHoverMs = 120;

    explicit TitleTextButton(QWidget* parent)
        : QAbstractButton(parent)
        , hover_(new ControlColourEasing(this, kHoverMs)) {
        // Tab reaches the title, but a mouse click does not move the focus to it.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells layouts through the size policy too that the height depends on the width, in
        // agreement with hasHeightForWidth().
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        corvelClickableCursor(this);
    }

    bool hovered() const { return hovered_; }
    ControlColourEasing& hover() const { return *hover_; }
    // Disabled, the title does not take the accent under the pointer.
    QColor ink() const {
        return ControlColourEasing::mix(CorvelTheme::color(CorvelTheme::Role::text, palette()),
                                        CorvelTheme::color(CorvelTheme::Role::accent, palette()),
                                        isEnabled() ? hover_->value() : 0.0);
    }

    bool hasHeightForWidth() const override { return true; }
    // Layouts ask for these many times a pass; a long title costs a full text layout each time, so
    // the answers are kept for the title and widths they were measured for.
    int heightForWidth(int width) const override {
        forgetOtherTitle();
        // A layout may ask with a width of zero or less; one pixel is the least that is measured
        // and remembered.
        width = std::max(1, width);
        if (const auto known = heights_.find(width); known != heights_.end()) {
            return known->second;
        }
        // The rectangle is tall enough to put no practical limit on the number of lines. An empty
        // title is measured as one space, to keep the height of a line.
        const QRectF bounds = QFontMetricsF(titleFont())
                                  .boundingRect(QRectF(0, 0, width, 1e6), kTextFlags,
                                                text().isEmpty() ? QStringLiteral(" ") : text());
        // Rounded up, as 47.2 pixels cut down to 47 could clip the last line.
        const int height = static_cast<int>(std::ceil(bounds.height()));
        // Keeps the store small while a window is being resized: the ninth different width empties
        // it and is then remembered alone.
        if (heights_.size() >= kRememberedWidths) {
            heights_.clear();
        }
        heights_.emplace(width, height);
        return height;
    }
    QSize sizeHint() const override {
        forgetOtherTitle();
        if (!naturalWidth_) {
            // The width of the title on a single line, rounded up, with one spare pixel so that it
            // does not wrap at its own hint: 180.3 gives 182.
            naturalWidth_ =
                static_cast<int>(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(text()))) + 1;
        }
        return {*naturalWidth_, heightForWidth(*naturalWidth_)};
    }
    // With no minimum width the title can be squeezed and wraps, instead of forcing its
    // surroundings to be as wide as the text.
    QSize minimumSizeHint() const override { return {0, QFontMetrics(titleFont()).height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(ink());
        painter.setFont(titleFont());
        painter.drawText(QRectF(rect()), kTextFlags, text());
        if (ringShown_ && hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::accent, palette()), 2));
            // The pen is 2 pixels wide and centred on its line, so an inset of 1 keeps the whole
            // ring inside the widget.
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }
    void enterEvent(QEnterEvent* event) override {
        hovered_ = true;
        hover_->setOn(true);
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovered_ = false;
        hover_->setOn(false);
        update();
        QAbstractButton::leaveEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        // The reason for the focus is known only in this event, so the answer is kept for
        // painting. It is not reset when the focus leaves, which is why paintEvent() also asks
        // hasFocus().
        ringShown_ = KeyboardFocusRing::showsFor(event->reason());
        QAbstractButton::focusInEvent(event);
    }
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    static constexpr std::size_t kRememberedWidths = 8;

    // Each measuring method calls this before it reads the caches, because setText() does not
    // clear them. The title is the only key: a font that could change would have to be checked
    // here too.
    void forgetOtherTitle() const {
        if (measuredTitle_ != text()) {
            measuredTitle_ = text();
            heights_.clear();
            naturalWidth_.reset();
        }
    }

    ControlColourEasing* hover_;
    bool hovered_ = false;
    bool ringShown_ = false;
    // Mutable because the size methods that fill these caches are const.
    mutable QString measuredTitle_;
    mutable std::map<int, int> heights_;
    mutable std::optional<int> naturalWidth_;
};

} // namespace

EditableTitleView::EditableTitleView(const QString& noteKey, const QString& title,
                                     const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , noteKey_(noteKey)
    , title_(title)
    , stack_(new QStackedLayout(this))
    , titleButton_(new TitleTextButton(this))
    , editor_(new QWidget(this))
    , field_(new CorvelTextField(CorvelTextField::Size::regular, editor_))
    , save_(new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("checkmark")), editor_))
    , cancel_(new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("xmark")), editor_)) {
    const QString editTitle =
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_edit_title"), defaults);
    titleButton_->setText(title_);
    titleButton_->setAccessibleName(editTitle);
    // The name says what the button does; a screen reader reads the title itself from here.
    titleButton_->setAccessibleDescription(title_);
    titleButton_->setToolTip(editTitle);

    field_->lineEdit()->setFont(titleFont());
    field_->lineEdit()->setPlaceholderText(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_title_placeholder"), defaults));
    field_->lineEdit()->setAccessibleName(editTitle);
    const QString saveText = LocalizationSupport::localizedString(QStringLiteral("save"), defaults);
    const QString cancelText = LocalizationSupport::localizedString(QStringLiteral("cancel"), defaults);
    save_->setSelected(true);
    save_->setAccessibleName(saveText);
    save_->setToolTip(saveText);
    cancel_->setAccessibleName(cancelText);
    cancel_->setToolTip(cancelText);
    for (CorvelIconButton* button : {save_, cancel_}) {
        // Clicking a button leaves the focus in the field, while Tab still reaches both.
        button->setFocusPolicy(Qt::TabFocus);
    }

    auto* row = new QHBoxLayout(editor_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    row->addWidget(field_, 1);
    row->addWidget(save_);
    row->addWidget(cancel_);
    // The first page added becomes the current one, which matches editing_ starting as false.
    stack_->addWidget(titleButton_);
    stack_->addWidget(editor_);

    connect(titleButton_, &QAbstractButton::clicked, this, &EditableTitleView::beginEditing);
    connect(field_->lineEdit(), &QLineEdit::returnPressed, this, &EditableTitleView::saveTitle);
    connect(save_, &QAbstractButton::clicked, this, &EditableTitleView::saveTitle);
    connect(cancel_, &QAbstractButton::clicked, this, &EditableTitleView::cancelEditing);
    auto* escape = new QShortcut(QKeySequence::Cancel, editor_);
    // Escape is taken only while the focus is inside the editor row; elsewhere in the window it
    // keeps its other uses.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &EditableTitleView::cancelEditing);
}

QLineEdit* EditableTitleView::field() const {
    return field_->lineEdit();
}

QString EditableTitleView::editedTitle() const {
    return field_->lineEdit()->text();
}

// The header knows the button only as a QAbstractButton. The constructor makes it a
// TitleTextButton, and the casts here and in the next two methods rely on that.
QColor EditableTitleView::titleColor() const {
    return static_cast<const TitleTextButton*>(titleButton_)->ink();
}

void EditableTitleView::setMotion(const DesktopReduceMotion* motion) {
    static_cast<const TitleTextButton*>(titleButton_)->hover().setMotion(motion);
}

bool EditableTitleView::isEasing() const {
    return static_cast<const TitleTextButton*>(titleButton_)->hover().isEasing();
}

// With the same key a running edit stays open and its typed text is untouched; only title_ and the
// button behind it change, so a later save is compared with the new title.
void EditableTitleView::setNote(const QString& noteKey, const QString& title) {
    if (noteKey != noteKey_) {
        noteKey_ = noteKey;
        // The edit was of another note's title: it is left unsaved.
        setEditing(false);
    }
    title_ = title;
    titleButton_->setText(title);
    titleButton_->setAccessibleDescription(title);
    titleButton_->updateGeometry();
    titleButton_->update();
}

// Called during an edit, this starts over from title_ and drops what was typed. The page is
// switched before the focus is set, as a hidden field cannot take it at once.
void EditableTitleView::beginEditing() {
    field_->lineEdit()->setText(title_);
    field_->lineEdit()->selectAll();
    setEditing(true);
    field_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void EditableTitleView::saveTitle() {
    // Once an edit has ended, a second trigger does nothing, so one edit emits at most one change.
    if (!editing_) {
        return;
    }
    const QString trimmed = editedTitle().trimmed();
    // Editing ends before the signal goes out, so a slot that calls setNote() at once finds the
    // view back in its reading state. With the title "Plan", the text " Plan " or a blank one
    // emits nothing, and " Plan B " emits "Plan B".
    setEditing(false);
    if (!trimmed.isEmpty() && trimmed != title_) {
        Q_EMIT titleChanged(trimmed);
    }
}

// The typed text stays in the hidden field until beginEditing() overwrites it.
void EditableTitleView::cancelEditing() {
    setEditing(false);
}

void EditableTitleView::setEditing(bool editing) {
    // Read before the switch, because hiding the editor takes the focus away from its children.
    // The title receives the focus only if the editor had it, so ending an edit from outside does
    // not pull the focus from another widget.
    const bool hadFocus = editor_->isAncestorOf(QApplication::focusWidget());
    editing_ = editing;
    stack_->setCurrentWidget(editing ? editor_ : static_cast<QWidget*>(titleButton_));
    if (!editing && hadFocus) {
        titleButton_->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace corvel
