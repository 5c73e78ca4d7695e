#pragma once

#include "platform/ApplicationRegistry.h"

#include <QString>
#include <QStringList>

namespace corvel {

// The application registry of a Linux desktop. Running processes are read from procfs: the target of
// "/proc/<pid>/exe", its file name compared with the identifiers (processes of other users whose
// link cannot be read are skipped). Installed applications are desktop entries "<id>.desktop" in the
// "applications" folder of each data folder, in the order of the XDG base directories, with the
// Flatpak export folders (the user's, then the system's) looked at too where the environment does
// not list them. An entry whose "Hidden" key is true counts as removed, and hides entries of the same
// name further down. The folders are fixed when it is made; any thread may ask it.
class DesktopApplicationRegistry final : public ApplicationRegistry {
public:
    struct Folders {
        QString procRoot = QStringLiteral("/proc");
        // Data folders in lookup order; each holds "applications", "icons" and "pixmaps".
        QStringList dataFolders;

        // XDG_DATA_HOME (else ~/.local/share), the folders of XDG_DATA_DIRS (else /usr/local/share and
        // /usr/share), then the Flatpak exports below XDG_DATA_HOME and in /var/lib/flatpak when not
        // already listed. Read when called.
        static Folders fromEnvironment();
    };

    explicit DesktopApplicationRegistry(Folders folders = Folders::fromEnvironment());

    std::optional<QString> runningExecutable(const QStringList& identifiers) const override;
    std::optional<InstalledApplication> installedApplication(const QStringList& identifiers) const override;
    // Looked for in each data folder's hicolor theme (scalable first, then the largest size) and its
    // "pixmaps" folder, as SVG, PNG or XPM.
    QString iconFile(const QString& icon) const override;

    const Folders& folders() const { return folders_; }

    // The file name of an executable link target, without the " (deleted)" the kernel appends once
    // the file was replaced (an application updated while it runs).
    static QString executableName(const QString& linkTarget);
    // The value of `key` in the "[Desktop Entry]" group of an entry's text; empty when absent.
    static QString desktopEntryValue(const QString& entryText, const QString& key);

private:
    Folders folders_;
};

} // namespace corvel
