/*
 * Reads the Markdown text of a note line by line and turns it into titles, facts, section bodies,
 * assistant runs and speaker turns. Callers split the text into lines, cut those into sections,
 * and hand single section bodies to the run, turn and summary parsers. Each walk that looks for
 * section or run headings carries its own fence state, so a heading quoted inside a fenced block
 * stays body text. Input that does not fit is dropped or gives an empty optional, and the title
 * and preview helpers then choose display text from what was read.
 */
#include "notes/MeetingNoteMarkdown.h"

#include "assistant/MarkdownLines.h"
#include "assistant/SummaryMarkdownFormatter.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "transcription/GraphemeText.h"

#include <QLocale>
#include <QTimeZone>

namespace corvel {

namespace {

// Backtick fences: a trimmed line starting with three or more backticks opens one; only a trimmed
// line equal to that same run closes it. Nothing inside is interpreted.
class FenceTracker {
public:
    // The stored backtick run is the whole state: an empty one means the walk is outside a fence.
    bool isOpen() const { return !delimiter_.isEmpty(); }

    // Feeds one line; returns whether it belonged to a fence (its opening and closing lines included).
    bool feed(const QString& line) {
        const QString trimmed = line.trimmed();
        if (isOpen()) {
            // The whole trimmed line must equal the opening run. After a three-backtick opening, a
            // line of four backticks or one with a language name stays content.
            if (trimmed == delimiter_)
                delimiter_.clear();
            return true;
        }
        delimiter_ = openingDelimiter(trimmed);
        return isOpen();
    }

    // Gives the backtick run without the language name after it. Fewer than three backticks give
    // an empty string, which feed() and fencedBlock() take as no fence.
    static QString openingDelimiter(const QString& trimmed) {
        qsizetype run = 0;
        while (run < trimmed.size() && trimmed[run] == QLatin1Char('`'))
            ++run;
        return run >= 3 ? trimmed.left(run) : QString();
    }

private:
    QString delimiter_;
};

// The supported section a line opens, or nothing.
std::optional<QString> sectionHeadingName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1String("## ")))
        return std::nullopt;
    const QString name = trimmed.mid(3).trimmed().toLower();
    // A "## " heading outside the supported list is not a section start, so it stays in the body
    // of the section around it. "### " headings already fail the prefix test above.
    if (!MeetingNoteMarkdown::supportedSectionNames().contains(name))
        return std::nullopt;
    return name;
}

bool isBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

// Splits at the first colon, so a value such as "10:30" keeps its own colon.
QString afterFirstColon(const QString& line) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
}

// The first matching line wins. Matching ignores case, but the value is cut from the untouched
// line and keeps its case.
std::optional<QString> metadataValue(const QString& name, const QStringList& lines) {
    const QString prefix = QStringLiteral("- ") + name.toLower() + QLatin1Char(':');
    for (const QString& line : lines) {
        if (line.trimmed().toLower().startsWith(prefix))
            return afterFirstColon(line);
    }
    return std::nullopt;
}

