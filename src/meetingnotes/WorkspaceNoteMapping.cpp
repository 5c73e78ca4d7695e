/*
 * Builds the rows and details of the notes window from the service's records, merged with what a
 * local copy of the meeting holds. List summaries become rows directly or update an existing row;
 * an opened note first settles its speaker turns, then derives the transcript text, the row's
 * flags and the markdown from them. Nothing is kept between calls. Ids that don't parse as UUIDs
 * are replaced by random ones, so such ids differ from one mapping to the next.
 */
#include "meetingnotes/WorkspaceNoteMapping.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "meetingnotes/MeetingNoteListOrder.h"

#include <QRandomGenerator>

#include <array>

namespace corvel::WorkspaceNoteMapping {

namespace {

bool isTrimmable(QChar c) {
    return c.isSpace() || c == QChar(0x2028) || c == QChar(0x2029);
}

// The text without the leading and trailing characters text::trimmedNonEmpty drops, uncopied.
QStringView trimmedView(QStringView text) {
    // The second loop stops at `begin`, so blank text gives an empty view and not a negative
    // length. For two spaces, "a" and one space, begin is 2 and end 3, and the view is the single
    // letter.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmable(text[end - 1])) {
        --end;
    }
    // The view points into the caller's characters, so that text must outlive it and stay
    // unchanged.
    return text.sliced(begin, end - begin);
}

bool isBlank(const QString& text) {
    return trimmedView(text).isEmpty();
}

// A version-4 UUID from the process's seeded generator. QUuid::createUuid asks the system source for
// every word, and a list reload builds thousands of rows whose meeting id only has to be unique.
QUuid randomUUID() {
    // Four 32-bit words give the 128 bits of a UUID; six of them are then overwritten by the
    // version and variant marks.
    std::array<quint32, 4> words{};
    QRandomGenerator::global()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const auto halfOf = [](quint32 word, int shift) { return static_cast<ushort>(word >> shift); };
    const auto byteOf = [](quint32 word, int shift) { return static_cast<uchar>(word >> shift); };
    // The masks clear the reserved bits before setting them: a random 0xABCD becomes 0x4BCD
    // (version 4), and a random 0xFF byte becomes 0xBF (the top bits 10 of the standard variant).
    // Without them the value would not be a well-formed version-4 UUID.
    return QUuid(words[0], halfOf(words[1], 16),
                 static_cast<ushort>((halfOf(words[1], 0) & 0x0FFFu) | 0x4000u),
                 static_cast<uchar>((byteOf(words[2], 24) & 0x3Fu) | 0x80u), byteOf(words[2], 16),
                 byteOf(words[2], 8), byteOf(words[2], 0), byteOf(words[3], 24), byteOf(words[3], 16),
                 byteOf(words[3], 8), byteOf(words[3], 0));
}

// The client's id is preferred to the service's as the source of the meeting id, while
// serverNoteID takes the service's id in either case.
TranscriptRevisionMetadata syntheticProvenance(const APINoteSummary& summary) {
    TranscriptRevisionMetadata metadata;
    const QString& uuidSource = summary.clientID ? *summary.clientID : summary.id;
    // A fresh id only when the source is not one.
    const std::optional<QUuid> parsed = text::parseUUID(uuidSource);
    // With a source that is no UUID, mapping the same summary twice gives two different meeting
    // ids. Match such rows by serverNoteID or the workspace id instead.
    metadata.meetingID = parsed ? *parsed : randomUUID();
    metadata.revision = 1;
    metadata.source = TranscriptSource::asyncFinal;
    metadata.createdAt = summary.updatedAt;
    metadata.providerType = QStringLiteral("corvel");
    metadata.model = QStringLiteral("managed");
    metadata.distinctSpeakerCount = 0;
    metadata.realtimeInterrupted = false;
    metadata.finalizationStatus = TranscriptFinalizationStatus::complete;
    metadata.serverNoteID = summary.id;
    return metadata;
}

// The status alone decides: a final transcript without turns gives an empty list and does not fall
// back to the local turns. Service turns are trimmed here; local ones are passed on as they are.
QList<SpeakerTurn> chosenTurns(const APINote& note, const std::optional<MeetingNoteDetail>& localDetail) {
    if (note.transcript && note.transcript->status == APITranscript::Status::final) {
        QList<SpeakerTurn> turns;
        turns.reserve(note.transcript->speakerTurns.size());
        for (const APISpeakerTurn& turn : note.transcript->speakerTurns) {
            turns.append(SpeakerTurn{turn.speaker, turn.text.trimmed(), turn.startTime, turn.endTime});
        }
        return turns;
    }
    return localDetail ? localDetail->speakerTurns : QList<SpeakerTurn>();
}

// Falls back in order: the turns, then the local copy's transcript text (even an empty one), then
// a localised notice. The notice is returned like a real transcript, so it also ends up in the
// detail and its markdown.
QString transcriptText(const QList<SpeakerTurn>& turns, const std::optional<MeetingNoteDetail>& localDetail,
                       const UserDefaults& defaults) {
    if (!turns.isEmpty()) {
        // "speaker: text" lines joined by line feeds, written into one buffer: a long meeting has
        // thousands of turns and this runs on every refresh of the open note.
        const QLatin1String separator(": ");
        // Starts with the line feeds between turns, one fewer than the turns; the list is not
        // empty here, so this can't be negative. For "A" saying "hi" and "B" saying "yes" it is 1
        // + 5 + 6 = 12, the exact size of the result.
        qsizetype length = turns.size() - 1;
        for (const SpeakerTurn& turn : turns) {
            length += turn.speaker.size() + separator.size() + turn.text.size();
        }
        QString text;
        text.reserve(length);
        for (qsizetype i = 0; i < turns.size(); ++i) {
            const SpeakerTurn& turn = turns.at(i);
            if (i > 0) {
                text += QLatin1Char('\n');
            }
            text += turn.speaker;
            text += separator;
            text += turn.text;
        }
        return text;
    }
    if (localDetail) {
        return localDetail->transcript;
    }
    return LocalizationSupport::localizedString(QStringLiteral("meeting_notes_transcript_unavailable"),
                                                defaults);
}

// A question gets the shared localised title and keeps its own wording as the prompt. For a
// reusable prompt, the service's `question` field fills both title and prompt.
ReusablePromptRun mappedRun(const APIAssistantRun& run, const QString& questionTitle) {
    ReusablePromptRun mapped;
    const std::optional<QUuid> parsed = text::parseUUID(run.id);
    // An id that is no UUID is replaced by a new one on every mapping, so such a run can't be
    // recognised by id after a refresh.
    mapped.id = parsed ? *parsed : QUuid::createUuid();
    const bool isQuestion = run.kind == APIAssistantRun::Kind::question;
    mapped.kind = isQuestion ? NuvraRunKind::Question : NuvraRunKind::ReusablePrompt;
    mapped.promptTitle = isQuestion ? questionTitle : run.question;
    mapped.prompt = run.question;
    mapped.result = run.answer;
    mapped.createdAt = run.createdAt;
    return mapped;
}

QList<ReusablePromptRun> chosenRuns(const APINote& note, const std::optional<MeetingNoteDetail>& localDetail,
                                    const UserDefaults& defaults) {
    // Absent and empty differ: without a list the local runs are kept, while an empty list from
    // the service replaces them and the note shows none.
    if (!note.assistantRuns) {
        return MeetingNoteListOrder::sortedRuns(localDetail ? localDetail->promptRuns
                                                            : QList<ReusablePromptRun>());
    }
    // Looked up once for the whole list, since each question run carries the same title.
    const QString questionTitle =
        LocalizationSupport::localizedString(QStringLiteral("assistant_question_title"), defaults);
    QList<ReusablePromptRun> runs;
    runs.reserve(note.assistantRuns->size());
    for (const APIAssistantRun& run : *note.assistantRuns) {
        runs.append(mappedRun(run, questionTitle));
    }
    return MeetingNoteListOrder::sortedRuns(runs);
}

std::optional<QList<APINoteChatTurn>> mappedChat(const APINote& note, const QList<SpeakerTurn>&) {
    return note.chat;
}

} // namespace

