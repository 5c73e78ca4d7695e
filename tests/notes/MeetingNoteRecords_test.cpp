/*
 * Checks the plain note records: a list row's identity, the URL of a workspace note, the summary
 * flags and the transcript text offered for copying. The results are worked out from the values a
 * test sets, without reading files. Tables pair the inputs with the exact text or flags expected.
 */
#include "notes/MeetingNoteDetail.h"
#include "notes/MeetingNoteItem.h"
#include "notes/MeetingNotesScope.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel {
namespace {

TEST(MeetingNoteItem, IdentityAndWorkspaceURL) {
    MeetingNoteItem local;
    local.url = QUrl::fromLocalFile(QStringLiteral("/rec/a b.md"));
    MeetingNoteItem workspace = local;
    // Both rows now carry the same path text; the workspace prefix keeps their ids apart.
    workspace.workspaceID = QStringLiteral("/rec/a b.md");
    EXPECT_EQ(local.id(), QStringLiteral("/rec/a b.md"));
    EXPECT_EQ(workspace.id(), QStringLiteral("workspace:/rec/a b.md"));

    const QUrl url = workspaceNoteURL(QStringLiteral("a b/c"));
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), QStringLiteral("corvel-workspace://note/a%20b%2Fc"));
    EXPECT_EQ(url.path(), QStringLiteral("/a b/c"));
    EXPECT_EQ(workspaceNoteURL(QStringLiteral("Az09-._~")).toString(),
              QStringLiteral("corvel-workspace://note/Az09-._~"));

    MeetingNoteItem pinned = local;
    pinned.isPinnedForOffline = true;
    // Equality looks at the pin and the id does not, so a row changed by pinning can still be
    // matched to its former self.
    EXPECT_NE(pinned, local);
    EXPECT_EQ(pinned.id(), local.id());
    EXPECT_EQ(meetingNotesScope(QStringLiteral("archived")), MeetingNotesScope::Archived);
    // Names are matched by case: a capital S is not a tab.
    EXPECT_EQ(meetingNoteDetailTab(QStringLiteral("Summary")), std::nullopt);
}

TEST(MeetingNoteItem, WorkspaceURLIsTheParsedURLOfItsText) {
    struct Case {
        QString id;
        QString fullyEncoded;
        QString path;
    };
    // Everything but ASCII letters, digits and -._~ is encoded from its UTF-8 bytes, so é becomes
    // %C3%A9, while path() gives the id back decoded. A slash in the id becomes %2F and not a new
    // path segment, and an id of two dots is not resolved as a parent folder.
    const Case cases[] = {
        {QStringLiteral("srv-42"), QStringLiteral("corvel-workspace://note/srv-42"),
         QStringLiteral("/srv-42")},
        {QStringLiteral(""), QStringLiteral("corvel-workspace://note/"), QStringLiteral("/")},
        {QStringLiteral("a b/c"), QStringLiteral("corvel-workspace://note/a%20b%2Fc"),
         QStringLiteral("/a b/c")},
        {QStringLiteral("50%?#x"), QStringLiteral("corvel-workspace://note/50%25%3F%23x"),
         QStringLiteral("/50%?#x")},
        {QStringLiteral("Caf\u00e9 \u4f1a\u8b70"),
         QStringLiteral("corvel-workspace://note/Caf%C3%A9%20%E4%BC%9A%E8%AD%B0"),
         QStringLiteral("/Caf\u00e9 \u4f1a\u8b70")},
        {QStringLiteral(".."), QStringLiteral("corvel-workspace://note/.."), QStringLiteral("/..")},
        {QStringLiteral("A+B:C@D"), QStringLiteral("corvel-workspace://note/A%2BB%3AC%40D"),
         QStringLiteral("/A+B:C@D")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const QUrl url = workspaceNoteURL(c.id);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.fullyEncoded);
        EXPECT_EQ(url.path(), c.path);
        // Built in pieces, the URL is still the one its own text parses to.
        EXPECT_EQ(url, QUrl(c.fullyEncoded, QUrl::StrictMode));
        EXPECT_EQ(url.scheme(), QStringLiteral("corvel-workspace"));
        EXPECT_EQ(url.host(), QStringLiteral("note"));
        EXPECT_FALSE(url.isLocalFile());
    }
}

