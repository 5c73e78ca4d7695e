#include "WindowPlacedViewsFixture.h"

#include "support/Screenshots.h"

#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/SelectableSummaryTextView.h"
#include "ui/detail/SummaryTabView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corvel::test {
namespace {

class WindowSummaryLinkLookTest : public WindowPlacedViewsFixture {
protected:
    void TearDown() override {
        QApplication::setPalette(savedPalette_);
        WindowPlacedViewsFixture::TearDown();
    }

    QPalette savedPalette_ = QApplication::palette();
};

// The first run of a summary that links somewhere, and the run of a sentence of its body (the
// note's first item) to compare it with.
struct LinkLookRuns {
    QTextFragment link;
    QTextFragment body;
};

std::optional<LinkLookRuns> linkLookRuns(const QTextDocument& document) {
    std::optional<QTextFragment> link;
    std::optional<QTextFragment> body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!link && fragment.charFormat().isAnchor()) {
                link = fragment;
            } else if (!body && fragment.text().contains(QStringLiteral("Revenue grew"))) {
                body = fragment;
            }
        }
    }
    if (!link || !body) {
        return std::nullopt;
    }
    return LinkLookRuns{*link, *body};
}

// Moves the pointer over `widget`: on X the server's own pointer too, or its next motion or crossing
// would undo a hover that only an event sent by the test made.
void linkLookPointerTo(QWidget& widget, QPoint point) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QCursor::setPos(widget.mapToGlobal(point));
    }
    QTest::mouseMove(&widget, point);
}

TEST_F(WindowSummaryLinkLookTest, AnEvidenceLinkReadsAsBodyTextAndUnderlinesUnderThePointer) {
    const QString note = writeSummarizedNote();
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        QApplication::setPalette(palettes.palette(dark));
        MeetingNotesView& view = openPlaced();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        ASSERT_TRUE(openNotePage(view, note));
        SummaryTabView* summary = noteContent()->summaryTab();
        ASSERT_NE(summary, nullptr);
        ASSERT_TRUE(spinUntil([&] { return !summary->isFading(); }));
        SelectableSummaryTextView* text = summary->textView();
        const std::optional<LinkLookRuns> runs = linkLookRuns(*text->document());
        ASSERT_TRUE(runs);
        EXPECT_TRUE(runs->link.charFormat().anchorHref().startsWith(QStringLiteral("corvel://transcript")));
        // At rest the link is the sentence's own text: the body colour, no underline.
        EXPECT_EQ(runs->link.charFormat().foreground().color(), runs->body.charFormat().foreground().color());
        EXPECT_FALSE(runs->link.charFormat().fontUnderline());
        EXPECT_FALSE(text->hoveredInternalLinkRange().has_value());

        // The page may still be settling (the player bar comes with the audio): the pointer goes to
        // where the link is each time it looks.
        const auto pointOnLink = [&] {
            QTextCursor cursor(text->document());
            cursor.setPosition(runs->link.position() + 1);
            return text->cursorRect(cursor).center();
        };
        ASSERT_TRUE(spinUntil([&] {
            linkLookPointerTo(*text->viewport(), pointOnLink());
            return text->hoveredInternalLinkRange().has_value();
        }));
        EXPECT_EQ(text->hoveredInternalLinkRange()->first, runs->link.position());
        ASSERT_EQ(text->extraSelections().size(), 1);
        EXPECT_TRUE(text->extraSelections().front().format.fontUnderline());
        EXPECT_EQ(text->viewport()->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(
            Screenshots::save(view, QStringLiteral("window"), QStringLiteral("summary-link-hovered"), dark));

        // Off the link the underline goes, and the text reads as before.
        linkLookPointerTo(*text->viewport(), QPoint(2, 2));
        ASSERT_TRUE(spinUntil([&] { return !text->hoveredInternalLinkRange().has_value(); }));
        EXPECT_TRUE(text->extraSelections().isEmpty());
        view_.reset();
    }
}

} // namespace
} // namespace corvel::test
