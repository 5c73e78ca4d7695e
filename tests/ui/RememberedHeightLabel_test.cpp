/*
 * Compares a label that remembers its heights with a plain QLabel put through the same changes, so
 * that a height kept too long shows up as a difference.
 */
#include "ui/design/RememberedHeightLabel.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>

#include <functional>

using namespace corvel;

TEST(RememberedHeightLabelTest, RememberedHeightsFollowTextFontMarginsAndWidth) {
    RememberedHeightLabel label;
    label.setWordWrap(true);
    label.setText(QStringLiteral("What did we decide about the launch? ").repeated(3));
    QLabel reference;
    // QLabel by default guesses from the text whether it is rich; fixing the format keeps the
    // reference measuring plain text.
    reference.setTextFormat(Qt::PlainText);
    reference.setWordWrap(true);
    struct Step {
        const char* name;
        std::function<void(QLabel&)> change;
        int width;
    };
    // The changes add up: the 24 pixel font and the margins set midway still apply in the last
    // step. The second step changes only the width, so a height remembered without its width would
    // be caught.
    const QList<Step> steps = {
        {"as made", [](QLabel&) {}, 240},
        {"another width", [](QLabel&) {}, 120},
        {"a longer text", [](QLabel& made) { made.setText(made.text().repeated(3)); }, 240},
        {"a larger font",
         [](QLabel& made) {
             QFont font = made.font();
             font.setPixelSize(24);
             made.setFont(font);
         },
         240},
        {"margins", [](QLabel& made) { made.setContentsMargins(20, 4, 20, 4); }, 240},
        {"a shorter text again", [](QLabel& made) { made.setText(QStringLiteral("Yes?")); }, 120},
    };
    reference.setText(label.text());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(label);
        step.change(reference);
        // Asked twice, as layouts do: the second answer comes from memory and must still be right.
        EXPECT_EQ(label.heightForWidth(step.width), reference.heightForWidth(step.width));
        EXPECT_EQ(label.heightForWidth(step.width), reference.heightForWidth(step.width));
    }
}