TEST(MeetingNoteDetail, SummaryStates) {
    struct Case {
        std::optional<QString> summary;
        APISummaryStatus status;
        bool finalTranscript;
        bool generating, failed, pending;
    };
    // Generating and failed follow the status only while there is no summary text, and blank text
    // counts as none. Discovery is pending in the two rows that have a final transcript, no
    // summary and the status none or generating; ready and failed end the wait.
    const Case cases[] = {
        {QStringLiteral("  \n"), APISummaryStatus::generating, false, true, false, false},
        {QStringLiteral("  \n"), APISummaryStatus::ready, true, false, false, false},
        {std::nullopt, APISummaryStatus::failed, true, false, true, false},
        {std::nullopt, APISummaryStatus::none, true, false, false, true},
        {std::nullopt, APISummaryStatus::generating, true, true, false, true},
        {QStringLiteral("S"), APISummaryStatus::generating, true, false, false, false},
        // Line and paragraph separators and wide spaces count as empty, wherever the text is.
        {QStringLiteral("\u2028\u3000\u2029 "), APISummaryStatus::failed, true, false, true, false},
        {QStringLiteral("\u2028 x \u2029"), APISummaryStatus::failed, true, false, false, false},
    };
    for (const Case& c : cases) {
        MeetingNoteDetail detail;
        detail.summary = c.summary;
        detail.summaryStatus = c.status;
        detail.hasFinalTranscript = c.finalTranscript;
        EXPECT_EQ(detail.summaryGenerating(), c.generating);
        EXPECT_EQ(detail.summaryFailed(), c.failed);
        EXPECT_EQ(detail.summaryDiscoveryPending(), c.pending);
    }
}

TEST(MeetingNoteDetail, CopyableTranscript) {
    MeetingNoteDetail detail;
    detail.transcript = QStringLiteral("plain");
    EXPECT_EQ(detail.copyableTranscript(), QStringLiteral("plain"));
    // A turn with blank text adds nothing to copy, so the plain transcript is used.
    detail.speakerTurns = {{QStringLiteral("A"), QStringLiteral("  "), 1.0, 2.0}};
    EXPECT_EQ(detail.copyableTranscript(), QStringLiteral("plain"));
    // Times are cut to whole seconds: 3599.99 is 59:59, not 1:00:00. The end of 5.2 lies before
    // its start of 5.9 and is left out, and a lone end of 75 is shown as 01:15.
    detail.speakerTurns = {{QStringLiteral("A"), QStringLiteral(" one "), 5.9, 5.2},
                           {QStringLiteral("B"), QStringLiteral("two"), 3599.99, 3600.0},
                           {QStringLiteral("C"), QStringLiteral("three"), std::nullopt, 75.0},
                           {QStringLiteral("D"), QStringLiteral("four"), std::nullopt, std::nullopt}};
    EXPECT_EQ(detail.copyableTranscript(),
              QStringLiteral("[00:05] A: one\n[59:59 - 1:00:00] B: two\n[01:15] C: three\nD: four"));
    EXPECT_EQ(MeetingNoteDetail::formatTime(3725), QStringLiteral("1:02:05"));
    EXPECT_EQ(MeetingNoteDetail::formatTime(-1), QStringLiteral("00:00"));
    EXPECT_EQ(MeetingNoteDetail::formatTime(std::numeric_limits<double>::infinity()),
              QStringLiteral("00:00"));
    // Far beyond any integer type, so the exact text is not checked, just that some text comes
    // back.
    EXPECT_FALSE(MeetingNoteDetail::formatTime(1e300).isEmpty());
}

} // namespace
} // namespace corvel
