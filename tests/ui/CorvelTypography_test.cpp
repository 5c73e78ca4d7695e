/*
 * Checks how CorvelTypography and the text roles turn a role or weight into a face, size, colour
 * and line spacing, and how labels and body text apply them. Expected values are mostly compared
 * with what Qt resolved through QFontInfo, so a substituted font shows up as a failure. Fonts
 * registered in a process stay there for later tests, so the two cases that need a different font
 * setup are DISABLED helpers, which other tests start in a child process of the same executable
 * and judge by its exit code. The last test drives FirstUseWarmUp by hand, one processEvents()
 * call per turn.
 */
#include "ui/design/CorvelBodyText.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/FirstUseWarmUp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <optional>
#include <utility>

using namespace corvel;

namespace {

// Creates the parent folders and then a four-byte file that is no real font, so it serves tests
// that look at paths and never load the face. The ASSERT leaves this helper alone on failure; the
// calling test goes on and fails at its own checks.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("font");
}

// Times and versions keep their width as their digits change: every digit advances alike, in the
// bundled face whatever fonts the machine has.
void expectEqualWidthDigits(const QFont& font) {
    // QFontInfo reports the family Qt matched, not the one asked for, so a silent fall back to
    // another font is caught here before any width is measured.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Inter Tabular"));
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QStringLiteral("0"));
    // Nine comparisons against the width of "0" cover all ten digits, and the streamed digit names
    // the one that differs.
    for (char digit = '1'; digit <= '9'; ++digit) {
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QString(QLatin1Char(digit))), zero) << digit;
    }
    // Both strings hold four digits and a colon, so they must be equally wide as whole runs too,
    // where the shaping of neighbouring characters could still shift a width that is right for
    // single digits.
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("11:11")),
                     metrics.horizontalAdvance(QStringLiteral("08:48")));
    // Letters keep Inter's own widths: only the digits changed.
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("Versi")),
                     QFontMetricsF(CorvelTypography::text(font.pixelSize(), QFont::Normal))
                         .horizontalAdvance(QStringLiteral("Versi")));
}

} // namespace

// The face lookups and the appKit fonts round weights differently, and the cases sit on the
// borders to show it. Values between the named weights matter here, because a caller may pass a
// plain number.
TEST(CorvelTypographyTest, FacesForWeightsByEqualityAndByThreshold) {
    EXPECT_EQ(CorvelTypography::textFace(QFont::Bold), QStringLiteral("Inter-SemiBold"));
    EXPECT_EQ(CorvelTypography::textFace(QFont::Black), QStringLiteral("Inter-SemiBold"));
    EXPECT_EQ(CorvelTypography::textFace(QFont::Medium), QStringLiteral("Inter-Medium"));
    EXPECT_EQ(CorvelTypography::textFace(QFont::Light), QStringLiteral("Inter-Regular"));
    // 650 lies between DemiBold (600) and Bold (700) and equals no named weight, so textFace gives
    // the regular face. A lookup by threshold would have given the semibold one.
    EXPECT_EQ(CorvelTypography::textFace(static_cast<QFont::Weight>(650)), QStringLiteral("Inter-Regular"));
    EXPECT_EQ(CorvelTypography::displayFace(QFont::Normal), QStringLiteral("Baloo2-Medium"));
    EXPECT_EQ(CorvelTypography::displayFace(QFont::DemiBold), QStringLiteral("Baloo2-SemiBold"));
    EXPECT_EQ(CorvelTypography::displayFace(QFont::ExtraBold), QStringLiteral("Baloo2-Bold"));

    EXPECT_EQ(CorvelTypography::appKitText(13, QFont::Medium).weight(), QFont::Medium);
    // Here the weight is a threshold: 500 gives Medium, while 499 is just below it and drops to
    // Normal. Above that the result stops at DemiBold, so Bold (700) comes back as 600, and for
    // the display font 650 does too.
    EXPECT_EQ(CorvelTypography::appKitText(13, QFont::Medium - 1).weight(), QFont::Normal);
    EXPECT_EQ(CorvelTypography::appKitText(13, QFont::Bold).weight(), QFont::DemiBold);
    EXPECT_EQ(CorvelTypography::appKitDisplay(20, QFont::DemiBold + 50).weight(), QFont::DemiBold);
}