MeetingNoteItem workspaceItem(const APINoteSummary& summary, bool isPinnedForOffline) {
    MeetingNoteItem item;
    item.url = workspaceNoteURL(summary.id);
    item.workspaceID = summary.id;
    item.title = summary.title;
    item.rawTitle = summary.title;
    item.displayDate = summary.startedAt;
    item.parsedDate = summary.startedAt;
    item.modifiedDate = summary.updatedAt;
    item.fileSizeBytes = 0;
    item.duration = summary.durationSeconds;
    // A summary that doesn't say counts as having none, because a new row has no earlier value to
    // keep.
    item.hasSummary = summary.hasSummary.value_or(false);
    item.transcriptMetadata = syntheticProvenance(summary);
    item.isPinnedForOffline = isPinnedForOffline;
    item.groupID = summary.groupID;
    return item;
}

MeetingNoteItem copy(const MeetingNoteItem& item, const QString& workspaceID,
                     const std::optional<APINoteSummary>& summary, bool isPinnedForOffline) {
    // Copies the item into a temporary and hands it to the overload below, so both forms share one
    // body.
    return copy(MeetingNoteItem(item), workspaceID, summary, isPinnedForOffline);
}

MeetingNoteItem copy(MeetingNoteItem&& item, const QString& workspaceID,
                     const std::optional<APINoteSummary>& summary, bool isPinnedForOffline) {
    MeetingNoteItem result = std::move(item);
    result.workspaceID = workspaceID;
    result.isPinnedForOffline = isPinnedForOffline;
    if (summary) {
        result.title = summary->title;
        result.rawTitle = summary->title;
        result.displayDate = summary->startedAt;
        result.parsedDate = summary->startedAt;
        result.modifiedDate = summary->updatedAt;
        result.duration = summary->durationSeconds;
        // The two optional fields overwrite the row only when the service sent them. A row known
        // to have a summary or a group keeps it when the list data is silent; assigning without
        // the checks would erase it.
        if (summary->hasSummary) {
            result.hasSummary = *summary->hasSummary;
        }
        if (summary->groupID) {
            result.groupID = summary->groupID;
        }
    }
    return result;
}

