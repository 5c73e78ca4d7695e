/*
 * Checks how path text is turned into a QPainterPath and how the result is fitted into a
 * rectangle. Most tests give a string and the elements it must produce to one helper, which parses
 * the string, copies the path into plain records and compares the two lists in order. The strings
 * run from well-formed commands through smooth curves to text that is broken or must end the
 * parse, and the last test turns to scaling and centring.
 */
#include "ui/design/VectorPath.h"
#include "ui/design/VectorShape.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <vector>

using namespace corvel;

namespace {

// A plain record, so that expected paths can be written as short braced lists.
struct Element {
    QPainterPath::ElementType type;
    double x;
    double y;
};

std::vector<Element> elements(const QPainterPath& path) {
    std::vector<Element> result;
    for (int index = 0; index < path.elementCount(); ++index) {
        const QPainterPath::Element element = path.elementAt(index);
        result.push_back({element.type, element.x, element.y});
    }
    return result;
}

constexpr auto kMove = QPainterPath::MoveToElement;
constexpr auto kLine = QPainterPath::LineToElement;
constexpr auto kCurve = QPainterPath::CurveToElement;
// A curve fills three records: its first control is a kCurve, then its second control and its end
// point are both kCurveData.
constexpr auto kCurveData = QPainterPath::CurveToDataElement;

void expectElements(const QString& data, const std::vector<Element>& expected) {
    SCOPED_TRACE(data.toStdString());
    const std::vector<Element> actual = elements(VectorPath::parse(data));
    // Stops the helper before the loop could index past the shorter list. It leaves only the
    // helper, so the test goes on with its next string.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(actual[index].type, expected[index].type);
        EXPECT_DOUBLE_EQ(actual[index].x, expected[index].x);
        EXPECT_DOUBLE_EQ(actual[index].y, expected[index].y);
    }
}

} // namespace

TEST(VectorPathTest, CommandsNumbersAndImplicitRepetition) {
    expectElements(QStringLiteral("M0 0 10 10"), {{kMove, 0, 0}, {kLine, 10, 10}});
    // A small m also makes its further pairs relative lines: (1, 1) plus (2, 2) gives (3, 3).
    expectElements(QStringLiteral("m1 1 2 2"), {{kMove, 1, 1}, {kLine, 3, 3}});
    // A second point, or the minus sign in the next string, begins a new number without any
    // separator.
    expectElements(QStringLiteral("M.5.5"), {{kMove, 0.5, 0.5}});
    expectElements(QStringLiteral("M1-2"), {{kMove, 1, -2}});
    expectElements(QStringLiteral("M+1 +2"), {{kMove, 1, 2}});
    // H and V keep the other coordinate: from (1, 2) to (5, 2) to (5, 7). The small h and v then
    // step from there to (4, 7) and (4, 6).
    expectElements(QStringLiteral("M1 2H5V7h-1v-1"),
                   {{kMove, 1, 2}, {kLine, 5, 2}, {kLine, 5, 7}, {kLine, 4, 7}, {kLine, 4, 6}});
    // Closing returns to the start at (0, 0), so the relative line after Z is measured from there
    // and not from (10, 10). It opens a new subpath, hence the second move.
    expectElements(QStringLiteral("M0 0L10 10Zl5 0"),
                   {{kMove, 0, 0}, {kLine, 10, 10}, {kLine, 0, 0}, {kMove, 0, 0}, {kLine, 5, 0}});
    expectElements(QStringLiteral(" M0,0\tL 1 ,\n1   "), {{kMove, 0, 0}, {kLine, 1, 1}});
}

