/*
 * Answers which applications run and which are installed by reading the process folders and the
 * desktop entries. The folder set given at construction is the only state, so each question looks
 * at the disk anew. Folder order is priority throughout: the entry lookup and the icon lookup both
 * walk the data folders from first to last and stop at the first hit. An installed application's
 * entry text supplies the icon name, which is then resolved to a picture file.
 */
#include "platform/DesktopApplicationRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringView>

namespace corvel {

namespace {

const QString kDesktopEntryGroup = QStringLiteral("[Desktop Entry]");

// Where a theme icon's picture may lie below a data folder, best first.
const QStringList& iconSubfolders() {
    static const QStringList folders{
        QStringLiteral("icons/hicolor/scalable/apps"),
        QStringLiteral("icons/hicolor/512x512/apps"),
        QStringLiteral("icons/hicolor/256x256/apps"),
        QStringLiteral("icons/hicolor/128x128/apps"),
        QStringLiteral("icons/hicolor/96x96/apps"),
        QStringLiteral("icons/hicolor/64x64/apps"),
        QStringLiteral("icons/hicolor/48x48/apps"),
        QStringLiteral("icons/hicolor/32x32/apps"),
        QStringLiteral("pixmaps"),
    };
    return folders;
}

// Tried in this order within one subfolder, so a vector picture wins over a bitmap of the same
// name.
const QStringList& iconSuffixes() {
    static const QStringList suffixes{QStringLiteral(".svg"), QStringLiteral(".png"), QStringLiteral(".xpm")};
    return suffixes;
}

// Process folders are named by number, such as "1234"; other names there, such as "self", are
// passed over. The empty name needs its own check because the loop would accept it.
bool isProcessFolder(const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    for (const QChar character : name) {
        if (!character.isDigit()) {
            return false;
        }
    }
    return true;
}

// The escapes a desktop entry's string values may hold.
QString unescaped(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Steps past the escaped character, so it is not read again: two backslashes followed by
        // "s" give one backslash and "s", not a backslash and a space.
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        default:
            out += next;
            break;
        }
    }
    return out;
}

// Cleaning first makes "/usr/share/" and "/usr/share" count as one folder. A repeated folder keeps
// its earlier, higher place.
void appendOnce(QStringList& folders, const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    if (!clean.isEmpty() && !folders.contains(clean)) {
        folders << clean;
    }
}

} // namespace

// Builds the search order: the user's data folder, the system folders, then the flatpak exports.
// If XDG_DATA_DIRS already names an export folder, it keeps that earlier place.
DesktopApplicationRegistry::Folders DesktopApplicationRegistry::Folders::fromEnvironment() {
    Folders folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() || QDir::isRelativePath(home)) {
        home = QDir::homePath() + QStringLiteral("/.local/share");
    }
    appendOnce(folders.dataFolders, home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) {
        system = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& folder : system.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative entries are invalid and ignored.
        if (!QDir::isRelativePath(folder)) {
            appendOnce(folders.dataFolders, folder);
        }
    }
    appendOnce(folders.dataFolders, home + QStringLiteral("/flatpak/exports/share"));
    appendOnce(folders.dataFolders, QStringLiteral("/var/lib/flatpak/exports/share"));
    return folders;
}

DesktopApplicationRegistry::DesktopApplicationRegistry(Folders folders)
    : folders_(std::move(folders)) {}

// Linux adds " (deleted)" to the link target once a running program's file is gone, for example
// after an upgrade. "/opt/app/player (deleted)" still gives "player".
QString DesktopApplicationRegistry::executableName(const QString& linkTarget) {
    static const QString kDeleted = QStringLiteral(" (deleted)");
    QString name = QFileInfo(linkTarget).fileName();
    if (name.endsWith(kDeleted)) {
        name.chop(kDeleted.size());
    }
    return name;
}

// Returns the first match in the main group, or an empty text when the key is absent.
QString DesktopApplicationRegistry::desktopEntryValue(const QString& entryText, const QString& key) {
    bool inEntryGroup = false;
    for (QStringView line : QStringView(entryText).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches matching off, so the "Icon" of a "[Desktop Action
            // ...]" group is not taken for the application's own.
            inEntryGroup = line == kDesktopEntryGroup;
            continue;
        }
        if (!inEntryGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The whole key must match, so "Icon[de]=x" does not answer for "Icon". Trimming happens
        // before unescaping, which keeps spaces written as escapes.
        if (equals > 0 && line.left(equals).trimmed() == key) {
            return unescaped(line.mid(equals + 1).trimmed());
        }
    }
    return {};
}

// Gathers the running names once and then walks the identifiers, so the caller's order decides
// between several matches. The result is the identifier as the caller spelled it.
std::optional<QString> DesktopApplicationRegistry::runningExecutable(const QStringList& identifiers) const {
    if (identifiers.isEmpty()) {
        return std::nullopt;
    }
    QSet<QString> names;
    const QDir proc(folders_.procRoot);
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isProcessFolder(pid)) {
            continue;
        }
        const QString target = QFile::symLinkTarget(proc.filePath(pid + QStringLiteral("/exe")));
        // The target is empty when the link cannot be read, as for kernel threads or many
        // processes of other users; those are left out.
        if (!target.isEmpty()) {
            names.insert(executableName(target).toLower());
        }
    }
    for (const QString& identifier : identifiers) {
        if (names.contains(identifier.toLower())) {
            return identifier;
        }
    }
    return std::nullopt;
}

std::optional<InstalledApplication>
DesktopApplicationRegistry::installedApplication(const QStringList& identifiers) const {
    for (const QString& identifier : identifiers) {
        // A slash would turn the identifier into a path below or outside the applications folder.
        if (identifier.isEmpty() || identifier.contains(QLatin1Char('/'))) {
            continue;
        }
        for (const QString& folder : folders_.dataFolders) {
            const QString path =
                folder + QStringLiteral("/applications/") + identifier + QStringLiteral(".desktop");
            QFile file(path);
            // A folder without a readable entry passes the question on to the next one.
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QString text = QString::fromUtf8(file.readAll());
            // The first entry of a name decides, also when it removes the application.
            if (desktopEntryValue(text, QStringLiteral("Hidden")) == QLatin1String("true")) {
                // Leaves only the folder loop: later folders are not asked for this identifier,
                // but the next identifier still gets its turn.
                break;
            }
            InstalledApplication application;
            application.desktopFile = path;
            application.icon = desktopEntryValue(text, QStringLiteral("Icon"));
            application.iconFile = iconFile(application.icon);
            return application;
        }
    }
    return std::nullopt;
}

QString DesktopApplicationRegistry::iconFile(const QString& icon) const {
    if (icon.isEmpty()) {
        return {};
    }
    if (QDir::isAbsolutePath(icon)) {
        return QFileInfo::exists(icon) ? icon : QString();
    }
    if (icon.contains(QLatin1Char('/'))) {
        return {};
    }
    // The folder outranks size and format: a 32x32 picture in the first data folder is chosen
    // before a scalable one in the second.
    for (const QString& folder : folders_.dataFolders) {
        for (const QString& subfolder : iconSubfolders()) {
            for (const QString& suffix : iconSuffixes()) {
                const QString candidate =
                    folder + QLatin1Char('/') + subfolder + QLatin1Char('/') + icon + suffix;
                if (QFileInfo::exists(candidate)) {
                    return candidate;
                }
            }
        }
    }
    return {};
}

} // namespace corvel
