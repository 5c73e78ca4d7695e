#include "foundation/ManualClock.h"
#include "foundation/UserDefaults.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/design/TextShaping.h"

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

using namespace corvel;

namespace {

// The glyphs the composer draws for its first paragraph, sorted (Qt groups them by font).
QList<quint32> composerGlyphs(QTextEdit* composer) {
    static_cast<void>(composer->document()->size());
    const QTextLayout* layout = composer->document()->firstBlock().layout();
    QList<quint32> glyphs;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        for (const QGlyphRun& run : line.glyphRuns(line.textStart(), line.textLength())) {
            glyphs += run.glyphIndexes();
        }
    }
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

QList<quint32> shapedGlyphs(const QString& text, QFont font) {
    font.setStyleStrategy(QFont::PreferDefault);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine().setLineWidth(100000);
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns(0, static_cast<int>(text.size()))) {
        glyphs += run.glyphIndexes();
    }
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

} // namespace

TEST(AssistantComposerShapingTest, TheDraftIsShapedWhileItHoldsTextThatNeedsIt) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    ManualClock clock;
    const AssistantPanelServices services{&defaults, &clock, nullptr, nullptr, nullptr};
    QStringList drafts;
    AssistantInputBar bar(services, nullptr, {{}, [&drafts](const QString& draft) { drafts.append(draft); }});
    bar.resize(380, 160);
    bar.show();
    QTextEdit* composer = bar.composer();
    composer->setFocus();

    const QString arabic = QStringLiteral("\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645");
    QTest::keyClicks(composer, QStringLiteral("What did we decide"));
    EXPECT_TRUE(TextShaping::skipsShaping(composer->font()));
    // Typed, pasted or given back as a saved draft: the Arabic letters join.
    composer->insertPlainText(QStringLiteral(" ") + arabic);
    EXPECT_FALSE(TextShaping::skipsShaping(composer->font()));
    bar.setDraft(arabic);
    EXPECT_FALSE(TextShaping::skipsShaping(composer->font()));
    EXPECT_EQ(composerGlyphs(composer), shapedGlyphs(arabic, composer->font()));
    // Once the draft is Latin again the long-draft saving is back.
    composer->selectAll();
    QTest::keyClicks(composer, QStringLiteral("Ship it?"));
    EXPECT_TRUE(TextShaping::skipsShaping(composer->font()));
    ASSERT_FALSE(drafts.isEmpty());
    EXPECT_EQ(drafts.back(), QStringLiteral("Ship it?"));
    EXPECT_FALSE(drafts.contains(arabic)) << "a draft set from outside is not reported back";
}