// Optional sign and digits only.
bool isDecimalInteger(QStringView text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // Refuses an empty text and a lone sign, since no digit is left to read.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

std::optional<qint64> signedInteger(const QString& text) {
    if (!isDecimalInteger(text))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits alone do not ensure a fit: a number beyond 64 bits leaves ok false and reads as
    // absent.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A minus sign is refused outright, so even "-0" gives nothing. A leading plus is cut off before
// the conversion.
std::optional<quint64> unsignedInteger(const QString& text) {
    if (!isDecimalInteger(text) || text.startsWith(QLatin1Char('-')))
        return std::nullopt;
    bool ok = false;
    const quint64 value = (text.startsWith(QLatin1Char('+')) ? text.mid(1) : text).toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// Expects the marker line, optional blank lines, then a fence with exactly the given language, up
// to its matching close. Any departure gives nothing, while a closed but empty block gives an
// empty string. Callers rely on that difference.
std::optional<QString> fencedBlock(const QString& marker, const QString& language, const QStringList& lines,
                                   bool mustEndSection) {
    qsizetype i = 0;
    while (i < lines.size() && lines[i].trimmed() != marker)
        ++i;
    if (i == lines.size())
        return std::nullopt;
    ++i;
    while (i < lines.size() && isBlank(lines[i]))
        ++i;
    if (i == lines.size())
        return std::nullopt;
    const QString opening = lines[i].trimmed();
    const QString delimiter = FenceTracker::openingDelimiter(opening);
    // The language must follow the backticks directly and end the line, so a space between them or
    // a different language is refused.
    if (delimiter.isEmpty() || opening != delimiter + language)
        return std::nullopt;
    const qsizetype open = i;
    qsizetype close = open + 1;
    while (close < lines.size() && lines[close].trimmed() != delimiter)
        ++close;
    if (close == lines.size())
        return std::nullopt;
    // Text after the closing line suggests that the fence closed early, for instance at a bare
    // fence line inside the content. Refusing the block here lets resultBlock() keep the whole
    // text instead of a cut-off part.
    if (mustEndSection) {
        for (qsizetype after = close + 1; after < lines.size(); ++after) {
            if (!isBlank(lines[after]))
                return std::nullopt;
        }
    }
    return lines.mid(open + 1, close - open - 1).join(QLatin1Char('\n')).trimmed();
}

// Tries the strict fenced form first, then takes everything after the first "**Result**" line as
// it stands, fence lines included. An empty return makes parsePromptRun() drop the run.
QString resultBlock(const QStringList& lines) {
    if (std::optional<QString> block =
            fencedBlock(QStringLiteral("**Result**"), QStringLiteral("markdown"), lines, true))
        return *block;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == QLatin1String("**Result**"))
            return lines.mid(i + 1).join(QLatin1Char('\n')).trimmed();
    }
    return {};
}

// Stands in for a creation date that is absent or unreadable, and sorts before any realistic one.
QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// Computes value * factor + add and returns false when either step overflows. The content of out
// may be used only after a true return.
bool checkedMultiplyAdd(qint64 value, qint64 factor, qint64 add, qint64& out) {
    qint64 product = 0;
    return !__builtin_mul_overflow(value, factor, &product) && !__builtin_add_overflow(product, add, &out);
}

} // namespace

// Names are lower case because sectionHeadingName() lowers a heading before looking it up here. An
// entry with a capital letter could not match.
const QStringList& MeetingNoteMarkdown::supportedSectionNames() {
    static const QStringList names{QStringLiteral("summary"),
                                   QStringLiteral("speaker identification"),
                                   QStringLiteral("ask corvel results"),
                                   QStringLiteral("nuvra results"),
                                   QStringLiteral("ai prompt runs"),
                                   QStringLiteral("transcript")};
    return names;
}

QString MeetingNoteMarkdown::parsedTitle(QStringView text, const QString& fallbackTitle) {
    // Walks line starts without splitting the whole text: the title is near the top.
    qsizetype start = 0;
    // The bound includes text.size() so that an empty last line gets its turn. When a line ends at
    // the end of the text, start becomes size + 1 and the loop stops.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !markdown::isNewline(text[end]))
            ++end;
        const QStringView line = text.mid(start, end - start);
        // The line is tested untrimmed, so an indented "# " line is passed over, as is "## ".
        if (line.startsWith(QLatin1String("# "))) {
            const QString title = line.mid(2).trimmed().toString();
            return title.isEmpty() ? fallbackTitle : title;
        }
        start = end + 1;
    }
    return fallbackTitle;
}

// Lines before the first supported heading have no current section and are dropped. They still go
// through the fence tracker, because a fence opened up there can hide a heading.
QHash<QString, QString> MeetingNoteMarkdown::parseSections(const QStringList& lines) const {
    QHash<QString, QStringList> collected;
    std::optional<QString> current;
    FenceTracker fence;
    for (const QString& line : lines) {
        if (!fence.isOpen()) {
            if (const std::optional<QString> name = sectionHeadingName(line)) {
                current = *name;
                // Starting from an empty list is what makes a repeated section replace the earlier
                // one instead of adding to it.
                collected[*name] = QStringList();
                continue;
            }
        }
        fence.feed(line);
        if (current)
            collected[*current].append(line);
    }
    QHash<QString, QString> sections;
    for (auto it = collected.cbegin(); it != collected.cend(); ++it)
        sections.insert(it.key(), it.value().join(QLatin1Char('\n')).trimmed());
    return sections;
}

QHash<QString, QString> MeetingNoteMarkdown::parseMetadata(const QStringList& lines) const {
    QHash<QString, QString> facts;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // Any "## " line ends the facts, supported name or not, so list items in later sections
        // cannot be taken for facts.
        if (trimmed.startsWith(QLatin1String("## ")))
            break;
        if (!trimmed.startsWith(QLatin1String("- ")))
            continue;
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        // The line starts with "- ", so the colon is at index 2 or later and the length cannot be
        // negative. "- Duration: 12.5 seconds" gives the key "duration" and the value "12.5
        // seconds".
        const QString key = trimmed.mid(2, colon - 2).trimmed().toLower();
        const QString value = trimmed.mid(colon + 1).trimmed();
        // An empty value is skipped and so does not wipe an earlier one. A repeated key with a
        // value replaces it.
        if (!key.isEmpty() && !value.isEmpty())
            facts.insert(key, value);
    }
    return facts;
}

