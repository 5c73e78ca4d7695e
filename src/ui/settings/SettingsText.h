#pragma once

#include "foundation/Text.h"
#include "ui/design/CorvelTheme.h"

#include <QFont>
#include <QList>
#include <QString>

class QLabel;
class QWidget;

namespace corvel {

class UserDefaults;

// The texts and text styles the settings sections share: keys resolved in the app language of the
// moment, and the heading, row-title and caption labels (all plain text). Main thread.
class SettingsText {
public:
    SettingsText() = delete;

    static QString localized(const char* key, const UserDefaults& defaults);
    // The key's text with its placeholders filled; an argument is never read as a format.
    static QString formatted(const char* key, const UserDefaults& defaults,
                             const QList<text::FormatArg>& arguments);

    // Semibold 13: a section's heading.
    static QLabel* heading(QWidget* parent);
    // Regular (or the given weight) 13: a row's title.
    static QLabel* rowTitle(QWidget* parent, QFont::Weight weight = QFont::Normal);
    // Regular 11, wrapping, in `role` (muted unless told).
    static QLabel* caption(QWidget* parent, CorvelTheme::Role role = CorvelTheme::Role::textMuted,
                           QFont::Weight weight = QFont::Normal);
};

} // namespace corvel
