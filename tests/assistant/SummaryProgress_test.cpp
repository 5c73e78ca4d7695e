/*
 * Resolves the progress of a summary from the meeting's end and a given current time, then checks
 * the wording and the point where it counts as slow. Passing the time in keeps the results
 * independent of the clock. One defaults object carries the language and is switched from English
 * to Indonesian partway through, so the order of the checks matters.
 */
#include "assistant/SummaryProgress.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(SummaryProgress, TextsFollowTheTimeSinceTheMeetingEnded) {
    UserDefaults defaults;
    // Set before resolve, because endedText() takes no defaults and cannot be told the language
    // later.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    const QDateTime ended = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);
    struct Case {
        qint64 afterMilliseconds;
        const char* endedText;
        bool takingLong;
    };
    // Minutes are rounded down: 179.9 s reads as 2 min, and 3,661 s as 1 h 1 min with the odd
    // second dropped. An end in the future counts as just now. The slow state begins at exactly
    // 180 s.
    const Case cases[] = {
        {-5000, "Meeting ended just now", false},
        {0, "Meeting ended just now", false},
        {59'900, "Meeting ended just now", false},
        {60'000, "Meeting ended 1 min ago", false},
        {179'900, "Meeting ended 2 min ago", false},
        {180'000, "Meeting ended 3 min ago", true},
        {3'600'000 + 61'000, "Meeting ended 1 h 1 min ago", true},
    };
    for (const Case& c : cases) {
        const std::optional<SummaryProgress> progress =
            SummaryProgress::resolve(ended, ended.addMSecs(c.afterMilliseconds), defaults);
        // Asserted, since the lines below dereference the value.
        ASSERT_TRUE(progress) << c.afterMilliseconds;
        EXPECT_EQ(progress->endedText(), QString::fromUtf8(c.endedText)) << c.afterMilliseconds;
        EXPECT_EQ(progress->isTakingLong(), c.takingLong) << c.afterMilliseconds;
        EXPECT_EQ(progress->title(defaults), c.takingLong
                                                 ? QStringLiteral("The summary is taking longer than usual")
                                                 : QStringLiteral("Writing the summary"));
    }
    EXPECT_EQ(SummaryProgress::resolve(std::nullopt, ended, defaults), std::nullopt);

    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    // 200 s is 3 min 20 s, shown as 3 minutes.
    const std::optional<SummaryProgress> indonesian =
        SummaryProgress::resolve(ended, ended.addSecs(200), defaults);
    ASSERT_TRUE(indonesian);
    EXPECT_EQ(indonesian->endedText(), QStringLiteral("Rapat berakhir 3 mnt yang lalu"));
    EXPECT_EQ(indonesian->subtitle(defaults),
              QStringLiteral("Corvel masih mengerjakannya. Sementara itu, transkrip sudah siap."));
}

} // namespace
} // namespace corvel
