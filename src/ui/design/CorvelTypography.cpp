/*
 * Locates the bundled font files, registers them with Qt's font database and builds fonts from
 * face names. The functions that take a weight choose a face name and hand it to face(), which
 * makes sure registration has run, looks the name up in kFaces and falls back to the system's
 * general font if the family is absent. The set of registered families is shared by the whole
 * process, filled inside call_once and only read afterwards, so a reader has to go through
 * ensureRegistered() first.
 */
#include "ui/design/CorvelTypography.h"

#include "foundation/AppResourceLocator.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QResource>
#include <QSet>

#include <mutex>

namespace corvel {

namespace {

// Ties a face name to the family and weight that select it in Qt, since a QFont is asked for by
// family and not by file name.
struct FaceEntry {
    const char* face;
    const char* family;
    QFont::Weight weight;
};

// The family has to match what the font file itself reports, because face() compares it with the
// names returned by applicationFontFamilies(). A face name without a row here gets the system font
// at normal weight, even if its file was registered.
constexpr FaceEntry kFaces[] = {
    {"Inter-Regular", "Inter", QFont::Normal},
    {"Inter-Medium", "Inter", QFont::Medium},
    {"Inter-SemiBold", "Inter", QFont::DemiBold},
    {"Baloo2-Medium", "Baloo 2", QFont::Medium},
    {"Baloo2-SemiBold", "Baloo 2", QFont::DemiBold},
    {"Baloo2-Bold", "Baloo 2", QFont::Bold},
    {"InterTabular-Regular", "Inter Tabular", QFont::Normal},
};

// The flag and the set belong together: a thread that has passed call_once sees the finished set,
// so reading it needs no lock.
struct Registration {
    std::once_flag once;
    QSet<QString> families; // written once, inside call_once; read after it
};

// Created on first use, with thread-safe initialisation, so it does not depend on the order in
// which other statics are set up.
Registration& registration() {
    static Registration instance;
    return instance;
}

// A font stored uncompressed in the program's resources is handed to the font database where it lies.
// Added by its path, the database would keep a copy of every file read into memory, and each face in
// use a second copy (some 6 MB of the process's own memory for the bundled fonts).
int addFont(const QString& file) {
    const QResource resource(file);
    // fromRawData() borrows the bytes, so they must stay in place while the font is registered. A
    // compressed resource cannot take this path, since data() would return its compressed bytes;
    // it is loaded by path instead.
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
        resource.data() != nullptr) {
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())));
    }
    return QFontDatabase::addApplicationFont(file);
}

// Rounds to whole pixels and keeps at least 1, as QFont does not accept a pixel size of 0 or less:
// 12.5 becomes 13 and 0.3 becomes 1.
void setPixelSize(QFont& font, qreal pixelSize) {
    font.setPixelSize(qMax(1, qRound(pixelSize)));
}

} // namespace

const QStringList& CorvelTypography::fileNames() {
    static const QStringList names{QStringLiteral("Inter-Regular"),  QStringLiteral("Inter-Medium"),
                                   QStringLiteral("Inter-SemiBold"), QStringLiteral("Inter-Italic"),
                                   QStringLiteral("Baloo2-Medium"),  QStringLiteral("Baloo2-SemiBold"),
                                   QStringLiteral("Baloo2-Bold"),    QStringLiteral("InterTabular-Regular")};
    return names;
}

QStringList CorvelTypography::fontFiles(const QList<ResourceBundle>& bundles) {
    QStringList files;
    for (const QString& name : fileNames()) {
        const QStringList candidates{QStringLiteral("Fonts/") + name + QStringLiteral(".ttf"),
                                     QStringLiteral("Fonts/") + name + QStringLiteral(".otf"),
                                     name + QStringLiteral(".ttf"), name + QStringLiteral(".otf")};
        // The inner break leaves only the candidate loop, so this flag is what ends the search
        // through the bundles. Bundle order therefore outranks file order: an .otf in the first
        // bundle wins over a .ttf in the second.
        bool found = false;
        for (const ResourceBundle& bundle : bundles) {
            for (const QString& relative : candidates) {
                const QString path = bundle.filePath(relative);
                if (QFileInfo(path).isFile()) {
                    files.append(path);
                    found = true;
                    break;
                }
            }
            if (found) {
                break;
            }
        }
    }
    return files;
}

