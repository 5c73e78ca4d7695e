/*
 * Converts a scope to and from its raw text and lists the cases, all from one table, and finds the
 * localised name through a key chosen per case.
 */
#include "assistant/NuvraContextScope.h"

#include "foundation/LocalizationSupport.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

// A new case needs a row here and a larger array size. The row order is also the order of the list
// of all scopes.
constexpr std::array<std::pair<NuvraContextScope, const char*>, 2> kRawValues{{
    {NuvraContextScope::CurrentTopic, "currentTopic"},
    {NuvraContextScope::WholeMeeting, "wholeMeeting"},
}};

} // namespace

QString rawValue(NuvraContextScope value) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<NuvraContextScope> nuvraContextScope(const QString& rawValue) {
    for (const auto& [candidate, raw] : kRawValues) {
        // The match is exact, so "CurrentTopic" with a capital C gives no value.
        if (rawValue == QLatin1String(raw))
            return candidate;
    }
    return std::nullopt;
}

QList<NuvraContextScope> allNuvraContextScopes() {
    QList<NuvraContextScope> values;
    for (const auto& entry : kRawValues)
        values.append(entry.first);
    return values;
}

QString displayName(NuvraContextScope value, const UserDefaults& defaults) {
    // Any value other than `CurrentTopic` takes the whole-meeting key, so a further case would
    // need its own branch.
    const QString key = value == NuvraContextScope::CurrentTopic
                            ? QStringLiteral("nuvra_skill_context_current_topic")
                            : QStringLiteral("nuvra_skill_context_whole_meeting");
    return LocalizationSupport::localizedString(key, defaults);
}

} // namespace corvel
