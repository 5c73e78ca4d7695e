/*
 * Checks the height and subtitle rules of the global search as plain functions, then drives a
 * shown panel through its text field and keys. The panel gets its worker pool from the fixture,
 * and its answers arrive through the event loop, so the tests spin that loop until the answered
 * query or the listed rows match. What the panel emits goes into one list of strings, which lets a
 * test check choices and dismissals in order. Two tests deal with timing: Return pressed early,
 * and an older answer arriving behind a newer query.
 */
#include "ui/sidebar/MeetingNotesGlobalSearchPanel.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/DrainedEvents.h"
#include "support/FocusIndicatorWalk.h"
#include "support/Screenshots.h"
#include "support/SharedTelemetryOverride.h"

#include "foundation/AppLanguage.h"
#include "foundation/AppTelemetry.h"
#include "foundation/UserDefaults.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/sidebar/GlobalSearchRules.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace corvel::test {
namespace {

QList<MeetingNoteItem> searchNotes(int count) {
    QList<MeetingNoteItem> notes;
    for (int i = 0; i < count; ++i) {
        MeetingNoteItem note;
        // Numbered from zero, so notes[49] is "Standup 49"; tests pick a note by its index and
        // search for it by the same number.
        note.title = QStringLiteral("Standup %1").arg(i);
        note.workspaceID = QStringLiteral("s%1").arg(i);
        note.preview = QStringLiteral("Daily round");
        notes.append(note);
    }
    return notes;
}

TEST(GlobalSearchRulesTest, PanelHeightFollowsTheListedRows) {
    struct Case {
        int notes;
        int settings;
        int height;
    };
    // Height does not simply grow with the rows: with nothing listed it is 260, yet a single note
    // gives 180. The panel tests below expect the same 430, 260 and 180.
    for (const Case& entry :
         {Case{6, 3, 430}, Case{0, 3, 237}, Case{1, 0, 180}, Case{0, 0, 260}, Case{2, 1, 264}}) {
        EXPECT_EQ(GlobalSearchRules::panelHeight(entry.notes, entry.settings), entry.height)
            << entry.notes << "+" << entry.settings;
    }
}

TEST(GlobalSearchRulesTest, SubtitleNamesWholeMinutesOrTheDate) {
    struct Case {
        std::optional<double> seconds;
        std::optional<qint64> minutes;
    };
    // Seconds round to the nearest minute, halves upward, and never below one: 89 s is 1.48 and
    // gives 1, 90 s is 1.5 and gives 2, 150 s is 2.5 and gives 3. A length that is missing,
    // negative, not finite or absurdly large gives no minutes at all.
    const QList<Case> cases{{0.0, 1},      {29.0, 1},    {89.0, 1},  {90.0, 2},  {149.0, 2}, {150.0, 3},
                            {qQNaN(), {}}, {qInf(), {}}, {-5.0, {}}, {1e12, {}}, {{}, {}}};
    for (const Case& entry : cases) {
        EXPECT_EQ(GlobalSearchRules::meetingMinutes(entry.seconds), entry.minutes)
            << entry.seconds.value_or(-1);
    }
    UserDefaults defaults;
    MeetingNoteItem note;
    // A preview with words in it wins and is shown trimmed.
    note.preview = QStringLiteral("  Budget talk \n");
    EXPECT_EQ(GlobalSearchRules::meetingSubtitle(note, defaults), QStringLiteral("Budget talk"));
    // A blank preview counts as none, and a NaN duration gives no minutes, so the subtitle falls
    // through to the date.
    note.preview = QStringLiteral("  ");
    note.duration = qQNaN();
    // The expected text goes through the system locale too, so the test holds whatever the
    // machine's date format is.
    note.displayDate = QDateTime(QDate(2026, 2, 1), QTime(9, 30));
    EXPECT_EQ(GlobalSearchRules::meetingSubtitle(note, defaults),
              QLocale::system().toString(note.displayDate.toLocalTime(), QLocale::ShortFormat));
}

class GlobalSearchPanelTest : public ::testing::Test {
protected:
    // The language is stored before the panel is built, so that each test starts in English even
    // after one that switched it.
    void SetUp() override {
        AppLanguage(AppLanguage::English).persist(defaults_);
        AppTelemetry::shared().configure(true);
        panel_ = std::make_unique<MeetingNotesGlobalSearchPanel>(defaults_, pool_);
        QObject::connect(panel_.get(), &MeetingNotesGlobalSearchPanel::noteChosen, panel_.get(),
                         [this](const MeetingNoteItem& note) { chosen_.append(note.id()); });
        QObject::connect(
            panel_.get(), &MeetingNotesGlobalSearchPanel::settingsChosen, panel_.get(),
            [this](SettingsCategory category) { chosen_.append(settingsCategoryRawValue(category)); });
        QObject::connect(panel_.get(), &MeetingNotesGlobalSearchPanel::dismissRequested, panel_.get(),
                         [this] { chosen_.append(QStringLiteral("dismiss")); });
        panel_->show();
    }
    // The panel goes first, so nothing can queue more work while the pool runs dry.
    void TearDown() override {
        panel_.reset();
        pool_.waitForDone();
    }

