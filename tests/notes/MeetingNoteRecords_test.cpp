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
    EXPECT_NE(pinned, local);
    EXPECT_EQ(pinned.id(), local.id());
    EXPECT_EQ(meetingNotesScope(QStringLiteral("archived")), MeetingNotesScope::Archived);
    EXPECT_EQ(meetingNoteDetailTab(QStringLiteral("Summary")), std::nullopt);
}

TEST(MeetingNoteDetail, SummaryStates) {
    struct Case {
        std::optional<QString> summary;
        APISummaryStatus status;
        bool finalTranscript;
        bool generating, failed, pending;
    };
    const Case cases[] = {
        {QStringLiteral("  \n"), APISummaryStatus::generating, false, true, false, false},
        {QStringLiteral("  \n"), APISummaryStatus::ready, true, false, false, false},
        {std::nullopt, APISummaryStatus::failed, true, false, true, false},
        {std::nullopt, APISummaryStatus::none, true, false, false, true},
        {std::nullopt, APISummaryStatus::generating, true, true, false, true},
        {QStringLiteral("S"), APISummaryStatus::generating, true, false, false, false},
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
    detail.speakerTurns = {{QStringLiteral("A"), QStringLiteral("  "), 1.0, 2.0}};
    EXPECT_EQ(detail.copyableTranscript(), QStringLiteral("plain"));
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
    EXPECT_FALSE(MeetingNoteDetail::formatTime(1e300).isEmpty());
}

} // namespace
} // namespace corvel