TEST(CorvelTypographyTest, TheBundledFamiliesAreRegisteredAndTheRolesUseThem) {
    // Must run before the family list is read, since families() returns what the font database
    // knows at the time of the call.
    CorvelTypography::ensureRegistered();
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Inter")));
    EXPECT_TRUE(families.contains(QStringLiteral("Baloo 2")));
    EXPECT_TRUE(CorvelTypography::hasRegisteredFamily(QStringLiteral("Inter")));

    // One row is the full expectation for a role: the resolved family, size in pixels and weight,
    // and the theme role of its colour. A new role that uses an ordinary Inter or Baloo 2 face
    // needs one more row.
    struct Case {
        CorvelTextRole role;
        const char* family;
        int pixelSize;
        QFont::Weight weight;
        CorvelTheme::Role color;
    };
    for (const Case& c :
         {Case{CorvelTextRole::pageTitle, "Baloo 2", 20, QFont::DemiBold, CorvelTheme::Role::text},
          Case{CorvelTextRole::heading, "Inter", 13, QFont::DemiBold, CorvelTheme::Role::text},
          Case{CorvelTextRole::body, "Inter", 13, QFont::Normal, CorvelTheme::Role::textBody},
          Case{CorvelTextRole::caption, "Inter", 11, QFont::Medium, CorvelTheme::Role::textMuted},
          Case{CorvelTextRole::documentHeading, "Inter", 16, QFont::DemiBold, CorvelTheme::Role::text},
          Case{CorvelTextRole::cardTitle, "Inter", 15, QFont::DemiBold, CorvelTheme::Role::text},
          Case{CorvelTextRole::sectionTitle, "Inter", 14, QFont::DemiBold, CorvelTheme::Role::text},
          Case{CorvelTextRole::largeControl, "Inter", 14, QFont::Medium, CorvelTheme::Role::text},
          Case{CorvelTextRole::lead, "Inter", 14, QFont::Normal, CorvelTheme::Role::textBody},
          Case{CorvelTextRole::control, "Inter", 13, QFont::Medium, CorvelTheme::Role::text},
          Case{CorvelTextRole::compactControl, "Inter", 12, QFont::Medium, CorvelTheme::Role::text},
          Case{CorvelTextRole::footnote, "Inter", 11, QFont::Normal, CorvelTheme::Role::textMuted},
          Case{CorvelTextRole::badge, "Inter", 11, QFont::DemiBold, CorvelTheme::Role::textMuted},
          Case{CorvelTextRole::fine, "Inter", 10, QFont::Normal, CorvelTheme::Role::textMuted},
          Case{CorvelTextRole::fineLabel, "Inter", 10, QFont::Medium, CorvelTheme::Role::textMuted},
          Case{CorvelTextRole::fineBadge, "Inter", 10, QFont::DemiBold, CorvelTheme::Role::textMuted},
          Case{CorvelTextRole::microBadge, "Inter", 9, QFont::DemiBold, CorvelTheme::Role::textMuted}}) {
        // All rows share the same assertions, so the role's number in the trace is what tells
        // which row failed.
        SCOPED_TRACE(static_cast<int>(c.role));
        const QFont font = textRoleFont(c.role);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QLatin1String(c.family));
        EXPECT_EQ(info.pixelSize(), c.pixelSize);
        EXPECT_EQ(info.weight(), c.weight);
        EXPECT_EQ(textRoleColor(c.role), c.color);
    }
    // Inter's Medium and SemiBold are faces of their own, not the regular face made bolder.
    EXPECT_EQ(QFontInfo(CorvelTypography::text(13, QFont::DemiBold)).styleName(),
              QStringLiteral("Semi Bold"));
    // The timestamp role stays out of the table because its family is the tabular one, which
    // expectEqualWidthDigits checks together with the widths.
    EXPECT_EQ(QFontInfo(textRoleFont(CorvelTextRole::timestamp)).pixelSize(), 11);
    expectEqualWidthDigits(textRoleFont(CorvelTextRole::timestamp));
}