std::optional<QDateTime> MeetingNoteMarkdown::parseDateValue(const QString& value) const {
    return text::parseISO8601(value.trimmed(), text::FractionalSeconds::Forbidden);
}

// Presence decides, not content: a section with an empty body is still returned and stops the
// search.
std::optional<QString> MeetingNoteMarkdown::promptRunsSection(const QHash<QString, QString>& sections) const {
    for (const char* name : {"ask corvel results", "nuvra results", "ai prompt runs"}) {
        const QString key = QString::fromLatin1(name);
        if (sections.contains(key))
            return sections.value(key);
    }
    return std::nullopt;
}

// A "### " line starts a run only when the next non-blank line is a created or kind fact. This
// keeps ordinary "### " headings inside a result from splitting it into two runs.
bool MeetingNoteMarkdown::isPromptRunHeading(qsizetype index, const QStringList& lines) {
    if (!lines[index].trimmed().startsWith(QLatin1String("### ")))
        return false;
    for (qsizetype next = index + 1; next < lines.size(); ++next) {
        if (isBlank(lines[next]))
            continue;
        const QString lowered = lines[next].trimmed().toLower();
        return lowered.startsWith(QLatin1String("- created:")) ||
               lowered.startsWith(QLatin1String("- kind:"));
    }
    return false;
}

QList<ReusablePromptRun> MeetingNoteMarkdown::parsePromptRuns(const std::optional<QString>& body) const {
    if (!body || body->trimmed().isEmpty())
        return {};
    const QStringList lines = markdown::splitLines(*body);
    QList<ReusablePromptRun> runs;
    QStringList current;
    // Closes the block gathered so far. Text ahead of the first run heading goes through here too,
    // and is discarded when it has no title or result.
    const auto flush = [&] {
        if (std::optional<ReusablePromptRun> run = parsePromptRun(current))
            runs.append(*run);
        current.clear();
    };
    FenceTracker fence;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The heading closes the previous block before it is appended below, so it becomes the
        // first line of its own block.
        if (!fence.isOpen() && isPromptRunHeading(i, lines))
            flush();
        else
            fence.feed(lines[i]);
        current.append(lines[i]);
    }
    // No heading follows the last run, so without this call it would be lost.
    flush();
    return runs;
}

// A title and a non-blank result are required. Other details may be missing and then keep a
// default or stay empty.
std::optional<ReusablePromptRun> MeetingNoteMarkdown::parsePromptRun(const QStringList& lines) const {
    std::optional<QString> title;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("### "))) {
            title = trimmed.mid(4).trimmed();
            break;
        }
    }
    if (!title || title->isEmpty())
        return std::nullopt;
    const QString result = resultBlock(lines);
    if (result.trimmed().isEmpty())
        return std::nullopt;

    ReusablePromptRun run;
    // No id is read from the text, so each parse gives the run a new one. Ids cannot be used to
    // match runs between two parses.
    run.id = QUuid::createUuid();
    run.promptTitle = *title;
    run.createdAt = distantPast();
    for (const QString& line : lines) {
        // The first created line settles the date: if its value cannot be read, later ones are not
        // tried.
        if (line.trimmed().toLower().startsWith(QLatin1String("- created:"))) {
            run.createdAt = parseDateValue(afterFirstColon(line)).value_or(distantPast());
            break;
        }
    }
    if (const std::optional<QString> version = metadataValue(QStringLiteral("context version"), lines))
        run.contextVersion = signedInteger(*version);
    if (const std::optional<QString> sequence = metadataValue(QStringLiteral("submission sequence"), lines))
        run.submissionSequence = unsignedInteger(*sequence);
    if (const std::optional<QString> updated = metadataValue(QStringLiteral("context updated"), lines))
        run.contextUpdatedAt = parseDateValue(*updated);
    // The value is compared exactly, with its case. A missing or different kind gives
    // ReusablePrompt.
    run.kind = metadataValue(QStringLiteral("kind"), lines) == QStringLiteral("question")
                   ? NuvraRunKind::Question
                   : NuvraRunKind::ReusablePrompt;
    // Other parts of the run may follow the prompt, so its block need not end the section. A
    // prompt that cannot be read becomes empty and the run is kept.
    run.prompt =
        fencedBlock(QStringLiteral("**Prompt**"), QStringLiteral("text"), lines, false).value_or(QString());
    run.result = result;
    return run;
}

