#include "ui/design/RichMarkdownInlineText.h"

#include "assistant/InlineMarkdown.h"
#include "assistant/SummaryEvidenceLink.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/MarkdownLinkRouting.h"
#include "ui/design/PointingHandLinkInteraction.h"
#include "ui/design/TextShaping.h"

#include <QEvent>
#include <QTextBrowser>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

qreal pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

QTextBrowser* makeBrowser(QWidget* parent) {
    auto* browser = new QTextBrowser(parent);
    browser->setFrameShape(QFrame::NoFrame);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setUndoRedoEnabled(false);
    browser->setContextMenuPolicy(Qt::NoContextMenu);
    browser->document()->setDocumentMargin(0);
    browser->viewport()->setAutoFillBackground(false);
    browser->setAutoFillBackground(false);
    browser->setFocusPolicy(Qt::NoFocus);
    browser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return browser;
}

// What a run's format is made from, resolved once per build.
struct RunLooks {
    QTextCharFormat plain;
    QTextCharFormat code;
    QColor strong;
    QColor body;
    QColor link;
};

RunLooks runLooks(const QFont& font, const QFont& codeFont, const QColor& base, const QPalette& colors) {
    RunLooks looks;
    looks.plain.setFont(font);
    looks.plain.setForeground(base);
    looks.code = looks.plain;
    looks.code.setFont(codeFont);
    looks.code.setBackground(CorvelTheme::color(CorvelTheme::Role::text, colors, 0.06));
    looks.strong = CorvelTheme::color(CorvelTheme::Role::text, colors);
    looks.body = CorvelTheme::color(CorvelTheme::Role::textBody, colors);
    looks.link = CorvelTheme::color(CorvelTheme::Role::accent, colors);
    return looks;
}

QTextCharFormat formatOf(const InlineMarkdownRun& run, const RunLooks& looks) {
    const bool code = run.has(InlineMarkdownRun::code);
    QTextCharFormat format = code ? looks.code : looks.plain;
    if (!code && run.has(InlineMarkdownRun::strong)) {
        format.setFontWeight(QFont::DemiBold);
    }
    if (!code && run.has(InlineMarkdownRun::emphasis)) {
        format.setFontItalic(true);
    }
    format.setFontStrikeOut(run.has(InlineMarkdownRun::strikethrough));
    if (!run.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(run.link.toString(QUrl::FullyEncoded));
        if (MarkdownLinkRouting::isInternal(run.link)) {
            format.setForeground(looks.body);
        } else {
            format.setForeground(looks.link);
            format.setFontUnderline(true);
        }
    }
    // Strong emphasis takes the text colour, inside an internal link too.
    if (run.has(InlineMarkdownRun::strong) && !code) {
        format.setForeground(looks.strong);
    }
    return format;
}

// What of a document built from `before` stays for `now`: the runs both start with and, of the first
// run that differs, the text both start with when it is drawn the same way (a streamed run whose
// closing mark has not arrived yet changes its look instead).
struct KeptStart {
    qsizetype runs = 0;
    // Where the first differing run starts, and where the kept text ends.
    int runStart = 0;
    int end = 0;
};

KeptStart keptStart(const QList<InlineMarkdownRun>& before, const QList<InlineMarkdownRun>& now) {
    KeptStart kept;
    const qsizetype shared = std::min(before.size(), now.size());
    while (kept.runs < shared && before[kept.runs] == now[kept.runs]) {
        kept.runStart += static_cast<int>(now[kept.runs].text.size());
        ++kept.runs;
    }
    kept.end = kept.runStart;
    if (kept.runs < shared && before[kept.runs].marks == now[kept.runs].marks &&
        before[kept.runs].link == now[kept.runs].link) {
        const QString& was = before[kept.runs].text;
        const QString& is = now[kept.runs].text;
        const auto differs = std::mismatch(is.begin(), is.end(), was.begin(), was.end()).first;
        kept.end += static_cast<int>(differs - is.begin());
    }
    return kept;
}

} // namespace

RichMarkdownInlineText::RichMarkdownInlineText(QWidget* parent)
    : QWidget(parent) {
    // No layout of its own: a layout would answer the parent's height-for-width question in place of
    // this widget, and the text view has no height of its own to give. The child is placed by hand.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    baseFont_ = font();
}

