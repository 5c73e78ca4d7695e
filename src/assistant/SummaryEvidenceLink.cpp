#include "assistant/SummaryEvidenceLink.h"

#include "assistant/InlineMarkdown.h"
#include "assistant/MarkdownLines.h"
#include "transcription/SpeakerTurnIndex.h"
#include "transcription/SpeakerTurnLookup.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>

namespace corvel::SummaryEvidenceLink {

namespace {

constexpr auto kPatternOptions = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kCaseInsensitive =
    QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

const QRegularExpression& markdownLinkExpression() {
    static const QRegularExpression expression(QStringLiteral("\\[([^\\]\\n]+)\\]\\((corvel:[^)\\s]+)\\)"),
                                               kCaseInsensitive);
    return expression;
}

const QRegularExpression& rawTargetAtLineEndExpression() {
    static const QRegularExpression expression(
        QStringLiteral("\\s*\\[corvel-target\\s+t=([0-9]+(?:\\.[0-9]+)?)\\]\\s*$"), kCaseInsensitive);
    return expression;
}

const QRegularExpression& rawTargetExpression() {
    static const QRegularExpression expression(QStringLiteral("\\s*\\[corvel-target[^\\]\\r\\n]*\\]"),
                                               kCaseInsensitive);
    return expression;
}

// Checklist before bullet, so that a checkbox stays part of the prefix.
const std::array<QRegularExpression, 4>& selectableLinePrefixExpressions() {
    static const std::array<QRegularExpression, 4> expressions{
        QRegularExpression(QStringLiteral("^(\\s*[-*]\\s+\\[[ xX]\\]\\s+)(.+)$"), kPatternOptions),
        QRegularExpression(QStringLiteral("^(\\s*[-*]\\s+)(.+)$"), kPatternOptions),
        QRegularExpression(QStringLiteral("^(\\s*\\d+[.)]\\s+)(.+)$"), kPatternOptions),
        QRegularExpression(QStringLiteral("^(\\s*>\\s+)(.+)$"), kPatternOptions),
    };
    return expressions;
}

const QString& evidenceURLPrefix() {
    static const QString prefix = QStringLiteral("corvel://transcript?t=");
    return prefix;
}

// A whole text read as a decimal number in the C locale: nothing may precede or follow it (no
// white space either), and hexadecimal forms are not numbers here.
std::optional<double> strictDecimal(QStringView text) {
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && (*begin == '-' || *begin == '+')) {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [next, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || next != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<QUrl> formedURL(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

struct PrefixAndLabel {
    QString prefix;
    QString label;
};

// The list or quote prefix of the text before a marker, and the rest as the link's label. Headings
// and code fences are never labels.
PrefixAndLabel selectablePrefixAndLabel(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1String("```"))) {
        return {text, QString()};
    }
    for (const QRegularExpression& expression : selectableLinePrefixExpressions()) {
        const QRegularExpressionMatch match = expression.match(text);
        if (match.hasMatch()) {
            return {match.captured(1), match.captured(2).trimmed()};
        }
    }
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace()) {
        ++start;
    }
    return {text.left(start), text.mid(start).trimmed()};
}

bool isSafeLinkLabel(const QString& label) {
    return !label.isEmpty() && !label.contains(QLatin1Char('[')) && !label.contains(QLatin1Char(']')) &&
           !label.toLower().contains(QLatin1String("corvel://"));
}

// Whether "[corvel-target" occurs with its letters in any case. Only ASCII letters match them without
// regard to case, so this passes every line the marker pattern could match.
bool mayHoldMarker(QStringView text) {
    static constexpr char16_t tag[] = u"[corvel-target";
    constexpr qsizetype length = std::size(tag) - 1;
    for (qsizetype at = text.indexOf(QLatin1Char('[')); at >= 0 && at + length <= text.size();
         at = text.indexOf(QLatin1Char('['), at + 1)) {
        qsizetype k = 1;
        while (k < length) {
            const char16_t c = text[at + k].unicode();
            const char16_t want = tag[k];
            const bool letter = want >= u'a' && want <= u'z';
            if (!(c == want || (letter && c < 0x80 && char16_t(c | 0x20) == want))) {
                break;
            }
            ++k;
        }
        if (k == length) {
            return true;
        }
    }
    return false;
}

bool holdsMarker(QStringView text) {
    // Most lines hold no marker, and the pattern is the costly part.
    return mayHoldMarker(text) && rawTargetExpression().match(text).hasMatch();
}

QStringView withoutTrailingSpacesAndTabs(QStringView line) {
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == QLatin1Char(' ') || line[end - 1] == QLatin1Char('\t'))) {
        --end;
    }
    return line.first(end);
}