// Takes two or three numbers. "1:02:05" gives 1 * 60 + 2 = 62 minutes, then 62 * 60 + 5 = 3725
// seconds. Parts have no upper limit, so "90:00" gives 5400. Any other count of numbers, or an
// overflow, gives nothing.
std::optional<double> MeetingNoteMarkdown::parseClockValue(const QString& text) {
    QList<qint64> numbers;
    for (const QString& piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = signedInteger(piece))
            numbers.append(*number);
    }
    qint64 total = 0;
    if (numbers.size() == 2) {
        if (!checkedMultiplyAdd(numbers[0], 60, numbers[1], total))
            return std::nullopt;
    } else if (numbers.size() == 3) {
        qint64 minutes = 0;
        if (!checkedMultiplyAdd(numbers[0], 60, numbers[1], minutes) ||
            !checkedMultiplyAdd(minutes, 60, numbers[2], total))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return static_cast<double>(total);
}

// Reads lines such as "- [00:05 - 00:09] Speaker 1: Hello", here with start 5 and end 9. Behind
// the dash this is the shape that MeetingNoteDetail::copyableTranscript() writes.
std::optional<SpeakerTurn> MeetingNoteMarkdown::parseSpeakerTurnLine(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1String("- ")))
        return std::nullopt;
    QString rest = trimmed.mid(2).trimmed();
    SpeakerTurn turn;
    const qsizetype closing = rest.indexOf(QLatin1Char(']'));
    // The timing must be cut off before the search for the speaker's colon, because clock values
    // contain colons themselves.
    if (rest.startsWith(QLatin1Char('[')) && closing > 0) {
        const QString timing = rest.mid(1, closing - 1).trimmed();
        rest = rest.mid(closing + 1).trimmed();
        const QStringList parts = timing.split(QStringLiteral(" - "));
        if (parts.size() == 2) {
            // A time that cannot be read leaves its field empty, and the turn is still kept.
            turn.startTime = parseClockValue(parts[0].trimmed());
            turn.endTime = parseClockValue(parts[1].trimmed());
        } else {
            turn.startTime = parseClockValue(parts[0].trimmed());
        }
    }
    // The first colon ends the speaker, so the spoken text may contain more of them.
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    turn.speaker = rest.left(colon).trimmed();
    turn.text = rest.mid(colon + 1).trimmed();
    if (turn.speaker.isEmpty() || turn.text.isEmpty())
        return std::nullopt;
    return turn;
}

QList<SpeakerTurn> MeetingNoteMarkdown::parseSpeakerTurns(const std::optional<QString>& body) const {
    QList<SpeakerTurn> turns;
    if (!body)
        return turns;
    for (const QString& line : markdown::splitLines(*body)) {
        // Lines that are not turns are skipped, and the rest keep their order.
        if (std::optional<SpeakerTurn> turn = parseSpeakerTurnLine(line))
            turns.append(*turn);
    }
    return turns;
}

std::optional<QString> MeetingNoteMarkdown::normalizedSummary(const std::optional<QString>& body) const {
    if (!body)
        return std::nullopt;
    const QString trimmed = body->trimmed();
    // The placeholder sentence counts as no summary, so it is not shown as if it were one.
    if (trimmed.isEmpty() || trimmed == QLatin1String("(Summary unavailable.)"))
        return std::nullopt;
    QString normalized = SummaryMarkdownFormatter::normalizeForEmbedding(trimmed).trimmed();
    if (normalized.isEmpty())
        return std::nullopt;
    return normalized;
}

// The range runs from the heading itself to the next supported heading, or to the end of the
// lines. With "## Summary" at 0 and "## Transcript" at 2, "summary" gives 0 and 2. The first
// section of that name is the one returned.
std::optional<MeetingNoteMarkdown::LineRange>
MeetingNoteMarkdown::sectionRange(const QString& lowerCaseName, const QStringList& lines) const {
    std::optional<qsizetype> start;
    FenceTracker fence;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!fence.isOpen()) {
            if (const std::optional<QString> name = sectionHeadingName(lines[i])) {
                // Tested before the name, so a second heading with the same name also ends the
                // range.
                if (start)
                    return LineRange{*start, i};
                if (*name == lowerCaseName)
                    start = i;
                continue;
            }
        }
        fence.feed(lines[i]);
    }
    if (start)
        return LineRange{*start, lines.size()};
    return std::nullopt;
}

