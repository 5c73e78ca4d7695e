#include "assistant/NuvraContextScope.h"

#include <array>
#include <utility>

namespace corvel {

namespace {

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

} // namespace corvel
