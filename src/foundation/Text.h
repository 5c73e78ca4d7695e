#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <variant>

namespace corvel::text {

// The text with white space and line breaks removed from both ends; nothing when nothing remains.
std::optional<QString> trimmedNonEmpty(QStringView text);
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text);
// Whether trimmedNonEmpty would give nothing, looked at in place: no copy of a long text is made.
bool isBlank(QStringView text);
bool isBlank(const std::optional<QString>& text);

// Strict ISO-8601 timestamps as the service writes them: "2024-05-01T10:20:30Z", optionally with a
// fractional part (".5", ".123456") and a "Z" or "+HH:MM" offset. Anything else (dates alone, missing
// seconds, lower-case separators, out-of-range fields) is refused rather than guessed at.
enum class FractionalSeconds { Forbidden, Required, Optional };
std::optional<QDateTime> parseISO8601(QStringView text,
                                      FractionalSeconds fractional = FractionalSeconds::Optional);
// UTC, whole seconds: "2024-05-01T10:20:30Z"; with milliseconds: "2024-05-01T10:20:30.123Z".
QString formatISO8601(const QDateTime& time, bool withMilliseconds = false);

// UUIDs in their 36-character text form, without braces.
enum class LetterCase { Upper, Lower };
QString uuidText(const QUuid& uuid, LetterCase letterCase = LetterCase::Upper);
QString newUUIDText(LetterCase letterCase = LetterCase::Upper);
// Accepts exactly 36 characters, hex digits of either case with hyphens at 8-4-4-4-12.
std::optional<QUuid> parseUUID(QStringView text);

// Numbers for log lines and wire text, independent of the user's locale: shortest round-trip form, or
// fixed with the given decimals.
QString cNumber(double value);
QString cNumber(double value, int decimals);

// Fills printf-style placeholders of a (translated) format text without ever handing it to the C
// formatter: "%@" and "%s" take text, "%d", "%i", "%u" with "l"/"ll" take integers, "%f" and "%.Nf"
// take numbers, "%N$@"-style positions reorder, "%%" is a percent sign. Unknown or surplus
// placeholders are left as written; any argument renders in any placeholder.
using FormatArg = std::variant<QString, qint64, double>;
QString fillPlaceholders(QStringView format, const QList<FormatArg>& args);

} // namespace corvel::text
