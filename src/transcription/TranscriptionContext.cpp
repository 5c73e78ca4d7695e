/*
 * Builds the hints given to the recogniser from a meeting's title and attendee names, then cuts
 * them to size for sending. The first step collects trimmed values and limits only the number of
 * names; length limits and the other count limits are applied when the wire form is made. Members
 * left with nothing usable are absent from the wire form and so from the JSON. The context itself
 * is not changed by this, so it can hold more than is sent.
 */
#include "transcription/TranscriptionContext.h"

#include "foundation/Text.h"
#include "transcription/GraphemeText.h"

#include <QJsonArray>

namespace corvel {

namespace {

constexpr qsizetype maxNames = 12;
constexpr qsizetype maxGeneral = 10;
constexpr qsizetype maxKeyLength = 64;
// The length limits are measured with the grapheme helpers, not in QString's UTF-16 units. The
// limits on names, general entries and terms count list entries.
constexpr qsizetype maxValueLength = 256;
constexpr qsizetype maxTextLength = 1000;
constexpr qsizetype maxTermLength = 64;
constexpr qsizetype maxTerms = 50;
// Used both to join the attendee names and to split them again when the list is too long, so the
// two must stay the same text.
const QString kListSeparator = QStringLiteral(", ");

} // namespace

std::optional<TranscriptionContext>
TranscriptionContext::fromPlannedTitle(const std::optional<QString>& plannedTitle,
                                       const QStringList& attendeeNames) {
    QStringList names;
    for (const QString& name : attendeeNames) {
        // Counts the names kept, not those looked at, so blank names do not use up the limit.
        if (names.size() == maxNames)
            break;
        if (auto trimmed = text::trimmedNonEmpty(QStringView(name)))
            names.append(*trimmed);
    }
    const std::optional<QString> title = text::trimmedNonEmpty(plannedTitle);
    if (!title && names.isEmpty())
        return std::nullopt;
    TranscriptionContext context;
    // Names and title each serve twice: the names as one joined entry and as separate terms, the
    // title as an entry and as the free text.
    if (!names.isEmpty())
        context.general.append({QStringLiteral("attendees"), names.join(kListSeparator)});
    if (title)
        context.general.append({QStringLiteral("meeting"), *title});
    context.text = title;
    context.terms = names;
    return context;
}

TranscriptionContext::Wire TranscriptionContext::wire() const {
    Wire wire;
    const QList<Pair> clamped = clampGeneral(general);
    if (!clamped.isEmpty()) {
        QList<Wire::Entry> entries;
        for (const auto& [key, value] : clamped)
            entries.append({key, value});
        wire.general = entries;
    }
    if (const auto trimmed = text::trimmedNonEmpty(text))
        wire.text = grapheme::left(*trimmed, maxTextLength);
    // An empty result leaves the member unset, so the JSON has no "terms" key instead of an empty
    // array.
    if (QStringList clampedTerms = clampTerms(terms); !clampedTerms.isEmpty())
        wire.terms = clampedTerms;
    return wire;
}

QJsonObject TranscriptionContext::Wire::toJson() const {
    QJsonObject object;
    if (general) {
        QJsonArray entries;
        for (const Entry& entry : *general)
            entries.append(
                QJsonObject{{QStringLiteral("key"), entry.key}, {QStringLiteral("value"), entry.value}});
        object.insert(QStringLiteral("general"), entries);
    }
    if (text)
        object.insert(QStringLiteral("text"), *text);
    if (terms)
        object.insert(QStringLiteral("terms"), QJsonArray::fromStringList(*terms));
    return object;
}

QList<TranscriptionContext::Pair> TranscriptionContext::clampGeneral(const QList<Pair>& general) {
    QList<Pair> kept;
    for (const auto& [key, value] : general) {
        if (kept.size() == maxGeneral)
            break;
        const auto trimmedKey = text::trimmedNonEmpty(QStringView(key));
        const auto trimmedValue = text::trimmedNonEmpty(QStringView(value));
        // A pair needs both halves: a blank key or value drops the whole entry, which then does
        // not count towards the limit.
        if (!trimmedKey || !trimmedValue)
            continue;
        // Keys are cut at the limit, while values go through packed() so that a list ends on a
        // whole item where possible.
        kept.append({grapheme::left(*trimmedKey, maxKeyLength), packed(*trimmedValue, maxValueLength)});
    }
    return kept;
}

QStringList TranscriptionContext::clampTerms(const QStringList& terms) {
    QStringList kept;
    for (const QString& term : terms) {
        if (kept.size() == maxTerms)
            break;
        const auto trimmed = text::trimmedNonEmpty(QStringView(term));
        // An overlong term is dropped, not cut: 64 graphemes pass, 65 do not.
        if (!trimmed || grapheme::length(*trimmed) > maxTermLength)
            continue;
        kept.append(*trimmed);
    }
    return kept;
}

// Shortens a value to the limit, keeping whole list items from the front. With limit 10, "Ann,
// Bob, Cleo" measures 14: "Ann" brings the total to 3, ", Bob" to 8, and ", Cleo" would make 14,
// so "Ann, Bob" is returned.
QString TranscriptionContext::packed(const QString& value, qsizetype limit) {
    if (grapheme::length(value) <= limit)
        return value;
    const QStringList items = value.split(kListSeparator);
    if (items.size() < 2)
        return grapheme::left(value, limit);
    QStringList kept;
    qsizetype running = 0;
    for (const QString& item : items) {
        const qsizetype added = grapheme::length(item) + (kept.isEmpty() ? 0 : kListSeparator.size());
        // Stops at the first item that does not fit, even if a later one would, so the result is
        // an unbroken run from the start of the list.
        if (running + added > limit)
            break;
        running += added;
        kept.append(item);
    }
    // Nothing is kept when the first item alone exceeds the limit; the value is then cut like
    // plain text.
    return kept.isEmpty() ? grapheme::left(value, limit) : kept.join(kListSeparator);
}

} // namespace corvel