// The target time when it lies at most 1 s past a known positive duration and `hasTurn` finds a
// turn for it.
template <typename HasTurn>
std::optional<double> validatedTimeWith(const QUrl& url, std::optional<double> duration, HasTurn hasTurn) {
    const std::optional<double> time = targetTime(url);
    if (!time) {
        return std::nullopt;
    }
    if (duration && std::isfinite(*duration) && *duration > 0 && *time > *duration + 1.0) {
        return std::nullopt;
    }
    if (!hasTurn(*time)) {
        return std::nullopt;
    }
    return time;
}

// A text holds hundreds of links checked against thousands of turns: they are looked up in an
// index built once per text.
std::optional<double> indexedValidatedTime(const QUrl& url, const SpeakerTurnIndex& speakerTurns,
                                           std::optional<double> duration) {
    return validatedTimeWith(
        url, duration, [&](double time) { return speakerTurns.evidenceSpeakerTurnIndex(time).has_value(); });
}

QString repairedLine(const QString& line, const SpeakerTurnIndex& speakerTurns,
                     std::optional<double> duration) {
    if (!line.contains(QLatin1Char('['))) {
        return line;
    }
    qsizetype markers = 0;
    QRegularExpressionMatchIterator it = rawTargetExpression().globalMatch(line);
    while (it.hasNext() && markers < 2) {
        it.next();
        ++markers;
    }
    if (markers == 0) {
        return line;
    }
    if (markers > 1) {
        return removingRawEvidenceTargets(line);
    }
    const QRegularExpressionMatch match = rawTargetAtLineEndExpression().match(line);
    if (!match.hasMatch() || match.capturedStart(1) < 0) {
        return removingRawEvidenceTargets(line);
    }
    const std::optional<double> number = strictDecimal(match.capturedView(1));
    const std::optional<QString> seconds = number ? formattedSeconds(*number) : std::nullopt;
    if (!seconds) {
        return removingRawEvidenceTargets(line);
    }
    // Written from the seconds text itself: a URL type may re-encode what it is given.
    const QString destination = evidenceURLPrefix() + *seconds;
    const std::optional<QUrl> url = formedURL(destination);
    if (!url || !indexedValidatedTime(*url, speakerTurns, duration)) {
        return removingRawEvidenceTargets(line);
    }
    const PrefixAndLabel parts = selectablePrefixAndLabel(line.left(match.capturedStart(0)));
    if (!isSafeLinkLabel(parts.label)) {
        return removingRawEvidenceTargets(line);
    }
    return parts.prefix + QLatin1Char('[') + parts.label + QStringLiteral("](") + destination +
           QLatin1Char(')');
}

// Every "corvel:" link whose destination does not validate becomes its label; others stay as written.
QString reducingInvalidLinks(QString text, const SpeakerTurnIndex& speakerTurns,
                             std::optional<double> duration) {
    QList<std::pair<qsizetype, qsizetype>> invalid;
    QList<QString> labels;
    QRegularExpressionMatchIterator it = markdownLinkExpression().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const std::optional<QUrl> url = formedURL(match.captured(2));
        if (!url || !indexedValidatedTime(*url, speakerTurns, duration)) {
            invalid.append({match.capturedStart(0), match.capturedLength(0)});
            labels.append(match.captured(1));
        }
    }
    for (qsizetype i = invalid.size() - 1; i >= 0; --i) {
        text.replace(invalid[i].first, invalid[i].second, labels[i]);
    }
    return text;
}

// The text laid out, character for character, as loosely as the block reader can hand any part of
// it to the inline reader: line breaks and the marker of a quote line become spaces. The block reader
// only trims lines, drops the marker of a line that holds more than it, and joins lines with a space
// or a line break; blanks only widen where a link may run, so every link of a block's text starts at
// the same place here.
QString linkScanningView(QStringView text) {
    QString view = markdown::withValidUTF16(text);
    const qsizetype n = view.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        while (end < n && !markdown::isNewline(view[end])) {
            ++end;
        }
        qsizetype first = i;
        while (first < end && view[first].isSpace()) {
            ++first;
        }
        if (first < end && view[first] == QLatin1Char('>') &&
            !QStringView(view).sliced(first + 1, end - first - 1).trimmed().isEmpty()) {
            view[first] = QLatin1Char(' ');
        }
        if (end < n) {
            view[end] = QLatin1Char(' ');
        }
        i = end + 1;
    }
    return view;
}

