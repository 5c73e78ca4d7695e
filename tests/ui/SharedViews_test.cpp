#include "DesignTestSupport.h"

#include "ui/design/AppearanceOptionCard.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/shared/LegalConsentSentence.h"
#include "ui/shared/LegalLinksView.h"

#include "foundation/UserDefaults.h"
#include "platform/ExternalURLOpener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace corvel;
using corvel::test::Host;
using corvel::test::near;
using Role = CorvelTheme::Role;

namespace {

class RecordingOpener : public ExternalURLOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// Sets an environment variable for the test's length.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name)) {
        qputenv(name_, value);
    }
    ~ScopedEnvironment() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// An in-memory store with English chosen.
class EnglishDefaults : public UserDefaults {
public:
    EnglishDefaults() { setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }
};

} // namespace

TEST(AppearanceOptionCardTest, ColoursMeasuresAndSwatchesBySelectionSizeAndLook) {
    EnglishDefaults english;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Host host(dark);
        auto* selected = host.place(new AppearanceOptionCard(AppAppearance::system, true,
                                                             AppearanceOptionCard::Size::regular, english),
                                    QSize(120, 80));
        EXPECT_EQ(selected->borderWidth(), 1.5);
        EXPECT_EQ(selected->borderColor(), CorvelTheme::color(Role::accent, dark));
        EXPECT_EQ(selected->fillColor().rgba(),
                  CorvelTheme::color(Role::accent, host.palette(), 0.08).rgba());
        EXPECT_EQ(selected->nameColor(), CorvelTheme::color(Role::text, dark));
        EXPECT_EQ(selected->font().weight(), QFont::DemiBold);
        EXPECT_EQ(selected->font().pixelSize(), 12);
        EXPECT_TRUE(
            near(host.pixel(selected, QPoint(5, 40)),
                 test::blended(CorvelTheme::color(Role::accent, host.palette(), 0.08), host.background())));
        // The system swatch: white left half, black right half, in either look.
        const QRectF swatch = selected->swatchRect();
        EXPECT_EQ(swatch.size(), QSizeF(56, 36));
        EXPECT_TRUE(near(host.pixel(selected, (swatch.center() - QPointF(14, 0)).toPoint()), Qt::white));
        EXPECT_TRUE(near(host.pixel(selected, (swatch.center() + QPointF(14, 0)).toPoint()), Qt::black));

        auto* light = host.place(new AppearanceOptionCard(AppAppearance::light, false,
                                                          AppearanceOptionCard::Size::compact, english),
                                 QSize(100, 60));
        light->move(200, 10);
        EXPECT_EQ(light->borderWidth(), 1.0);
        EXPECT_EQ(light->borderColor(), CorvelTheme::color(Role::border, dark));
        EXPECT_EQ(light->fillColor(), CorvelTheme::color(Role::surfaceRaised, dark));
        EXPECT_EQ(light->nameColor(), CorvelTheme::color(Role::textMuted, dark));
        EXPECT_EQ(light->font().pixelSize(), 11);
        EXPECT_EQ(light->font().weight(), QFont::Normal);
        EXPECT_EQ(light->swatchRect().size(), QSizeF(38, 24));
        EXPECT_TRUE(
            near(host.pixel(light, (light->swatchRect().center() + QPointF(10, 0)).toPoint()), Qt::white));
        EXPECT_TRUE(near(host.pixel(light, QPoint(50, 0)), CorvelTheme::color(Role::border, dark)));

        auto* darkCard = host.place(new AppearanceOptionCard(AppAppearance::dark, false,
                                                             AppearanceOptionCard::Size::compact, english),
                                    QSize(100, 60));
        darkCard->move(400, 10);
        EXPECT_TRUE(near(host.pixel(darkCard, (darkCard->swatchRect().center() - QPointF(10, 0)).toPoint()),
                         Qt::black));
    }
    const auto regular = AppearanceOptionCard::measures(AppearanceOptionCard::Size::regular);
    const auto compact = AppearanceOptionCard::measures(AppearanceOptionCard::Size::compact);
    EXPECT_EQ(regular.spacing, 8);
    EXPECT_EQ(compact.spacing, 5);
    EXPECT_EQ(regular.cardRadius, 10);
    EXPECT_EQ(compact.swatchRadius, 4);
}