// Seven files go in and four paths come out, one for each face found. Inter-Medium lies in both
// bundles and the first bundle wins, although its copy is in Fonts and the other at the top level.
// Baloo2-Bold lies twice in the second bundle and the copy in Fonts wins. Both .ttf and .otf are
// accepted, and faces with no file, such as Baloo2-Medium, leave no gap or empty entry.
TEST(CorvelTypographyTest, FilesAreTakenFromFontsThenTheTopLevelOfEachBundleInOrder) {
    QTemporaryDir first;
    QTemporaryDir second;
    touch(first.filePath(QStringLiteral("Inter-Regular.ttf")));
    touch(first.filePath(QStringLiteral("Fonts/Inter-Medium.ttf")));
    touch(second.filePath(QStringLiteral("Inter-Medium.ttf")));
    touch(second.filePath(QStringLiteral("Fonts/Inter-SemiBold.otf")));
    touch(second.filePath(QStringLiteral("Baloo2-Bold.ttf")));
    touch(second.filePath(QStringLiteral("Fonts/Baloo2-Bold.ttf")));
    // This name is missing from the expected list: lying in a bundle is not enough for a font file
    // to be picked up.
    touch(first.filePath(QStringLiteral("Baloo2-Variable.ttf")));

    const QStringList files =
        CorvelTypography::fontFiles({ResourceBundle(first.path()), ResourceBundle(second.path())});
    // Builds the expected path through ResourceBundle instead of joining strings, so the
    // comparison uses the bundle's own spelling of its path.
    const auto inBundle = [](const QTemporaryDir& dir, const char* relative) {
        return ResourceBundle(dir.path()).filePath(QString::fromLatin1(relative));
    };
    EXPECT_EQ(files,
              (QStringList{inBundle(first, "Inter-Regular.ttf"), inBundle(first, "Fonts/Inter-Medium.ttf"),
                           inBundle(second, "Fonts/Inter-SemiBold.otf"),
                           inBundle(second, "Fonts/Baloo2-Bold.ttf")}));
}

// Runs in a child process: registration there sees no bundle at all.
TEST(CorvelTypographyHelper, DISABLED_WithoutBundles) {
    // An empty bundle list has to be the first registration in the process. In the main test
    // process the bundled families may already be registered by another test, and the checks below
    // would then fail.
    CorvelTypography::registerFonts({});
    const QFont heading = textRoleFont(CorvelTextRole::heading);
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Only the family gives way to the system's; the size and weight still come from the role, so
    // the layout keeps its proportions without the bundled fonts.
    EXPECT_EQ(heading.family(), system.family());
    EXPECT_EQ(heading.pixelSize(), 13);
    EXPECT_EQ(heading.weight(), QFont::DemiBold);
    EXPECT_FALSE(CorvelTypography::hasRegisteredFamily(QStringLiteral("Inter")));
}

// The DISABLED_ prefix keeps the helper out of ordinary runs, and the two flags select it and
// allow it to run. The filter has to spell the helper's full name, since googletest also exits
// with 0 when a filter matches no test.
TEST(CorvelTypographyTest, WithoutFontFilesTheSystemFamilyStandsIn) {
    QProcess child;
    // Merging the channels puts error output beside the test output, so the failure message below
    // shows everything the child printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CorvelTypographyHelper.DISABLED_WithoutBundles"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    // The exit code means something only after the child has started and ended, so both waits are
    // ASSERTs. The limits are 30 seconds to start and two minutes to finish.
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

// Runs in a child process whose fontconfig knows only the bundled files and takes "monospace" to be
// Inter, a face not marked fixed (as Debian's Noto Sans Mono is not).
TEST(CorvelTypographyHelper, DISABLED_WithAMonospaceNotMarkedFixed) {
    // Proves that the parent's fontconfig file took effect. Without that the remaining checks
    // could pass on a machine with an ordinary monospace font and show nothing, hence an ASSERT.
    ASSERT_EQ(QFontInfo(QFont(QStringLiteral("monospace"))).family(), QStringLiteral("Inter"));
    // Sets the scene for the widths below: the system's fixed font is not fixed here, so equal
    // digits cannot come from asking the system for one.
    EXPECT_FALSE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).fixedPitch());
    expectEqualWidthDigits(textRoleFont(CorvelTextRole::timestamp));
    // Asks for the tabular font directly as well, at the timestamp's size of 11, so a failure in
    // both lines points at the font and a failure in the first alone at the role.
    expectEqualWidthDigits(CorvelTypography::tabularDigits(11));
}