void RichMarkdownInlineText::setBaseFont(const QFont& font) {
    baseFont_ = font;
    setFont(font);
    rebuild(Change::look);
}

void RichMarkdownInlineText::setBaseColor(const ThemeColor& color) {
    if (color == baseColor_) {
        return;
    }
    baseColor_ = color;
    rebuild(Change::look);
}

void RichMarkdownInlineText::setOpenURL(std::function<void(const QUrl&)> openURL) {
    openURL_ = std::move(openURL);
}

void RichMarkdownInlineText::setText(const QString& markdown) {
    if (markdown == text_ && (browser_ != nullptr || label_ != nullptr)) {
        return;
    }
    text_ = markdown;
    rebuild(Change::text);
}

QTextBrowser* RichMarkdownInlineText::textBrowser() const {
    return browser_;
}

void RichMarkdownInlineText::rebuild(Change change) {
    needsShaping_ = TextShaping::skipsShaping(baseFont_) && !TextShaping::readsRightUnshaped(text_);
    const std::optional<StandaloneSummaryEvidenceLink> standalone =
        SummaryEvidenceLink::standaloneLink(text_);
    if (standalone) {
        if (browser_ != nullptr) {
            // A rebuild may come from a click inside the browser: let its event finish first.
            browser_->hide();
            browser_->deleteLater();
            browser_ = nullptr;
            forgetHeights();
            hovering_ = false;
        }
        if (label_ == nullptr) {
            label_ = new PointingHandLinkInteraction(this);
            label_->show();
            connect(label_, &PointingHandLinkInteraction::activated, this, [this](const QUrl& url) {
                if (openURL_) {
                    openURL_(url);
                }
            });
        }
        label_->setFont(shapingFor(baseFont_));
        label_->setLink(*standalone);
        hasInternalLink_ = true;
    } else {
        if (label_ != nullptr) {
            label_->hide();
            label_->deleteLater();
            label_ = nullptr;
        }
        if (browser_ == nullptr) {
            // A new view holds nothing to keep.
            change = Change::look;
            browser_ = makeBrowser(this);
            browser_->show();
            browser_->viewport()->installEventFilter(this);
            connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
                if (openURL_) {
                    openURL_(url);
                }
            });
            // Any edit of the shown text, from here or from the view itself (its font), makes the
            // measured heights and the measuring copy stale.
            connect(browser_->document(), &QTextDocument::contentsChanged, this,
                    &RichMarkdownInlineText::forgetHeights);
        }
        buildDocument(change);
    }
    placeChild();
    updateGeometry();
}

