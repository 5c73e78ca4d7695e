#include "assistant/SummaryMarkdownFormatter.h"

#include "assistant/MarkdownLines.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvel::SummaryMarkdownFormatter {

namespace {

const QRegularExpression& headingExpression() {
    static const QRegularExpression expression(QStringLiteral("^(#{1,6})\\s+(.+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// The matched heading split at its first plain space, empty pieces left out: the second piece is
// the heading's text. Other white space after the marks does not separate.
std::optional<QString> secondPiece(const QString& matched) {
    qsizetype start = 0;
    while (start < matched.size() && matched[start] == QLatin1Char(' '))
        ++start;
    const qsizetype space = matched.indexOf(QLatin1Char(' '), start);
    if (space < 0)
        return std::nullopt;
    qsizetype rest = space + 1;
    while (rest < matched.size() && matched[rest] == QLatin1Char(' '))
        ++rest;
    if (rest >= matched.size())
        return std::nullopt;
    return matched.mid(rest);
}

bool isBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

} // namespace

std::optional<QString> parseHeadingText(QStringView trimmedLine) {
    const QRegularExpressionMatch match = headingExpression().match(trimmedLine);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<QString> piece = secondPiece(match.captured(0));
    if (!piece)
        return std::nullopt;
    QString text = piece->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString normalizeForEmbedding(QStringView markdown) {
    static const QString summaryWord = markdown::folded(u"summary");
    QStringList output;
    for (const QString& line : markdown::splitLines(markdown)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            if (!output.isEmpty() && !isBlank(output.last()))
                output.append(QString());
            continue;
        }
        if (output.isEmpty()) {
            const QRegularExpressionMatch match = headingExpression().match(trimmed);
            if (match.hasMatch()) {
                const std::optional<QString> piece = secondPiece(match.captured(0));
                if (piece && markdown::folded(piece->trimmed()) == summaryWord)
                    continue;
            }
        }
        if (const std::optional<QString> heading = parseHeadingText(trimmed)) {
            if (!output.isEmpty() && !isBlank(output.last()))
                output.append(QString());
            output.append(QStringLiteral("### ") + *heading);
            continue;
        }
        output.append(line);
    }
    while (!output.isEmpty() && isBlank(output.first()))
        output.removeFirst();
    while (!output.isEmpty() && isBlank(output.last()))
        output.removeLast();
    return output.join(QLatin1Char('\n'));
}

} // namespace corvel::SummaryMarkdownFormatter