// Builds a private font setup in a temporary folder and runs the helper above in it. A child
// process is needed because fontconfig's configuration is loaded once per process and this one may
// have loaded the machine's already.
TEST(CorvelTypographyTest, DigitsKeepEqualWidthsWhateverTheMachineCallsMonospace) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fonts = dir.filePath(QStringLiteral("fonts"));
    QDir().mkpath(fonts);
    // fontconfig reads font files from real folders and cannot see into Qt's resources, so the
    // bundled face is copied out to disk first.
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/Fonts/Inter-Regular.otf"),
                            fonts + QStringLiteral("/Inter-Regular.otf")));
    const QString config = dir.filePath(QStringLiteral("fonts.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // %1 becomes the font folder and %2 a cache folder beside it, so the child's cache also goes
    // away with the temporary folder. The strong binding makes Inter win for "monospace". Passing
    // both values to one arg() call replaces them in a single pass, so a percent sign inside the
    // first path is not taken for a marker.
    file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                              "<fontconfig>\n<dir>%1</dir>\n<cachedir>%2</cachedir>\n"
                              "<alias binding=\"strong\"><family>monospace</family>"
                              "<prefer><family>Inter</family></prefer></alias>\n</fontconfig>\n")
                   .arg(fonts, dir.filePath(QStringLiteral("cache")))
                   .toUtf8());
    // Closing flushes the buffered text; the child must find the whole file when it starts.
    file.close();

    // Starts from a copy of the current environment so that the child keeps what it needs to run,
    // such as the display settings, and changes just the one variable. It must be set on the
    // process before start().
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), config);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=CorvelTypographyHelper.DISABLED_WithAMonospaceNotMarkedFixed"),
         QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

// Compares two texts that differ in line spacing alone. Subtracting one from the other cancels the
// height of the font, so the test holds without knowing that height.
TEST(CorvelTypographyTest, BodyTextKeepsFourPixelsBetweenWrappedLinesAndOtherRolesNone) {
    const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    CorvelBodyText body(text);
    CorvelBodyText title(text, CorvelTextRole::title); // the same face and size, no spacing
    const QList<qreal> bodyTops = body.lineTops(80);
    const QList<qreal> titleTops = title.lineTops(80);
    // Three lines or more give at least two gaps, which shows that the spacing adds up and is not
    // applied once. The equal count checked next keeps the indexing below within both lists.
    ASSERT_GE(bodyTops.size(), 3);
    ASSERT_EQ(bodyTops.size(), titleTops.size());
    for (int line = 1; line < bodyTops.size(); ++line) {
        EXPECT_DOUBLE_EQ(bodyTops[line] - titleTops[line], 4.0 * line);
    }
    // The spacing goes between lines and not after the last one: three lines add 8 to the height,
    // not 12.
    EXPECT_EQ(body.heightForWidth(80) - title.heightForWidth(80), 4 * (bodyTops.size() - 1));
    EXPECT_EQ(textRoleLineSpacing(CorvelTextRole::caption), 0);
}

// The role is applied while the window still has its default palette and the dark one comes
// afterwards, so the colour check passes only if the label follows the later change.
TEST(CorvelTypographyTest, ARoleOnAWidgetSetsFontAndColourAndFollowsTheWindow) {
    QWidget window;
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x11, 0x12, 0x10));
    auto* label = new QLabel(QStringLiteral("Meta"), &window);
    corvelText(label, CorvelTextRole::meta);
    EXPECT_EQ(label->font().pixelSize(), 12);
    window.setPalette(dark);
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              CorvelTheme::color(CorvelTheme::Role::textMuted, true));
}