// The turns are chosen first because the transcript text, the row's flags and the markdown all
// depend on them. The row must then be complete before the markdown is built, which takes the
// title from it.
MeetingNoteDetail workspaceDetail(const APINote& note, const MeetingNoteItem& item,
                                  const std::optional<MeetingNoteDetail>& localDetail,
                                  const std::optional<QUrl>& playbackURL, const UserDefaults& defaults) {
    const QList<SpeakerTurn> turns = chosenTurns(note, localDetail);
    const QString transcript = transcriptText(turns, localDetail, defaults);
    const std::optional<QString> summary =
        note.summary ? std::optional<QString>(note.summary->markdown) : std::nullopt;
    // The local copy's provenance wins over the row's, which may be the synthetic one made for a
    // list row. The same value goes into both the row and the detail.
    const std::optional<TranscriptRevisionMetadata> provenance =
        localDetail && localDetail->transcriptMetadata ? localDetail->transcriptMetadata
                                                       : item.transcriptMetadata;

    MeetingNoteItem row = item;
    row.workspaceID = note.id;
    row.title = note.title;
    row.rawTitle = note.title;
    row.displayDate = note.startedAt;
    row.parsedDate = note.startedAt;
    row.modifiedDate = note.updatedAt;
    row.duration = note.durationSeconds;
    // Judged from the text itself: a summary of nothing but white space counts as none for the
    // row, though detail.summary still holds it as sent.
    row.hasSummary = summary && !isBlank(*summary);
    row.hasSpeakerTurns = !turns.isEmpty();
    // One turn with a start or an end time is enough.
    row.hasTimestamps = std::any_of(turns.begin(), turns.end(), [](const SpeakerTurn& turn) {
        return turn.startTime.has_value() || turn.endTime.has_value();
    });
    row.transcriptMetadata = provenance;
    // The pin flag of `item` is not carried over. A caller that needs it on this row has to set it
    // afterwards.
    row.isPinnedForOffline = false;
    row.groupID = note.groupID ? note.groupID : item.groupID;

    MeetingNoteDetail detail;
    detail.item = row;
    detail.rawMarkdown = workspaceMarkdown(row, summary, transcript);
    detail.summary = summary;
    detail.transcript = transcript;
    // Audio known to the local copy is preferred; the playback URL is used when there is none, and
    // both may be absent.
    detail.sourceAudioURL =
        localDetail && localDetail->sourceAudioURL ? localDetail->sourceAudioURL : playbackURL;
    detail.speakerTurns = turns;
    detail.promptRuns = chosenRuns(note, localDetail, defaults);
    detail.chat = mappedChat(note, turns);
    detail.errorNote = localDetail ? localDetail->errorNote : std::nullopt;
    detail.transcriptMetadata = provenance;
    detail.hasRemoteAudio = note.audioURL.has_value();
    detail.summaryStatus = note.summaryStatus.value_or(APISummaryStatus::unknown);
    // The same test as in chosenTurns, so true means the turns came from the service, even if
    // there are none.
    detail.hasFinalTranscript = note.transcript && note.transcript->status == APITranscript::Status::final;
    return detail;
}