TEST(AppearanceOptionCardTest, AClickAnywhereRunsTheActionAndLeavesTheSelectionToTheCaller) {
    EnglishDefaults english;
    AppearanceOptionCard card(AppAppearance::dark, false, AppearanceOptionCard::Size::regular, english);
    card.resize(140, 90);
    card.show();
    QSignalSpy clicked(&card, &QAbstractButton::clicked);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(2, 2)); // the transparent margin
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(card.isSelected());
    EXPECT_FALSE(card.isChecked());
    card.setSelected(true);
    EXPECT_TRUE(card.isChecked());
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(70, 45));
    EXPECT_TRUE(card.isChecked());
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Dark"));
    card.setSelected(false);
    EXPECT_FALSE(card.isChecked()) << "a card alone is unchecked with its selection";
}

// A screen reader chooses a look with the card's toggle action: that runs the action as a click does,
// and the card shows checked only once the caller selects it; a chosen card stays chosen.
TEST(AppearanceOptionCardTest, TheToggleActionChoosesTheLookLikeAClick) {
    EnglishDefaults english;
    AppearanceOptionCard card(AppAppearance::dark, false, AppearanceOptionCard::Size::regular, english);
    QSignalSpy clicked(&card, &QAbstractButton::clicked);
    QAccessibleInterface* const face = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    ASSERT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(card.isChecked()) << "checked before the caller selects it";
    card.setSelected(true);
    EXPECT_TRUE(face->state().checked);

    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(card.isChecked()) << "a chosen look is left by choosing another";
}

// The three cards of a choice, in a shown, active window, with a button after them; the caller selects
// the card it is told of, or leaves the selection where it was when `refuses`.
class AppearanceChoice {
public:
    explicit AppearanceChoice(const UserDefaults& defaults) {
        auto* const row = new QHBoxLayout(&window_); // owned by the window
        for (const AppAppearance look : {AppAppearance::system, AppAppearance::light, AppAppearance::dark}) {
            auto* const card = new AppearanceOptionCard(look, look == AppAppearance::light,
                                                        AppearanceOptionCard::Size::compact, defaults,
                                                        &window_); // owned by the window
            QObject::connect(card, &QAbstractButton::clicked, card, [this, look] {
                ++choices;
                if (!refuses) {
                    select(look);
                }
            });
            cards.append(card);
            row->addWidget(card);
        }
        after = new CorvelButton(QStringLiteral("Continue"), CorvelButtonVariant::primary, false, &window_);
        row->addWidget(after);
    }

    bool show() {
        window_.show();
        // The test X server runs no window manager: the window is made the active one directly.
        QApplication::setActiveWindow(&window_);
        return QTest::qWaitForWindowExposed(&window_) && window_.isActiveWindow();
    }

    void select(AppAppearance look) {
        for (AppearanceOptionCard* const card : std::as_const(cards)) {
            card->setSelected(card->appearance() == look);
        }
    }

    // Which cards a reader hears checked, by look.
    QList<AppAppearance> heardChecked() const {
        QList<AppAppearance> checked;
        for (AppearanceOptionCard* const card : cards) {
            const QAccessibleInterface* const face = QAccessible::queryAccessibleInterface(card);
            EXPECT_EQ(face->role(), QAccessible::RadioButton) << face->text(QAccessible::Name).toStdString();
            EXPECT_TRUE(face->state().checkable);
            if (face->state().checked) {
                checked.append(card->appearance());
            }
        }
        return checked;
    }

    QWidget window_;
    QList<AppearanceOptionCard*> cards;
    CorvelButton* after = nullptr;
    int choices = 0;
    bool refuses = false;
};

