#include "ui/design/LinkFocusAnnouncer.h"

#include <QAccessibleInterface>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>

namespace corvel {

namespace {

// The link that holds the keys inside a watched text, as assistive technology meets it.
class FocusedLinkInterface : public QAccessibleInterface {
public:
    explicit FocusedLinkInterface(const LinkFocusAnnouncer& announcer)
        : announcer_(&announcer)
        , text_(announcer.text()) {}

    bool isValid() const override { return announcer_ != nullptr && text_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return text_ != nullptr && text_->window() != nullptr ? text_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return text_ != nullptr ? QAccessible::queryAccessibleInterface(text_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && announcer_ != nullptr ? announcer_->focusedLink() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QWidget* const text = text_.data();
        return text != nullptr ? QRect(text->mapToGlobal(QPoint(0, 0)), text->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const QWidget* const text = text_.data();
        const LinkFocusAnnouncer* const announcer = announcer_.data();
        if (text == nullptr || announcer == nullptr) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.linked = true;
        state.invisible = !text->isVisible();
        state.focused = text->hasFocus() && !announcer->focusedLink().isEmpty();
        return state;
    }

private:
    QPointer<const LinkFocusAnnouncer> announcer_;
    QPointer<QWidget> text_;
};

} // namespace

LinkFocusAnnouncer::LinkFocusAnnouncer(QWidget* text)
    : QObject(text)
    , text_(text) {
    text->installEventFilter(this);
}

LinkFocusAnnouncer::~LinkFocusAnnouncer() {
    if (link_ != 0) {
        QAccessible::deleteAccessibleInterface(link_);
    }
}

LinkFocusAnnouncer* LinkFocusAnnouncer::attach(QLabel* label) {
    return new LinkFocusAnnouncer(label); // owned by the label
}

LinkFocusAnnouncer* LinkFocusAnnouncer::attach(QTextEdit* text) {
    return new LinkFocusAnnouncer(text); // owned by the text
}

QString LinkFocusAnnouncer::focusedLink() const {
    if (!text_->hasFocus()) {
        return {};
    }
    if (const auto* const label = qobject_cast<const QLabel*>(text_)) {
        // A label selects the link that holds the keys, and has no selection of its own otherwise.
        return label->hasSelectedText() ? label->selectedText() : QString();
    }
    const auto* const edit = static_cast<const QTextEdit*>(text_);
    const QTextCursor cursor = edit->textCursor();
    if (!cursor.hasSelection()) {
        return {};
    }
    // A link that holds the keys is selected whole; a selection the reader made ends inside no link.
    QTextCursor inside(cursor);
    inside.setPosition(cursor.selectionStart() + 1);
    return inside.charFormat().isAnchor() ? cursor.selectedText() : QString();
}

bool LinkFocusAnnouncer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::FocusIn:
            // Once the text has moved its keys (the event is still on its way to it).
            QTimer::singleShot(0, this, [this] { check(); });
            break;
        case QEvent::FocusOut:
            announced_.clear();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LinkFocusAnnouncer::check() {
    const QString link = focusedLink();
    if (link == announced_) {
        return;
    }
    announced_ = link;
    if (link.isEmpty() || !text_->isVisible() || !QAccessible::isActive()) {
        return;
    }
    // Each link the keys reach is a node of its own: a reader takes a focus event from the node it is
    // already on for nothing new, and would leave the second link of a text unsaid.
    if (link_ != 0) {
        QAccessible::deleteAccessibleInterface(link_);
    }
    link_ = QAccessible::registerAccessibleInterface(new FocusedLinkInterface(*this));
    QAccessibleEvent event(QAccessible::accessibleInterface(link_), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace corvel
