#pragma once

#include "notes/ReusablePromptRun.h"
#include "transcription/SpeakerTurn.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace corvel {

class UserDefaults;

// The tolerant reader of local note files: finds sections by their "## " headings in any order and
// letter case, treats fenced blocks as opaque, skips what it does not understand and never fails;
// what it cannot read is absent. Also the two line helpers the store needs to rewrite a note's
// assistant-run section. Pure apart from reading the app language for the fallback title; one value
// may serve parses on several threads.
class MeetingNoteMarkdown {
public:
    // `defaults` gives the app language of the fallback title; not owned, outlives this value.
    explicit MeetingNoteMarkdown(const UserDefaults& defaults)
        : defaults_(&defaults) {}

    // A half-open range of line indexes.
    using LineRange = std::pair<qsizetype, qsizetype>;

    static const QStringList& supportedSectionNames();

    // The rest of the first line beginning exactly with "# ", trimmed; the fallback when that is
    // blank or there is no such line.
    static QString parsedTitle(QStringView text, const QString& fallbackTitle);
    // Lower-case section name to its trimmed body; a repeated name keeps its last section.
    QHash<QString, QString> parseSections(const QStringList& lines) const;
    // The facts above the first "## " line: lower-cased key to trimmed value.
    QHash<QString, QString> parseMetadata(const QStringList& lines) const;
    // Strict ISO-8601 date-time without fractional seconds.
    std::optional<QDateTime> parseDateValue(const QString& value) const;
    // The body of "ask corvel results", else "nuvra results", else "ai prompt runs".
    std::optional<QString> promptRunsSection(const QHash<QString, QString>& sections) const;
    QList<ReusablePromptRun> parsePromptRuns(const std::optional<QString>& body) const;
    QList<SpeakerTurn> parseSpeakerTurns(const std::optional<QString>& body) const;
    std::optional<QString> normalizedSummary(const std::optional<QString>& body) const;
    std::optional<LineRange> sectionRange(const QString& lowerCaseName, const QStringList& lines) const;
    qsizetype preferredPromptRunsInsertionIndex(const QStringList& lines) const;

    bool isMeaningfulTitle(const QString& title, const QString& fallbackTitle) const;
    std::optional<QString> makeSummaryTitle(const std::optional<QString>& summary) const;
    // "meeting_notes_fallback_title" in the app language now, filled with the date's short time.
    QString fallbackMeetingTitle(const QDateTime& date) const;
    std::optional<QString> makePreview(const std::optional<QString>& summary,
                                       const std::optional<QString>& transcript,
                                       const QList<SpeakerTurn>& speakerTurns) const;

    static std::optional<SpeakerTurn> parseSpeakerTurnLine(const QString& line);
    static std::optional<double> parseClockValue(const QString& text);
    // The leading decimal number of a fact value ("12.5 seconds" gives 12.5).
    static std::optional<double> leadingNumber(QStringView text);
    // Trimmed, at most `maxLength` characters, trimmed again; nothing when empty.
    static std::optional<QString> nonEmptyClamped(const QString& text, qsizetype maxLength);

private:
    std::optional<ReusablePromptRun> parsePromptRun(const QStringList& lines) const;
    static bool isPromptRunHeading(qsizetype index, const QStringList& lines);

    const UserDefaults* defaults_;
};

} // namespace corvel