// Places runs ahead of the transcript. Without a transcript heading the result is lines.size(),
// which is valid for inserting but not for reading a line.
qsizetype MeetingNoteMarkdown::preferredPromptRunsInsertionIndex(const QStringList& lines) const {
    FenceTracker fence;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!fence.isOpen() && sectionHeadingName(lines[i]) == QStringLiteral("transcript"))
            return i;
        fence.feed(lines[i]);
    }
    return lines.size();
}

// Turns down a title that is blank, repeats the fallback or begins with "transcript" in any letter
// case, as none of these says what the note is about.
bool MeetingNoteMarkdown::isMeaningfulTitle(const QString& title, const QString& fallbackTitle) const {
    const QString trimmed = title.trimmed();
    return !trimmed.isEmpty() && trimmed != fallbackTitle &&
           !trimmed.toLower().startsWith(QLatin1String("transcript"));
}

// Narrows the summary to one short phrase. "- Decisions: Ship on Friday. Then test." loses its
// bullet, is cut at the first full stop to "Decisions: Ship on Friday", and loses its label to
// become "Ship on Friday".
std::optional<QString> MeetingNoteMarkdown::makeSummaryTitle(const std::optional<QString>& summary) const {
    if (!summary)
        return std::nullopt;
    QString text = markdown::collapsedWhitespace(*summary);
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QLatin1String("- ")) || text.startsWith(QLatin1String("* ")))
        text = text.mid(2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (QStringView(u".!?;").contains(text[i])) {
            const QString sentence = text.left(i).trimmed();
            // With a mark at the very start nothing precedes it, so the text stays whole and the
            // search still ends.
            if (!sentence.isEmpty())
                text = sentence;
            break;
        }
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const qsizetype words = text.left(colon).split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        const QString after = text.mid(colon + 1).trimmed();
        // Up to three words before a colon count as a label. A longer lead-in is kept, as is a
        // label with nothing after it.
        if (words <= 3 && !after.isEmpty())
            text = after;
    }
    const QStringView edge(u"-:,. ");
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Both loops stop when the ends meet, so text made up of edge characters alone becomes empty
    // and gives no title.
    while (begin < end && edge.contains(text[begin]))
        ++begin;
    while (end > begin && edge.contains(text[end - 1]))
        --end;
    return nonEmptyClamped(text.mid(begin, end - begin), 60);
}

QString MeetingNoteMarkdown::fallbackMeetingTitle(const QDateTime& date) const {
    const QString format = LocalizationSupport::localizedString(
        QStringLiteral("meeting_notes_fallback_title"), AppLanguage::current(*defaults_));
    // The wording follows the app language, but the time follows the system locale and the local
    // time zone.
    const QString time = QLocale::system().toString(date.toLocalTime().time(), QLocale::ShortFormat);
    return text::fillPlaceholders(format, {time});
}

// Tries the summary, then the text of the first turn, then the transcript, and returns the first
// that is not blank.
std::optional<QString> MeetingNoteMarkdown::makePreview(const std::optional<QString>& summary,
                                                        const std::optional<QString>& transcript,
                                                        const QList<SpeakerTurn>& speakerTurns) const {
    QList<std::optional<QString>> candidates{summary};
    // The check is needed because first() must not be called on an empty list.
    if (!speakerTurns.isEmpty())
        candidates.append(speakerTurns.first().text);
    candidates.append(transcript);
    for (const std::optional<QString>& candidate : candidates) {
        if (!candidate)
            continue;
        if (std::optional<QString> preview = nonEmptyClamped(markdown::collapsedWhitespace(*candidate), 140))
            return preview;
    }
    return std::nullopt;
}

std::optional<QString> MeetingNoteMarkdown::nonEmptyClamped(const QString& text, qsizetype maxLength) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Measured with the grapheme helpers, not QString::size(), which counts UTF-16 units and would
    // make the limit depend on encoding.
    if (grapheme::length(trimmed) <= maxLength)
        return trimmed;
    // The cut can fall right after a space, hence the second trim.
    return grapheme::left(trimmed, maxLength).trimmed();
}

std::optional<double> MeetingNoteMarkdown::leadingNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    const auto isDigit = [&](qsizetype at) {
        return at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9');
    };
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while a lone
    // "." or sign does not.
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype exponent = i + 1;
        if (exponent < text.size() &&
            (text[exponent] == QLatin1Char('+') || text[exponent] == QLatin1Char('-')))
            ++exponent;
        // The exponent is taken only when a digit follows it: "2e3" gives 2000, while "3em" gives
        // 3.
        if (isDigit(exponent)) {
            while (isDigit(exponent))
                ++exponent;
            i = exponent;
        }
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    // A value too large for a double, such as 1e999, leaves ok false and gives nothing.
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace corvel