// A reader hears the looks as radio buttons with the chosen one checked, whichever order the caller
// marks them in; the toggle action chooses a look and the check follows the caller, also when it keeps
// the look it had.
TEST(AppearanceOptionCardTest, TheCardsOfAChoiceAreRadioButtonsCheckedByTheCaller) {
    EnglishDefaults english;
    AppearanceChoice choice(english);
    EXPECT_EQ(choice.heardChecked(), QList<AppAppearance>{AppAppearance::light});
    // The caller marks the cards one by one: the one before the old choice, then the one after it.
    for (const AppAppearance look : {AppAppearance::system, AppAppearance::dark, AppAppearance::light}) {
        choice.select(look);
        EXPECT_EQ(choice.heardChecked(), QList<AppAppearance>{look});
    }

    struct Case {
        const char* what;
        bool refuses;
        AppAppearance heard;
    };
    for (const Case& step : {Case{"a caller that keeps the look", true, AppAppearance::light},
                             Case{"a caller that takes the choice", false, AppAppearance::dark}}) {
        SCOPED_TRACE(step.what);
        choice.refuses = step.refuses;
        const int before = choice.choices;
        QAccessibleInterface* const dark = QAccessible::queryAccessibleInterface(choice.cards.at(2));
        dark->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(choice.choices, before + 1);
        EXPECT_EQ(choice.heardChecked(), QList<AppAppearance>{step.heard});
        EXPECT_EQ(choice.cards.at(2)->isSelected(), !step.refuses);
    }
}

// One Tab stop for the whole choice; the arrows move between the cards and, from the chosen one, choose
// as they go, as radio buttons do; an arrow past either end leaves the keys where they are.
TEST(AppearanceOptionCardTest, TabStopsOnceAtTheChoiceAndTheArrowsMoveWithinIt) {
    EnglishDefaults english;
    AppearanceChoice choice(english);
    ASSERT_TRUE(choice.show());
    AppearanceOptionCard* const light = choice.cards.at(1);
    light->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(light->hasFocus());

    QTest::keyClick(light, Qt::Key_Right);
    EXPECT_TRUE(choice.cards.at(2)->hasFocus());
    EXPECT_TRUE(choice.cards.at(2)->isSelected());
    QTest::keyClick(choice.cards.at(2), Qt::Key_Right);
    EXPECT_TRUE(choice.cards.at(2)->hasFocus()) << "past the last card";
    QTest::keyClick(choice.cards.at(2), Qt::Key_Left);
    QTest::keyClick(light, Qt::Key_Left);
    EXPECT_TRUE(choice.cards.at(0)->hasFocus());
    EXPECT_EQ(choice.heardChecked(), QList<AppAppearance>{AppAppearance::system});
    EXPECT_EQ(choice.choices, 3);

    // Tab leaves the choice for the control after it, and Shift+Tab comes back to the card it left.
    QTest::keyClick(choice.cards.at(0), Qt::Key_Tab);
    EXPECT_TRUE(choice.after->hasFocus());
    QTest::keyClick(choice.after, Qt::Key_Backtab);
    EXPECT_TRUE(choice.cards.at(0)->hasFocus());
}

TEST(LegalLinksTest, AddressesComeFromTheOverridesOrTheSiteAtTheMomentOfTheClick) {
    EnglishDefaults english;
    RecordingOpener opener;
    LegalLinksView links(QFont(), false, opener, english);
    ASSERT_NE(links.separator(), nullptr);
    EXPECT_EQ(links.separator()->text(), QStringLiteral("\u00B7"));
    EXPECT_EQ(links.privacyLink()->text(), QStringLiteral("Privacy Policy"));
    // Given more width than it needs, the row stays packed: 8 between the items.
    links.resize(600, 20);
    links.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(links.separator()->x() - links.privacyLink()->geometry().right() - 1, 8);
    EXPECT_EQ(links.termsLink()->x() - links.separator()->geometry().right() - 1, 8);

    {
        const ScopedEnvironment terms("CORVEL_TERMS_URL", "  https://legal.example.test/terms?v=2  ");
        const ScopedEnvironment privacy("CORVEL_PRIVACY_URL", "   ");
        links.termsLink()->click();
        links.privacyLink()->click();
    }
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://legal.example.test/terms?v=2")));
    EXPECT_EQ(opener.opened[1].path(), QStringLiteral("/legal/privacy"));
    EXPECT_FALSE(opener.opened[1].hasQuery());
    EXPECT_EQ(opener.opened[1].scheme(), QStringLiteral("https"));

    LegalLinksView buttons(QFont(), true, opener, english);
    EXPECT_EQ(buttons.separator(), nullptr);
    auto* termsButton = qobject_cast<CorvelButton*>(buttons.termsLink());
    ASSERT_NE(termsButton, nullptr);
    EXPECT_TRUE(termsButton->isCompact());
    EXPECT_EQ(termsButton->variant(), CorvelButtonVariant::secondary);
    EXPECT_GT(termsButton->sizeHint().width(),
              termsButton->fontMetrics().horizontalAdvance(termsButton->text()) + 18);
}