QString workspaceMarkdown(const MeetingNoteItem& item, const std::optional<QString>& summary,
                          const QString& transcript) {
    // Written into one buffer: the transcript of a long meeting is megabytes, copied once.
    const QStringView summaryText = summary ? trimmedView(*summary) : QStringView();
    const QStringView transcriptText = trimmedView(transcript);
    const QLatin1String titleHeading("# ");
    const QLatin1String summaryHeading("\n\n## Summary\n\n");
    const QLatin1String transcriptHeading("\n\n## Transcript\n\n");
    QString markdown;
    // An upper bound: both headings are counted even if their section is left out, and the last 1
    // is the closing line feed.
    markdown.reserve(titleHeading.size() + item.title.size() + summaryHeading.size() + summaryText.size() +
                     transcriptHeading.size() + transcriptText.size() + 1);
    markdown += titleHeading;
    markdown += item.title;
    // Each heading brings its own blank lines, so skipping a section leaves no gap. With the title
    // "Standup", a blank summary and a transcript, the transcript heading follows the title after
    // one blank line.
    if (!summaryText.isEmpty()) {
        markdown += summaryHeading;
        markdown += summaryText;
    }
    if (!transcriptText.isEmpty()) {
        markdown += transcriptHeading;
        markdown += transcriptText;
    }
    markdown += QLatin1Char('\n');
    return markdown;
}

// Works on a copy and leaves `detail` as it was; its rawMarkdown is not rebuilt, as runs are not
// part of it.
MeetingNoteDetail appending(const MeetingNoteDetail& detail, const ReusablePromptRun& run) {
    MeetingNoteDetail result = detail;
    QList<ReusablePromptRun> runs = detail.promptRuns;
    runs.append(run);
    result.promptRuns = MeetingNoteListOrder::sortedRuns(runs);
    // A note without a chat list doesn't gain one here; the question is then kept as a run alone.
    if (run.kind == NuvraRunKind::Question && result.chat) {
        const QString uuid = text::uuidText(run.id);
        // Both turns share the run's UUID and creation time, so the prefix tells their ids apart
        // and the order of appending puts the question before its answer.
        result.chat->append(APINoteChatTurn{QStringLiteral("local-user-") + uuid, APINoteChatTurn::Role::user,
                                            run.prompt, run.createdAt});
        result.chat->append(APINoteChatTurn{QStringLiteral("local-assistant-") + uuid,
                                            APINoteChatTurn::Role::assistant, run.result, run.createdAt});
    }
    return result;
}

} // namespace corvel::WorkspaceNoteMapping
