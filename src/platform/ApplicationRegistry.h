#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// An application the desktop knows from its desktop entry.
struct InstalledApplication {
    // The entry file that was found.
    QString desktopFile;
    // The entry's "Icon" value as written: an icon name of the theme, or an absolute file path.
    QString icon;
    // A picture file for that icon found in the application folders' own icon folders (the hicolor
    // theme, pixmaps), or the path itself for an absolute "Icon"; empty when none was found.
    QString iconFile;

    friend bool operator==(const InstalledApplication&, const InstalledApplication&) = default;
};

// Which applications run and which the desktop has installed, asked by the identifiers under which an
// application appears (executable names, desktop entry ids). Synchronous: answers come from the file
// system and the process table. The questions change nothing, so any thread may ask them, also while
// another thread asks.
class ApplicationRegistry {
public:
    virtual ~ApplicationRegistry() = default;

    // The first of `identifiers` that is, compared without regard to case, the executable name of a
    // running process; none when no process matches.
    virtual std::optional<QString> runningExecutable(const QStringList& identifiers) const = 0;

    // The entry "<identifier>.desktop" of the first identifier that has one in the application
    // folders, the folders in lookup order; none when no entry exists or the first found is hidden.
    virtual std::optional<InstalledApplication>
    installedApplication(const QStringList& identifiers) const = 0;

    // A picture file for a theme icon name (or the path itself, when absolute and present) found in the
    // application folders' own icon folders; empty when none exists.
    virtual QString iconFile(const QString& icon) const = 0;
};

} // namespace corvel
