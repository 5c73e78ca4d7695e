#pragma once

#include <QString>
#include <QStringView>

namespace corvel {

// The inline marks of summary text as HTML: code spans, strong, emphasis and links, each closed by
// the first later mark of its kind anywhere in the text, and everything else escaped. Evidence
// links ("corvel:") and links that could run code when pasted keep only their label. Pure; any
// thread; linear in the text.
namespace SummaryInlineHTML {

QString render(QStringView text);
// The same, appended to `out`.
void renderAppending(QStringView text, QString& out);

// "&", "<" and ">" as entities; quotation marks stay.
QString escaped(QStringView text);

// True for a destination a pasted anchor may keep: a relative one, or http, https or mailto, judged
// as a browser reads it (tabs and line breaks dropped, leading controls and spaces skipped).
bool isSafeDestination(QStringView destination);

} // namespace SummaryInlineHTML

} // namespace corvel