TEST(VectorPathTest, SmoothCurvesReflectOnlyAfterACurve) {
    // The S curve's first control is the reflection (4, 4) of the C's second control about (3, 3).
    expectElements(QStringLiteral("M0 0C1 1 2 2 3 3S5 5 6 6"), {{kMove, 0, 0},
                                                                {kCurve, 1, 1},
                                                                {kCurveData, 2, 2},
                                                                {kCurveData, 3, 3},
                                                                {kCurve, 4, 4},
                                                                {kCurveData, 5, 5},
                                                                {kCurveData, 6, 6}});
    // After a line there is no control to reflect, so the first control is the current point (1,
    // 1).
    expectElements(QStringLiteral("M0 0L1 1S2 2 3 3"),
                   {{kMove, 0, 0}, {kLine, 1, 1}, {kCurve, 1, 1}, {kCurveData, 2, 2}, {kCurveData, 3, 3}});
    // Relative controls add to the point where the segment began.
    expectElements(QStringLiteral("M10 10c1 1 2 2 3 3s1 1 2 2"), {{kMove, 10, 10},
                                                                  {kCurve, 11, 11},
                                                                  {kCurveData, 12, 12},
                                                                  {kCurveData, 13, 13},
                                                                  {kCurve, 14, 14},
                                                                  {kCurveData, 14, 14},
                                                                  {kCurveData, 15, 15}});
}

TEST(VectorPathTest, BadTextEndsOrDropsButKeepsWhatWasDrawn) {
    // Exponents are not read: the result holds no line to (1000, 5), nor one to (1, 5).
    expectElements(QStringLiteral("M0 0L1e3 5"), {{kMove, 0, 0}});
    expectElements(QStringLiteral("M0 0L10 0Q5 5 0 0"), {{kMove, 0, 0}, {kLine, 10, 0}});
    // Numbers before the first command have nothing to belong to, so nothing is drawn, not even by
    // the L that follows.
    expectElements(QStringLiteral("10 10L5 5"), {});
    expectElements(QString(), {});
    // A lone minus spoils the point begun with 10. Reading goes on with 20 as a fresh x, so the
    // line runs to (20, 30).
    expectElements(QStringLiteral("M0 0L10 - 20 30"), {{kMove, 0, 0}, {kLine, 20, 30}});
    expectElements(QStringLiteral("M0 0L. 5 5"), {{kMove, 0, 0}, {kLine, 5, 5}});
    // Arabic-Indic digits are numeric but do not convert: the line is dropped.
    expectElements(QStringLiteral("M0 0L\u0661 2"), {{kMove, 0, 0}});
}

// The carriage return is such a character, although a bare newline separates numbers, so the L
// after it is never reached. What was drawn before the stop is kept.
TEST(VectorPathTest, InputsThatConsumeNothingEndTheParse) {
    // Each of these once looped for ever: a character that is neither separator nor number where a
    // number is due, or numbers after Z.
    expectElements(QStringLiteral("M0 0\r\nL1 1"), {{kMove, 0, 0}});
    expectElements(QStringLiteral("M0 0Z5 5"), {{kMove, 0, 0}});
    expectElements(QStringLiteral("M0 0;1"), {{kMove, 0, 0}});
    expectElements(QStringLiteral("M0 0 1 1 ;"), {{kMove, 0, 0}, {kLine, 1, 1}});
}

TEST(VectorPathTest, TheViewBoxIsFittedWithOneScaleAndCentred) {
    // The scale is the smaller of 48 / 24 and 32 / 24. The drawing becomes 32 wide in a width of
    // 48, and half of the 16 left over puts its left edge at 8.
    const QPainterPath fitted =
        VectorPath::path(QStringLiteral("M0 0L24 24"), QSizeF(24, 24), QRectF(0, 0, 48, 32));
    ASSERT_EQ(fitted.elementCount(), 2);
    EXPECT_DOUBLE_EQ(fitted.elementAt(0).x, 8);
    EXPECT_DOUBLE_EQ(fitted.elementAt(0).y, 0);
    EXPECT_DOUBLE_EQ(fitted.elementAt(1).x, 8 + 24 * 32.0 / 24);
    EXPECT_DOUBLE_EQ(fitted.elementAt(1).y, 32);

    const VectorShape shape(QStringLiteral("M0 0L24 24"), QSizeF(24, 24));
    // A square box in a square target leaves nothing to centre, so this checks that the target's
    // own offset is added.
    EXPECT_EQ(shape.path(QRectF(10, 20, 16, 16)).boundingRect(), QRectF(10, 20, 16, 16));
    // A view box with no width gives no usable scale; the answer is an empty path.
    EXPECT_TRUE(VectorPath::path(QStringLiteral("M0 0L1 1"), QSizeF(0, 24), QRectF(0, 0, 10, 10)).isEmpty());
}