TEST(CorvelTypographyTest, AWrappingLabelKeepsItsHeightForWidthWhateverItsSizePolicy) {
    const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    // The policies the views ask for; the wrap must survive each (a policy set after the wrap drops it).
    for (const auto& [horizontal, vertical] : {std::pair{QSizePolicy::Preferred, QSizePolicy::Preferred},
                                               std::pair{QSizePolicy::Expanding, QSizePolicy::Minimum},
                                               std::pair{QSizePolicy::Preferred, QSizePolicy::Minimum}}) {
        // Declared inside the loop, so each pass has a new parent, which deletes its label at the
        // end of the pass.
        QWidget parent;
        QLabel* label = corvelLabel(text, CorvelTextRole::footnote, &parent,
                                    {.wrap = true, .horizontal = horizontal, .vertical = vertical});
        SCOPED_TRACE(static_cast<int>(vertical));
        EXPECT_TRUE(label->wordWrap());
        EXPECT_TRUE(label->sizePolicy().hasHeightForWidth());
        EXPECT_EQ(label->sizePolicy().horizontalPolicy(), horizontal);
        EXPECT_EQ(label->sizePolicy().verticalPolicy(), vertical);
        // Twelve words need more lines at 60 pixels than at 600, so the narrow height must be
        // larger. This checks the measuring itself, beyond the flag in the size policy.
        EXPECT_GT(label->heightForWidth(60), label->heightForWidth(600));
        EXPECT_EQ(label->font(), textRoleFont(CorvelTextRole::footnote));
    }
    QWidget parent;
    // With no options given the label stays on one line and claims no height for width, although
    // its text is as long as in the wrapping cases.
    QLabel* line = corvelLabel(text, CorvelTextRole::meta, &parent);
    EXPECT_FALSE(line->wordWrap());
    EXPECT_FALSE(line->sizePolicy().hasHeightForWidth());
}

// Each case starts in a window with its own ink and then switches to a dark palette. The label
// must end with the dark shade of its role or of the given colour, or with the parent's ink where
// it inherits.
TEST(CorvelTypographyTest, ALabelShowsItsTextAsDataAndTakesTheColourItIsToldAsTheLookChanges) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x11, 0x12, 0x10));
    const QColor parentInk(0x12, 0x34, 0x56);
    struct Case {
        const char* name;
        CorvelLabelOptions options;
        std::optional<CorvelTheme::Role> expected; // none: the parent's own colour
    };
    for (const Case& c : {Case{"the role's own", {}, CorvelTheme::Role::textMuted},
                          Case{"a given one", {.color = CorvelTheme::Role::error}, CorvelTheme::Role::error},
                          Case{"the parent's", {.inheritColor = true}, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QPalette light = window.palette();
        light.setColor(QPalette::WindowText, parentInk);
        window.setPalette(light);
        QLabel* label =
            corvelLabel(QStringLiteral("<b>Ada</b> & co"), CorvelTextRole::meta, &window, c.options);
        // The sample holds tags and an ampersand, which Qt's automatic format could take for rich
        // text. Plain text shows the characters as they are, so a name typed by a user cannot
        // style the label.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), QStringLiteral("<b>Ada</b> & co"));
        // The new palette replaces the old one as a whole, so the ink has to be set again.
        // Otherwise the inheriting case would see the default text colour instead of parentInk.
        QPalette darkWithInk = dark;
        darkWithInk.setColor(QPalette::WindowText, parentInk);
        window.setPalette(darkWithInk);
        const QColor shown = label->palette().color(QPalette::WindowText);
        EXPECT_EQ(shown, c.expected ? CorvelTheme::color(*c.expected, true) : parentInk);
    }
}

// The warm-up after the window's first paint shares the loop with the window: starting it runs no
// step, each later turn runs one face, and it ends once; a second start warms nothing again.
TEST(FirstUseWarmUpTest, RunsOneFacePerTurnAndEndsOnce) {
    FirstUseWarmUp warmUp;
    int finished = 0;
    QObject::connect(&warmUp, &FirstUseWarmUp::finished, [&finished] { ++finished; });
    warmUp.start();
    EXPECT_FALSE(warmUp.isFinished()) << "start() holds the turn it is called in";
    int turns = 0;
    // The limit of a hundred turns per step ends the loop if the warm-up never finishes, so the
    // test fails at the ASSERT below instead of hanging.
    while (!warmUp.isFinished() && turns < 100 * FirstUseWarmUp::stepCount()) {
        QCoreApplication::processEvents();
        ++turns;
    }
    ASSERT_TRUE(warmUp.isFinished());
    // With one step a turn, N steps need at least N turns. More are allowed, because a turn may
    // pass without running a step.
    EXPECT_GE(turns, FirstUseWarmUp::stepCount()) << "more than one face in one turn";
    EXPECT_EQ(finished, 1);

    warmUp.start();
    // Gives a second run as many turns as there are steps, so a repeated warm-up would have the
    // chance to end and raise the count to 2.
    for (int turn = 0; turn < FirstUseWarmUp::stepCount(); ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(finished, 1);
}
