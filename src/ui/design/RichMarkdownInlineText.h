#pragma once

#include "assistant/InlineMarkdownRun.h"
#include "ui/design/ThemeColor.h"

#include <QFont>
#include <QList>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QTextBrowser;

namespace corvel {

class PointingHandLinkInteraction;

// The text of one answer block (paragraph, heading, list row, quote) read as inline Markdown. A text
// that is one evidence link and nothing else shows as a link label; a text with internal links is not
// selectable and underlines all of them while the pointer is over it (in the active window); any
// other text is selectable. Strong emphasis takes the text colour. Links go to `openURL`. Colours are
// fixed when the text is built and rebuilt on a palette change. As tall as its text at its width;
// heights are remembered per width until the text, its fonts or its look change, so a layout asking
// again (every row of a long history, on each streamed delta) costs no new text layout. A base font
// that asks to skip text shaping has its wish only while the text reads right without it (see
// TextShaping); code runs follow the base font. A new text keeps the start it shares with the shown
// one, so a streamed answer makes again only the runs from its first change on. Main thread.
class RichMarkdownInlineText : public QWidget {
    Q_OBJECT

public:
    explicit RichMarkdownInlineText(QWidget* parent = nullptr);

    // Base font and colour of the text; an italic font draws the whole text in italic.
    void setBaseFont(const QFont& font);
    void setBaseColor(const ThemeColor& color);
    void setOpenURL(std::function<void(const QUrl&)> openURL);
    void setText(const QString& markdown);

    const QString& text() const { return text_; }
    bool hasInternalLink() const { return hasInternalLink_; }
    bool isHovering() const { return hovering_; }
    // The text view, absent while a link label shows.
    QTextBrowser* textBrowser() const;
    // The link label, absent while a text view shows.
    PointingHandLinkInteraction* standaloneLabel() const { return label_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a rebuild follows: the text alone, or the look (fonts, colours) that every run is drawn in.
    enum class Change : std::uint8_t { text, look };

    void rebuild(Change change);
    void placeChild();
    void buildDocument(Change change);
    void setHovering(bool hovering);
    void applyHoverUnderline();
    void forgetHeights() const;
    // `font` with the base font's shaping wish, as the text allows it.
    QFont shapingFor(const QFont& font) const;
    int measureHeight(int width) const;

    QString text_;
    QFont baseFont_;
    ThemeColor baseColor_{CorvelTheme::Role::textBody};
    std::function<void(const QUrl&)> openURL_;
    bool hasInternalLink_ = false;
    // The base font asks to skip shaping but the text needs it.
    bool needsShaping_ = false;
    bool hovering_ = false;
    // Start and end of each internal link in the built document, for the hover underline.
    QList<std::pair<int, int>> internalRanges_;
    // The runs the document was built from, and whether they were shaped against the base font's wish.
    QList<InlineMarkdownRun> builtRuns_;
    bool builtNeedsShaping_ = false;
    QTextBrowser* browser_ = nullptr;
    // A copy of the shown document, laid out at whatever other width a layout asks about; made only
    // when a width other than the shown one is asked.
    mutable std::unique_ptr<QTextDocument> measure_;
    // Heights measured since the document last changed, as (width, height).
    mutable QList<std::pair<int, int>> heights_;
    PointingHandLinkInteraction* label_ = nullptr;
};

} // namespace corvel