    // Spins the event loop, without which an answer from the pool could not reach the panel. Gives
    // up after five seconds and returns false.
    bool waitForAnswer(const QString& query) {
        return QTest::qWaitFor([&] { return panel_->answeredQuery() == query; }, 5000);
    }

    SharedTelemetryOverride telemetry_;
    UserDefaults defaults_;
    QThreadPool pool_;
    QStringList chosen_;
    // Declared last, so it is destroyed before the defaults and the pool it was built on.
    std::unique_ptr<MeetingNotesGlobalSearchPanel> panel_;
};

TEST_F(GlobalSearchPanelTest, FindsATranscriptWordOnceIndexedAndOpensIt) {
    QList<MeetingNoteItem> notes = searchNotes(500);
    panel_->setNotes(notes, {});
    // With an empty query the panel suggests notes instead of listing all 500.
    EXPECT_EQ(panel_->listedNotes().size(), 6);
    EXPECT_EQ(panel_->listedSettings().size(), 3);
    EXPECT_EQ(panel_->height(), 430);

    QTest::keyClicks(panel_->field(), QStringLiteral("quokka"));
    ASSERT_TRUE(waitForAnswer(QStringLiteral("quokka")));
    EXPECT_TRUE(panel_->listedNotes().isEmpty());
    EXPECT_EQ(panel_->height(), 260);

    QHash<QString, QString> index;
    // The word stands only in the indexed text, and with a capital, so the match has to look there
    // and ignore case.
    index.insert(notes[321].id(), QStringLiteral("Standup 321\nthe Quokka budget was approved"));
    panel_->setNotes(notes, index);
    // Waits on the rows and not with waitForAnswer: the query is still "quokka", already answered
    // once, so that wait could end before the new index was searched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel_->listedNotes().size() == 1; }, 5000));
    EXPECT_EQ(panel_->listedNotes().first().id(), notes[321].id());
    EXPECT_EQ(panel_->height(), 180);
    QTest::keyClick(panel_->field(), Qt::Key_Return);
    // The whole list is compared, so opening a note must not also ask for dismissal.
    EXPECT_EQ(chosen_, QStringList{notes[321].id()});
    QTest::keyClick(panel_->field(), Qt::Key_Escape);
    EXPECT_EQ(chosen_.last(), QStringLiteral("dismiss"));

    // Twenty matches at most; a stretch of typing records one usage event.
    panel_->field()->clear();
    QTest::keyClicks(panel_->field(), QStringLiteral("standup"));
    ASSERT_TRUE(waitForAnswer(QStringLiteral("standup")));
    EXPECT_EQ(panel_->listedNotes().size(), 20);
    int searches = 0;
    for (const RecordingTelemetryClient::Event& event : telemetry_.client().events) {
        searches += event.name == QStringLiteral("meeting_search_used") ? 1 : 0;
    }
    // One event for "quokka" and one for "standup": neither the thirteen keystrokes nor the search
    // repeated by setNotes adds another.
    EXPECT_EQ(searches, 2);
}

TEST_F(GlobalSearchPanelTest, ReturnBeforeTheAnswerOpensThatQuerysFirstResult) {
    const QList<MeetingNoteItem> notes = searchNotes(500);
    panel_->setNotes(notes, {});
    QSignalSpy shown(panel_.get(), &MeetingNotesGlobalSearchPanel::resultsShown);
    // Each keystroke replaces the query before its answer is back; only the last may show.
    QTest::keyClicks(panel_->field(), QStringLiteral("up 49"));
    QTest::keyClick(panel_->field(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chosen_.isEmpty(); }, 5000));
    // "up 49" is also part of "Standup 490" to "Standup 499", so this checks the order of the
    // results as well: the shorter title comes first.
    EXPECT_EQ(chosen_, QStringList{notes[49].id()});
    EXPECT_EQ(panel_->answeredQuery(), QStringLiteral("up 49"));
    // Five characters were typed, so results may show five times at most; fewer is fine, since
    // overtaken answers are dropped.
    EXPECT_LE(shown.size(), 5);
}

