/*
 * Checks the conversion between date-times and seconds counted from the start of 2001 in UTC, both
 * ways, with fractions, instants before 2001 and numbers that have no date.
 */
#include "foundation/ReferenceDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvel;

TEST(ReferenceDateTest, SecondsSince2001BothWays) {
    struct Case {
        double seconds;
        QDateTime instant;
    };
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // 2001 to 2025 is 8766 days, and 8766 * 86400 gives 757382400. The half second becomes 500 ms.
    const Case cases[] = {
        {0.0, reference},
        {757382400.5, QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 500), Qt::UTC)},
        {-978307200.0, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)},
        {1234.567, reference.addMSecs(1234567)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(referenceDate::instant(c.seconds), c.instant) << c.seconds;
        EXPECT_DOUBLE_EQ(referenceDate::seconds(c.instant), c.seconds);
        // QDateTime compares instants and not their time spec, so UTC needs a check of its own.
        EXPECT_EQ(referenceDate::instant(c.seconds)->timeSpec(), Qt::UTC);
    }
    // Rounded to the millisecond, not cut.
    EXPECT_EQ(referenceDate::instant(0.0006), reference.addMSecs(1));
}

TEST(ReferenceDateTest, NoInstantForNumbersNoDateCanCarry) {
    for (const double seconds :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 1e300, -2e13}) {
        EXPECT_FALSE(referenceDate::instant(seconds)) << seconds;
    }
    EXPECT_TRUE(referenceDate::instant(9e12));
}
