/*
 * Draws one link label, written in inline Markdown, as wrapping text and reports its activation
 * through a signal that carries the URL. `rebuild` turns the link, font, palette and hover state
 * into a text document, and runs again when one of them changes. A copy of that document answers
 * the layout's size questions while the original is painted. A mouse click and an accessible press
 * both end in `activate`.
 */
#include "ui/design/PointingHandLinkInteraction.h"

#include "assistant/InlineMarkdown.h"
#include "ui/design/CorvelTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>

#include <cmath>
#include <mutex>

namespace corvel {

namespace {

// Takes its name from the built document rather than the Markdown source, so a screen reader does
// not read out the markers.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(PointingHandLinkInteraction* label)
        : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return label()->labelText();
        }
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            label()->activate();
        }
    }

private:
    PointingHandLinkInteraction* label() const { return static_cast<PointingHandLinkInteraction*>(widget()); }
};

// Qt looks interfaces up by meta-object class name, so the string must carry the namespace and
// change along with the class. Null leaves the object to other factories.
QAccessibleInterface* linkAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("corvel::PointingHandLinkInteraction") && object->isWidgetType()) {
        return new LinkAccessible(static_cast<PointingHandLinkInteraction*>(object));
    }
    return nullptr;
}

} // namespace

PointingHandLinkInteraction::PointingHandLinkInteraction(QWidget* parent)
    : QWidget(parent) {
    // Qt's factory list is process-wide, so the first label registers for all later ones.
    static std::once_flag factoryInstalled;
    std::call_once(factoryInstalled, [] { QAccessible::installFactory(linkAccessibleFactory); });
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // The default margin would shift the text inward and add to each measured size.
    document_.setDocumentMargin(0);
    document_.setUndoRedoEnabled(false);
    // A layout may ask for a size before `setLink` is called, so the copy has to exist from the
    // start.
    measure_.reset(document_.clone());
}

void PointingHandLinkInteraction::setLink(const StandaloneSummaryEvidenceLink& link) {
    if (link == link_) {
        return;
    }
    link_ = link;
    rebuild();
}

QString PointingHandLinkInteraction::labelText() const {
    return document_.toPlainText();
}

void PointingHandLinkInteraction::activate() {
    Q_EMIT activated(link_.url);
}

void PointingHandLinkInteraction::rebuild() {
    document_.clear();
    document_.setDefaultFont(font());
    QTextCursor cursor(&document_);
    const QColor body = CorvelTheme::color(CorvelTheme::Role::textBody, palette());
    for (const InlineMarkdownRun& run : InlineMarkdown::parse(link_.label)) {
        QTextCharFormat format;
        format.setForeground(body);
        format.setFontUnderline(hovering_);
        // A code run takes neither weight nor italics from its other flags; strikethrough below
        // applies to both kinds.
        if (run.has(InlineMarkdownRun::code)) {
            format.setFontFamilies({font().defaultFamily(), QStringLiteral("monospace")});
            format.setFontFixedPitch(true);
        } else {
            if (run.has(InlineMarkdownRun::strong)) {
                format.setFontWeight(QFont::DemiBold);
            }
            format.setFontItalic(run.has(InlineMarkdownRun::emphasis));
        }
        format.setFontStrikeOut(run.has(InlineMarkdownRun::strikethrough));
        QString text = run.text;
        // A plain newline would start a new paragraph block; the line separator breaks the line
        // inside the same one.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        cursor.insertText(text, format);
    }
    // Layouts ask for heights at many widths: they are measured on a copy, so the drawn document
    // keeps its layout at the label's own width.
    measure_.reset(document_.clone());
    updateGeometry();
    update();
}

QSize PointingHandLinkInteraction::sizeHint() const {
    // A width of -1 turns wrapping off, so the ideal width is that of the longest unwrapped line.
    // It is rounded up because a cut fraction could wrap the last word: 80.3 becomes 81, and the
    // height is then taken at 81.
    measure_->setTextWidth(-1);
    const qreal ideal = measure_->idealWidth();
    return {static_cast<int>(std::ceil(ideal)), heightForWidth(static_cast<int>(std::ceil(ideal)))};
}

QSize PointingHandLinkInteraction::minimumSizeHint() const {
    // The zero width lets a layout squeeze the label, which then wraps; the height is the one
    // needed at its present width.
    return {0, heightForWidth(width())};
}

int PointingHandLinkInteraction::heightForWidth(int width) const {
    // Setting a width lays the text out again, so a repeated question at the same width reuses the
    // last layout.
    if (measure_->textWidth() != width) {
        measure_->setTextWidth(width);
    }
    return static_cast<int>(std::ceil(measure_->size().height()));
}

void PointingHandLinkInteraction::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (document_.textWidth() != width()) {
        document_.setTextWidth(width());
    }
    document_.drawContents(&painter, rect());
}

void PointingHandLinkInteraction::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The hover look is for the window being worked in only.
    setHovering(isActiveWindow());
}

void PointingHandLinkInteraction::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void PointingHandLinkInteraction::mousePressEvent(QMouseEvent* event) {
    // Another button pressed while the left one is held clears the flag, so letting go of the left
    // button afterwards activates nothing.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void PointingHandLinkInteraction::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before `activate` runs the listeners. A release outside the label clears it too, so
    // dragging off the link cancels the click.
    const bool wasPressed = std::exchange(pressed_, false);
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        activate();
    }
}

void PointingHandLinkInteraction::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colour and font are written into the document's formats, so repainting alone would keep the
    // old ones.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        rebuild();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        setHovering(false);
    }
}

void PointingHandLinkInteraction::setHovering(bool hovering) {
    if (hovering_ == hovering) {
        return;
    }
    hovering_ = hovering;
    // The underline is part of the character formats, so a hover change needs a rebuild; the check
    // above spares it when nothing changed.
    rebuild();
}

} // namespace corvel
