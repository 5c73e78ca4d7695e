/*
 * Follows the composer's font while its draft goes from Latin to Arabic text and back. The font
 * skips shaping for the Latin draft and shapes once Arabic is inserted or set as a draft. A
 * callback collects the drafts the bar reports, which tells typed changes from one set by code.
 */
#include "foundation/UserDefaults.h"
#include "support/DrawnGlyphs.h"
#include "support/ManualClock.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/design/TextShaping.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextEdit>

using namespace corvel;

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
    // Compares what is drawn with the same text in a shaping font, so the font's setting alone is
    // not enough to pass.
    EXPECT_EQ(test::sortedGlyphs(*composer->document()),
              test::sortedGlyphs(arabic, TextShaping::shaped(composer->font())));
    // Once the draft is Latin again the long-draft saving is back.
    composer->selectAll();
    QTest::keyClicks(composer, QStringLiteral("Ship it?"));
    EXPECT_TRUE(TextShaping::skipsShaping(composer->font()));
    // Reading the last entry of an empty list is undefined, so the test stops here if nothing was
    // reported.
    ASSERT_FALSE(drafts.isEmpty());
    EXPECT_EQ(drafts.back(), QStringLiteral("Ship it?"));
    // Only whole entries match: the Latin words followed by the Arabic may be in the list, the
    // Arabic alone may not.
    EXPECT_FALSE(drafts.contains(arabic)) << "a draft set from outside is not reported back";
}
