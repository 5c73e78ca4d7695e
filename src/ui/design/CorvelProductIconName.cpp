/*
 * Keeps one table that ties each icon to its raw value and its fallback symbol. Lookups by icon
 * index the table directly, while the lookup by raw value and the list of names walk it in row
 * order.
 */
#include "ui/design/CorvelProductIconName.h"

#include <array>

namespace corvel {

namespace {

// The strings are literals, so the pointers stay valid for the whole run and rows need no cleanup.
struct IconEntry {
    CorvelProductIconName name;
    const char* raw;
    const char* fallback;
};

// Rows must stand in the order of the enum, because entry() uses the enum value as the index. A
// new icon needs its row at the same position and a larger count; with a row too few, the last one
// would hold null strings. Raw values are unique, but fallbacks are shared (trash serves two
// icons), so a fallback does not identify an icon.
constexpr std::array<IconEntry, 28> kIcons{{
    {CorvelProductIconName::act, "act", "checkmark.circle"},
    {CorvelProductIconName::calendar, "calendar", "calendar"},
    {CorvelProductIconName::chat, "chat", "bubble.left.and.text.bubble.right"},
    {CorvelProductIconName::clock, "clock", "clock"},
    {CorvelProductIconName::deleteIcon, "delete", "trash"},
    {CorvelProductIconName::detailsTab, "details-tab", "info.circle"},
    {CorvelProductIconName::document, "document", "doc.text"},
    {CorvelProductIconName::home, "home", "house"},
    {CorvelProductIconName::meetings, "meetings", "rectangle.stack"},
    {CorvelProductIconName::message, "message", "message"},
    {CorvelProductIconName::microphone, "microphone", "mic"},
    {CorvelProductIconName::more, "more", "ellipsis"},
    {CorvelProductIconName::pause, "pause", "pause.fill"},
    {CorvelProductIconName::people, "people", "person.2"},
    {CorvelProductIconName::play, "play", "play.fill"},
    {CorvelProductIconName::record, "record", "record.circle"},
    {CorvelProductIconName::search, "search", "magnifyingglass"},
    {CorvelProductIconName::share, "share", "square.and.arrow.up"},
    {CorvelProductIconName::speaker, "speaker", "speaker.wave.2"},
    {CorvelProductIconName::stop, "stop", "stop.fill"},
    {CorvelProductIconName::summarize, "summarize", "list.bullet.rectangle"},
    {CorvelProductIconName::summaryTab, "summary-tab", "list.bullet.rectangle"},
    {CorvelProductIconName::templates, "templates", "square.grid.2x2"},
    {CorvelProductIconName::transcribe, "transcribe", "text.alignleft"},
    {CorvelProductIconName::transcriptTab, "transcript-tab", "text.alignleft"},
    {CorvelProductIconName::trash, "trash", "trash"},
    {CorvelProductIconName::understand, "understand", "magnifyingglass"},
    {CorvelProductIconName::nuvra, "nuvra", "bubble.left.and.text.bubble.right"},
}};

const IconEntry& entry(CorvelProductIconName name) {
    // No bounds check: deleteIcon has the value 4 and reads the fifth row, giving "delete" and
    // "trash". A number cast to the enum from outside its values would read past the table.
    return kIcons[static_cast<std::size_t>(name)];
}

} // namespace

const QList<CorvelProductIconName>& allProductIconNames() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<CorvelProductIconName> names = [] {
        QList<CorvelProductIconName> result;
        for (const IconEntry& icon : kIcons) {
            result.append(icon.name);
        }
        return result;
    }();
    return names;
}

QString rawValue(CorvelProductIconName name) {
    return QString::fromLatin1(entry(name).raw);
}

std::optional<CorvelProductIconName> productIconNameFromRawValue(const QString& rawValue) {
    for (const IconEntry& icon : kIcons) {
        // An exact, case-sensitive match: "chat" is found, while "Chat" or an empty string gives
        // no value.
        if (rawValue == QLatin1String(icon.raw)) {
            return icon.name;
        }
    }
    return std::nullopt;
}

QString fallbackSymbolName(CorvelProductIconName name) {
    return QString::fromLatin1(entry(name).fallback);
}

} // namespace corvel