TEST_F(GlobalSearchPanelTest, AnAnswerHeldBehindANewerQueryNeverShows) {
    const QList<MeetingNoteItem> notes = searchNotes(500);
    panel_->setNotes(notes, {});
    // One worker, held busy: both queries wait, and the older one's work comes first when it frees.
    pool_.setMaxThreadCount(1);
    QSemaphore hold;
    QSemaphore holding;
    pool_.start([&] {
        holding.release();
        hold.acquire();
    });
    // Blocks until the worker has really taken the blocking job; otherwise a search could slip
    // onto the thread first.
    holding.acquire();
    QStringList seen;
    QObject::connect(panel_.get(), &MeetingNotesGlobalSearchPanel::resultsShown, panel_.get(),
                     [&] { seen.append(panel_->answeredQuery()); });
    // setText changes the query in one step, so exactly two queries are queued, not one per
    // letter.
    panel_->field()->setText(QStringLiteral("standup 1"));
    panel_->field()->setText(QStringLiteral("standup 49"));
    hold.release();
    ASSERT_TRUE(waitForAnswer(QStringLiteral("standup 49")));
    pool_.waitForDone();
    // Whatever the older work answered is delivered by now.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(seen, QStringList{QStringLiteral("standup 49")});
    EXPECT_EQ(panel_->answeredQuery(), QStringLiteral("standup 49"));
    ASSERT_FALSE(panel_->listedNotes().isEmpty());
    EXPECT_EQ(panel_->listedNotes().first().id(), notes[49].id());
}

TEST_F(GlobalSearchPanelTest, SettingsAnswerInTheLanguageOfTheMomentAndShotsLandInTheBuild) {
    const CorvelThemePalettes palettes;
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette saved = QApplication::palette();
    panel_->setNotes(searchNotes(3), {});
    for (const char* language : {"en", "id"}) {
        // Written to the store while the panel is open: the next query has to be matched against
        // the new language's words.
        defaults_.setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        panel_->field()->setText(QString::fromLatin1(language) == QStringLiteral("en")
                                     ? QStringLiteral("settings")
                                     : QStringLiteral("pengaturan"));
        // Checked without waiting, so settings have to be matched at once and not on the pool.
        EXPECT_EQ(panel_->listedSettings().size(), 3) << language;
        panel_->field()->clear();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            panel_->setNotes(searchNotes(3), {});
            EXPECT_EQ(panel_->listedNotes().size(), 3);
            EXPECT_EQ(panel_->height(), GlobalSearchRules::panelHeight(3, 3));
            // The rows lay out and take the new look on the next turns of the loop.
            EXPECT_TRUE(drainEvents());
            const QList<WidgetFault> unnamed = accessibilityFaults(*panel_);
            EXPECT_TRUE(unnamed.isEmpty()) << ::testing::PrintToString(unnamed);
            const QList<WidgetFault> unseen = focusIndicatorFaults(*panel_);
            EXPECT_TRUE(unseen.isEmpty()) << ::testing::PrintToString(unseen);
            const QList<WidgetFault> clipped = clippedTextFaults(*panel_);
            EXPECT_TRUE(clipped.isEmpty()) << ::testing::PrintToString(clipped);
            EXPECT_TRUE(Screenshots::save(*panel_, QStringLiteral("sidebar"),
                                          QStringLiteral("search-") + QString::fromLatin1(language), dark));
        }
    }
    QApplication::setPalette(saved);
}

} // namespace
} // namespace corvel::test