void CorvelTypography::registerFonts(const QList<ResourceBundle>& bundles) {
    Registration& state = registration();
    std::call_once(state.once, [&state, &bundles] {
        for (const QString& file : fontFiles(bundles)) {
            // A file that cannot be read is simply not added; its faces fall back to the system family.
            const int id = addFont(file);
            if (id < 0) {
                continue;
            }
            // The faces of one family collapse into one entry, so a family counts as registered as
            // soon as one of its files was added.
            for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
                state.families.insert(family);
            }
        }
    });
}

void CorvelTypography::ensureRegistered() {
    registerFonts(AppResourceLocator::bundles());
}

bool CorvelTypography::hasRegisteredFamily(const QString& family) {
    // Without this, the answer would depend on whether some font had already been asked for.
    ensureRegistered();
    return registration().families.contains(family);
}

// A value between the named weights matches no case: 650 gives Regular here, while appKitText(650)
// gives SemiBold.
QString CorvelTypography::textFace(QFont::Weight weight) {
    switch (weight) {
    case QFont::DemiBold:
    case QFont::Bold:
    case QFont::ExtraBold:
    case QFont::Black:
        return QStringLiteral("Inter-SemiBold");
    case QFont::Medium:
        return QStringLiteral("Inter-Medium");
    default:
        return QStringLiteral("Inter-Regular");
    }
}

QString CorvelTypography::displayFace(QFont::Weight weight) {
    switch (weight) {
    case QFont::Bold:
    case QFont::ExtraBold:
    case QFont::Black:
        return QStringLiteral("Baloo2-Bold");
    case QFont::DemiBold:
        return QStringLiteral("Baloo2-SemiBold");
    default:
        return QStringLiteral("Baloo2-Medium");
    }
}

QFont CorvelTypography::text(qreal pixelSize, QFont::Weight weight) {
    return face(textFace(weight), pixelSize);
}

QFont CorvelTypography::display(qreal pixelSize, QFont::Weight weight) {
    return face(displayFace(weight), pixelSize);
}

QFont CorvelTypography::appKitText(qreal pixelSize, int weight) {
    QString name = QStringLiteral("Inter-Regular");
    // Tested from the heaviest down, so the first match decides: 550 fails 600, passes 500 and
    // gives Inter-Medium.
    if (weight >= QFont::DemiBold) {
        name = QStringLiteral("Inter-SemiBold");
    } else if (weight >= QFont::Medium) {
        name = QStringLiteral("Inter-Medium");
    }
    return face(name, pixelSize);
}

QFont CorvelTypography::appKitDisplay(qreal pixelSize, int weight) {
    QString name = QStringLiteral("Baloo2-Medium");
    // Medium is the lightest Baloo 2 face in kFaces, so 400 and 599 both keep it, while 650 gives
    // SemiBold.
    if (weight >= QFont::Bold) {
        name = QStringLiteral("Baloo2-Bold");
    } else if (weight >= QFont::DemiBold) {
        name = QStringLiteral("Baloo2-SemiBold");
    }
    return face(name, pixelSize);
}

QFont CorvelTypography::face(const QString& faceName, qreal pixelSize) {
    ensureRegistered();
    const FaceEntry* entry = nullptr;
    for (const FaceEntry& candidate : kFaces) {
        if (faceName == QLatin1String(candidate.face)) {
            entry = &candidate;
            break;
        }
    }
    QFont font;
    // The test is by family, not by face. If only one Inter file was added, the other Inter
    // weights still use that family and Qt picks the closest weight it has.
    if (entry != nullptr && registration().families.contains(QLatin1String(entry->family))) {
        font = QFont(QString::fromLatin1(entry->family));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    // Set on both paths, so the system font keeps the weight asked for; an unknown name has no
    // weight to take over.
    font.setWeight(entry != nullptr ? entry->weight : QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    setPixelSize(font, pixelSize);
    return font;
}

QFont CorvelTypography::tabularDigits(qreal pixelSize) {
    return face(QStringLiteral("InterTabular-Regular"), pixelSize);
}

QFont CorvelTypography::monospaced(qreal pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setPixelSize(font, pixelSize);
    return font;
}

} // namespace corvel