TEST(LegalConsentTest, TitlesAndAddressesCannotBreakTheSentence) {
    EnglishDefaults english;
    const QString markup = LegalConsentSentence::sentenceMarkup(
        QStringLiteral("<i>By</i> %@ & %@."), QStringLiteral("Terms <b>"),
        QUrl(QStringLiteral("https://x.test/a\"b<c")), QStringLiteral("Privacy"),
        QUrl(QStringLiteral("https://x.test/p")), QColor(0x56, 0x61, 0x5C));
    EXPECT_TRUE(
        markup.startsWith(QStringLiteral("&lt;i&gt;By&lt;/i&gt; <a href=\"https://x.test/a%22b%3Cc\"")));
    EXPECT_TRUE(markup.contains(QStringLiteral(">Terms &lt;b&gt;</a> &amp; <a href=\"https://x.test/p\"")));
    EXPECT_EQ(markup.count(QStringLiteral("<a ")), 2);

    RecordingOpener opener;
    Host host(true);
    auto* sentence = host.place(new LegalConsentSentence(opener, english), QSize(300, 60));
    EXPECT_LT(sentence->text().indexOf(QStringLiteral("/legal/terms")),
              sentence->text().indexOf(QStringLiteral("/legal/privacy")));
    EXPECT_TRUE(sentence->wordWrap());
    EXPECT_EQ(sentence->font().pixelSize(), 12);
    EXPECT_EQ(sentence->palette().color(QPalette::Link), CorvelTheme::color(Role::textMuted, true));
    Q_EMIT sentence->linkActivated(QStringLiteral("https://x.test/legal/terms"));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://x.test/legal/terms")));
}

TEST(LegalConsentTest, TheLinksAreDrawnInTheMutedColourInBothLooks) {
    EnglishDefaults english;
    RecordingOpener opener;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        // Made in the other look, then moved into this one: a change of look recolours the links.
        Host other(!dark);
        Host host(dark);
        auto* sentence = other.place(new LegalConsentSentence(opener, english), QSize(420, 60));
        host.place(sentence, QSize(420, 60));
        QCoreApplication::processEvents();
        const QImage image = sentence->grab().toImage();
        // The accent is green (its green exceeds its red by 84, 93 in the dark look); the muted text and
        // the canvas are grey (by 11 at most), and so is any blend of them.
        int greenest = -255;
        int inked = 0;
        const QColor canvas = host.pixel(sentence, QPoint(0, 0));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                greenest = std::max(greenest, pixel.green() - pixel.red());
                inked += std::abs(pixel.lightness() - canvas.lightness()) > 40 ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 100); // the sentence was drawn
        EXPECT_LT(greenest, 20);
    }
}

TEST(LegalConsentTest, TextsFollowTheAppLanguage) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    RecordingOpener opener;
    LegalLinksView links(QFont(), false, opener, defaults);
    LegalConsentSentence sentence(opener, defaults);
    const QString english = sentence.text();
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(links.privacyLink()->text(), QStringLiteral("Kebijakan Privasi"));
    EXPECT_NE(sentence.text(), english);
    EXPECT_TRUE(sentence.text().contains(QStringLiteral("Ketentuan Layanan")));
}