void RichMarkdownInlineText::buildDocument(Change change) {
    QTextDocument* document = browser_->document();
    const QList<InlineMarkdownRun> runs = InlineMarkdown::parse(text_);
    // A streamed answer changes at its end: while only the text changed, the start it shares with the
    // built document stays, and only the rest is made again (the paragraph is laid out whole anyway).
    const bool keepsStart = change == Change::text && builtNeedsShaping_ == needsShaping_;
    const KeptStart kept = keepsStart ? keptStart(builtRuns_, runs) : KeptStart();
    const QFont font = shapingFor(baseFont_);
    if (!keepsStart) {
        document->clear();
        document->setDefaultFont(font);
        internalRanges_.clear();
    } else {
        // The internal links from the first changed run on are listed again below.
        internalRanges_.removeIf(
            [&kept](const std::pair<int, int>& range) { return range.first >= kept.runStart; });
    }
    const QPalette& colors = palette();
    const RunLooks looks = runLooks(font, shapingFor(CorvelTypography::monospaced(pixelSizeOf(baseFont_))),
                                    baseColor_.resolve(colors), colors);
    QTextCursor cursor(document);
    // One edit: Qt lays the paragraph out once at its end, not after every run.
    cursor.beginEditBlock();
    if (keepsStart) {
        cursor.setPosition(kept.end);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    for (qsizetype index = kept.runs; index < runs.size(); ++index) {
        const InlineMarkdownRun& run = runs[index];
        const int start = index == kept.runs ? kept.runStart : cursor.position();
        QString text = run.text.mid(cursor.position() - start);
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        cursor.insertText(text, formatOf(run, looks));
        if (!run.link.isEmpty() && MarkdownLinkRouting::isInternal(run.link)) {
            internalRanges_.append({start, cursor.position()});
        }
    }
    cursor.endEditBlock();
    builtRuns_ = runs;
    builtNeedsShaping_ = needsShaping_;
    const bool internal = !internalRanges_.isEmpty();
    if (internal != hasInternalLink_ || change != Change::text) {
        hasInternalLink_ = internal;
        browser_->setTextInteractionFlags(internal ? Qt::LinksAccessibleByMouse
                                                   : Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    }
    applyHoverUnderline();
    forgetHeights();
}

QFont RichMarkdownInlineText::shapingFor(const QFont& font) const {
    if (!TextShaping::skipsShaping(baseFont_)) {
        return font;
    }
    return needsShaping_ ? TextShaping::shaped(font) : TextShaping::unshaped(font);
}

void RichMarkdownInlineText::setHovering(bool hovering) {
    if (hovering_ == hovering) {
        return;
    }
    hovering_ = hovering;
    applyHoverUnderline();
}

void RichMarkdownInlineText::applyHoverUnderline() {
    if (browser_ == nullptr) {
        return;
    }
    QList<QTextEdit::ExtraSelection> selections;
    if (hovering_) {
        for (const auto& [start, end] : internalRanges_) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(browser_->document());
            selection.cursor.setPosition(start);
            selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
            selection.format.setFontUnderline(true);
            selections.append(selection);
        }
    }
    browser_->setExtraSelections(selections);
}

bool RichMarkdownInlineText::eventFilter(QObject* watched, QEvent* event) {
    if (browser_ != nullptr && watched == browser_->viewport()) {
        if (event->type() == QEvent::Enter) {
            setHovering(hasInternalLink_ && isActiveWindow());
        } else if (event->type() == QEvent::Leave) {
            setHovering(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

int RichMarkdownInlineText::heightForWidth(int width) const {
    if (label_ != nullptr) {
        return label_->heightForWidth(width);
    }
    if (browser_ == nullptr) {
        return 0;
    }
    for (const auto& [measuredWidth, height] : heights_) {
        if (measuredWidth == width) {
            return height;
        }
    }
    const int height = measureHeight(width);
    // A layout asks about a handful of widths; an odd one out must not grow the list for ever.
    constexpr qsizetype kRememberedWidths = 4;
    if (heights_.size() >= kRememberedWidths) {
        heights_.removeFirst();
    }
    heights_.append({width, height});
    return height;
}

int RichMarkdownInlineText::measureHeight(int width) const {
    QTextDocument* shown = browser_->document();
    // The shown text laid out at its own width answers for that width; it would be laid out there to
    // be drawn anyway.
    if (shown->textWidth() == width) {
        return static_cast<int>(std::ceil(shown->size().height()));
    }
    // Other widths are measured on a copy, so that asking never rewraps the shown text.
    if (measure_ == nullptr) {
        measure_.reset(shown->clone());
    }
    if (measure_->textWidth() != width) {
        measure_->setTextWidth(width);
    }
    return static_cast<int>(std::ceil(measure_->size().height()));
}

void RichMarkdownInlineText::forgetHeights() const {
    heights_.clear();
    measure_.reset();
}

QSize RichMarkdownInlineText::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 320;
    return {width, heightForWidth(width)};
}

QSize RichMarkdownInlineText::minimumSizeHint() const {
    return {0, heightForWidth(width())};
}

void RichMarkdownInlineText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChild();
}

void RichMarkdownInlineText::placeChild() {
    if (browser_ != nullptr) {
        browser_->setGeometry(rect());
    }
    if (label_ != nullptr) {
        // The label keeps its own width, at the top left.
        const int labelWidth = std::min(label_->sizeHint().width(), width());
        label_->setGeometry(0, 0, labelWidth, label_->heightForWidth(width()));
    }
}

void RichMarkdownInlineText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && browser_ != nullptr) {
        // Colours are fixed in the document; a new look builds it again.
        buildDocument(Change::look);
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
               event->type() == QEvent::LayoutDirectionChange) {
        // The same text may wrap differently now.
        forgetHeights();
        updateGeometry();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        setHovering(false);
    }
}

} // namespace corvel