bool isInternalLink(const QUrl& url) {
    return url.scheme().compare(QLatin1String("corvel"), Qt::CaseInsensitive) == 0;
}

// Escapes the "(" of every link tail and the "<" of every autolink that would lead into the app
// without naming a moment of this transcript, whatever form it is written in (angle brackets, a
// title, escaped brackets in its label, character references): the inline reader then reads them
// as text. Tails are found without regard to the brackets before them, so no label can hide one.
// Nothing when there was none.
std::optional<QString> escapingForgedLinksOnce(const QString& text, const SpeakerTurnIndex& speakerTurns,
                                               std::optional<double> duration) {
    const QString view = linkScanningView(text);
    const auto forged = [&](const std::optional<InlineMarkdownLinkSource>& source) {
        return source && isInternalLink(source->link) &&
               !indexedValidatedTime(source->link, speakerTurns, duration);
    };
    QString out;
    bool escaped = false;
    qsizetype copied = 0;
    qsizetype backslashes = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar c = view[i];
        // An autolink cannot start at an escaped "<"; a tail's "(" always follows "]".
        const bool escape =
            (c == QLatin1Char('(') && i > 0 && view[i - 1] == QLatin1Char(']') &&
             forged(InlineMarkdown::linkTailAt(view, i))) ||
            (c == QLatin1Char('<') && backslashes % 2 == 0 && forged(InlineMarkdown::autolinkAt(view, i)));
        backslashes = c == QLatin1Char('\\') ? backslashes + 1 : 0;
        if (escape) {
            out += QStringView(text).sliced(copied, i - copied);
            out += QLatin1Char('\\');
            copied = i;
            escaped = true;
        }
    }
    if (!escaped) {
        return std::nullopt;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

// An escaped "<" can let an angle-bracket destination run on past it ("(<corvel:a<corvel:b>)"), so
// escaping repeats until a pass finds nothing. Every pass takes at least one "(" or "<" out of reach
// for good, since nothing is ever written before a backslash.
QString escapingForgedLinks(QString text, const SpeakerTurnIndex& speakerTurns,
                            std::optional<double> duration) {
    while (std::optional<QString> escaped = escapingForgedLinksOnce(text, speakerTurns, duration)) {
        text = std::move(*escaped);
    }
    return text;
}

QString repairingRawEvidenceTargets(QStringView text, const SpeakerTurnIndex& speakerTurns,
                                    std::optional<double> duration) {
    QStringList lines = markdown::splitLines(text);
    for (QString& line : lines) {
        line = repairedLine(line, speakerTurns, duration);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

std::optional<double> evidenceTime(const SpeakerTurn& turn) {
    if (turn.startTime && std::isfinite(*turn.startTime) && *turn.startTime >= 0) {
        return *turn.startTime;
    }
    if (turn.endTime && std::isfinite(*turn.endTime) && *turn.endTime > 0) {
        return std::max(0.0, *turn.endTime - 0.001);
    }
    return std::nullopt;
}

std::optional<QString> formattedSeconds(double seconds) {
    // The largest value whose milliseconds could fit; rounding can still carry it to 2^63, which
    // does not fit, so the rounded count is checked too.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 9223372036854776.0) {
        return std::nullopt;
    }
    const double scaled = std::round(seconds * 1000.0); // halves away from zero
    if (scaled >= 9223372036854775807.0) {
        return std::nullopt;
    }
    const auto milliseconds = static_cast<qint64>(scaled);
    const qint64 whole = milliseconds / 1000;
    const qint64 fraction = milliseconds % 1000;
    if (fraction == 0) {
        return QString::number(whole);
    }
    QString digits = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
    }
    return QString::number(whole) + QLatin1Char('.') + digits;
}

std::optional<QString> timestampedTranscript(const QList<SpeakerTurn>& turns) {
    if (std::none_of(turns.begin(), turns.end(),
                     [](const SpeakerTurn& turn) { return evidenceTime(turn).has_value(); })) {
        return std::nullopt;
    }
    QStringList lines;
    for (const SpeakerTurn& turn : turns) {
        QString text = turn.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text = text.trimmed();
        if (text.isEmpty()) {
            continue;
        }
        const QString speaker = turn.speaker.trimmed();
        std::optional<QString> seconds;
        if (const std::optional<double> time = evidenceTime(turn)) {
            seconds = formattedSeconds(*time);
        }
        const QString marker = seconds ? QStringLiteral("[corvel-target t=") + *seconds + QStringLiteral("] ")
                                       : QStringLiteral("[corvel-target unavailable] ");
        lines.append(marker + speaker + QStringLiteral(": ") + text);
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<double> targetTime(const QUrl& url) {
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("corvel") ||
        url.host().toLower() != QLatin1String("transcript") || !url.hasQuery()) {
        return std::nullopt;
    }
    std::optional<QString> value;
    int named = 0;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QStringView item : QStringView(query).split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (name != QLatin1String("t")) {
            continue;
        }
        ++named;
        value = equals < 0 ? std::nullopt
                           : std::optional<QString>(QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    if (named != 1 || !value) {
        return std::nullopt;
    }
    const std::optional<double> time = strictDecimal(*value);
    if (!time || !std::isfinite(*time) || *time < 0) {
        return std::nullopt;
    }
    return time;
}

std::optional<double> validatedTime(const QUrl& url, const QList<SpeakerTurn>& speakerTurns,
                                    std::optional<double> duration) {
    // One link: a scan costs less than building an index.
    return validatedTimeWith(url, duration, [&](double time) {
        return SpeakerTurnLookup::evidenceSpeakerTurnIndex(speakerTurns, time).has_value();
    });
}

QString removingRawEvidenceTargets(QStringView line) {
    // One pass can join the pieces around a removed marker into a new one
    // ("[corvel-[corvel-target t=1]target]"), so removal repeats until none is left.
    QString result = line.toString();
    while (holdsMarker(result)) {
        result.remove(rawTargetExpression());
    }
    result.truncate(withoutTrailingSpacesAndTabs(result).size());
    return result;
}

QString removingRawTargetMarkers(QStringView text) {
    QString valid;
    if (markdown::holdsLoneSurrogate(text)) {
        valid = markdown::withValidUTF16(text);
        text = valid;
    }
    // Built in one piece: a line without a marker is only copied, less its trailing blanks.
    QString out;
    out.reserve(text.size());
    bool first = true;
    markdown::forEachLine(text, [&](QStringView line) {
        if (!first) {
            out += QLatin1Char('\n');
        }
        first = false;
        if (holdsMarker(line)) {
            out += removingRawEvidenceTargets(line);
        } else {
            out += withoutTrailingSpacesAndTabs(line);
        }
    });
    return out;
}

QString repairRawEvidenceTargets(QStringView text, const QList<SpeakerTurn>& speakerTurns,
                                 std::optional<double> duration) {
    return repairingRawEvidenceTargets(text, SpeakerTurnIndex(speakerTurns), duration);
}

QString sanitizeMarkdown(QStringView markdown, const QList<SpeakerTurn>& speakerTurns,
                         std::optional<double> duration) {
    const SpeakerTurnIndex turns(speakerTurns);
    QString text =
        reducingInvalidLinks(repairingRawEvidenceTargets(markdown, turns, duration), turns, duration);
    // A link reduced to its label can complete a marker ("[[corvel-](corvel://x)target]"), and a
    // removed marker can complete a link: both steps repeat until no marker is left.
    while (holdsMarker(text)) {
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            if (holdsMarker(line)) {
                line = removingRawEvidenceTargets(line);
            }
        }
        text = reducingInvalidLinks(lines.join(QLatin1Char('\n')), turns, duration);
    }
    return escapingForgedLinks(text, turns, duration);
}

std::optional<StandaloneSummaryEvidenceLink> standaloneLink(QStringView line) {
    const QString valid = markdown::withValidUTF16(line);
    const QStringView trimmed = QStringView(valid).trimmed();
    const QRegularExpressionMatch match = markdownLinkExpression().match(trimmed);
    if (!match.hasMatch() || match.capturedStart(0) != 0 || match.capturedEnd(0) != trimmed.size()) {
        return std::nullopt;
    }
    const std::optional<QUrl> url = formedURL(match.captured(2));
    if (!url || !targetTime(*url)) {
        return std::nullopt;
    }
    return StandaloneSummaryEvidenceLink{match.captured(1), *url};
}

} // namespace corvel::SummaryEvidenceLink
