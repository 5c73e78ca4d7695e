#pragma once

#include "foundation/ResourceBundle.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvel {

// The application's two type families: Inter for running text and Baloo 2 for display type. The font
// files are registered for the process once, on the first font asked for; a face whose file was not
// found falls back to the system family at the same size and weight. Sizes are logical pixels.
class CorvelTypography {
public:
    CorvelTypography() = delete;

    // The font files, by resource name, in the order they are looked up.
    static const QStringList& fileNames();
    // For each file name: the first of "Fonts/<name>" and "<name>" (".ttf", then ".otf") in each
    // bundle, bundles in order; a name found nowhere is left out.
    static QStringList fontFiles(const QList<ResourceBundle>& bundles);
    // Registers the files of `bundles` once per process; every later call, with any bundles, does
    // nothing. Safe against concurrent first use.
    static void registerFonts(const QList<ResourceBundle>& bundles);
    // registerFonts() over the application's resource bundles.
    static void ensureRegistered();
    // Whether registration added a face of the family ("Inter", "Baloo 2").
    static bool hasRegisteredFamily(const QString& family);

    // The Inter face for a weight, by equality with the named weights: DemiBold, Bold, ExtraBold and
    // Black give "Inter-SemiBold", Medium "Inter-Medium", any other "Inter-Regular".
    static QString textFace(QFont::Weight weight);
    // The Baloo 2 face: Bold and heavier named weights "Baloo2-Bold", DemiBold "Baloo2-SemiBold",
    // any other "Baloo2-Medium".
    static QString displayFace(QFont::Weight weight);

    static QFont text(qreal pixelSize, QFont::Weight weight);
    static QFont display(qreal pixelSize, QFont::Weight weight);
    // The same families chosen by thresholds on a numeric weight (1...1000), for code that computes
    // weights: at least 600 SemiBold, at least 500 Medium, else Regular; display at least 700 Bold.
    static QFont appKitText(qreal pixelSize, int weight);
    static QFont appKitDisplay(qreal pixelSize, int weight);
    // The font of a face name ("Inter-Medium", "Baloo2-Bold", ...), or the system family at the same
    // size and weight when that face is not registered.
    static QFont face(const QString& faceName, qreal pixelSize);
    // Inter Regular with digits of equal width, for times and versions that must not shift as they
    // change: "InterTabular-Regular", a copy of Inter whose digits are its tabular figures (made by
    // scripts/make-tabular-digits-font.py, since Qt 6.4 cannot switch on font features). Bundled, so
    // it does not depend on which fonts the machine has.
    static QFont tabularDigits(qreal pixelSize);
    // The system's fixed-width font at the size, for code.
    static QFont monospaced(qreal pixelSize);
};

} // namespace corvel
