/*
 * Builds the design controls inside a light or a dark Host and checks them two ways: the colours,
 * sizes and fonts a control reports, and the pixels it paints. Expected colours come from
 * CorvelTheme through role(), so a test names a theme role rather than a number, and translucent
 * colours are blended over the host background before a pixel is compared. States are set directly
 * on the buttons, by synthetic enter and leave events, or by QTest input. Pill easings are moved
 * by setting their time, while the press test of CorvelButton waits for its animation to run.
 */
#include "DesignTestSupport.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/CorvelSectionLabel.h"
#include "ui/design/CorvelStatusPill.h"
#include "ui/design/CorvelTextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

using namespace corvel;
using corvel::test::Host;
using corvel::test::near;
using Role = CorvelTheme::Role;

namespace {

// The looks a table row can ask for. They exclude one another: a resting button is enabled and up,
// and a disabled one is never down as well.
enum class State { resting, pressed, disabled };

// Gives the expected colour of a theme role. The opacity replaces the alpha of the theme colour
// instead of scaling it, so the default of 1.0 yields a fully opaque colour. With a fractional
// opacity, compare through rgba(): QColor equality looks at 16-bit channels, while rgba() reduces
// each to 8 bits.
QColor role(Role which, bool dark, qreal opacity = 1.0) {
    QColor color = CorvelTheme::color(which, dark);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Qt::transparent is black with alpha 0, so a comparison through rgba() expects all four channels
// to be zero. It lives at namespace scope because the table lambdas must stay free of captures to
// convert to function pointers.
const QColor kClear(Qt::transparent);

// Puts a button into one state without any input events. Both flags are written on every call, so
// no flag is left over from an earlier state. setDown() emits neither pressed() nor clicked().
void setState(QAbstractButton& button, State state) {
    button.setEnabled(state != State::disabled);
    button.setDown(state == State::pressed);
}

// Delivers the enter event directly, so hovering does not depend on where the real pointer is.
// sendEvent() is synchronous: the widget has handled the event when this returns, which is also
// why the event may live on the stack.
void sendEnter(QWidget& widget) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&widget, &enter);
}

// The counterpart of sendEnter(). A leave event carries no position, so a plain QEvent is enough.
void sendLeave(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

} // namespace

// Each row of the table is checked in both looks, first through the colour getters and then
// through two painted pixels, so a control that reports the right colour but paints another one
// fails.
TEST(CorvelButtonTest, FillBorderAndLabelFollowTheTablesInBothLooks) {
    // One variant in one state. The colours are functions of the dark flag rather than values, so
    // a single row serves both looks.
    struct Case {
        CorvelButtonVariant variant;
        State state;
        QColor (*fill)(bool);
        QColor (*border)(bool);
        QColor (*label)(bool);
    };
    // Pressing changes the fill and leaves border and label as they were. When disabled, primary
    // and danger share the muted fill with the normal border, while ghost stays clear and just
    // mutes its label. The pressed danger fill is the error colour at 0.82 opacity, so what is
    // painted depends on the background behind it.
    const Case cases[] = {
        {CorvelButtonVariant::primary, State::resting, [](bool d) { return role(Role::accent, d); },
         [](bool d) { return role(Role::accent, d); },
         [](bool d) { return role(Role::accentForeground, d); }},
        {CorvelButtonVariant::primary, State::pressed, [](bool d) { return role(Role::accentPressed, d); },
         [](bool d) { return role(Role::accent, d); },
         [](bool d) { return role(Role::accentForeground, d); }},
        {CorvelButtonVariant::primary, State::disabled, [](bool d) { return role(Role::muted, d); },
         [](bool d) { return role(Role::border, d); }, [](bool d) { return role(Role::textMuted, d); }},
        {CorvelButtonVariant::secondary, State::resting, [](bool d) { return role(Role::toolbarControl, d); },
         [](bool d) { return role(Role::border, d); }, [](bool d) { return role(Role::text, d); }},
        {CorvelButtonVariant::secondary, State::pressed,
         [](bool d) { return role(Role::toolbarControlHover, d); },
         [](bool d) { return role(Role::border, d); }, [](bool d) { return role(Role::text, d); }},
        {CorvelButtonVariant::ghost, State::resting, [](bool) { return kClear; }, [](bool) { return kClear; },
         [](bool d) { return role(Role::text, d); }},
        {CorvelButtonVariant::ghost, State::pressed,
         [](bool d) { return role(Role::toolbarControlHover, d); }, [](bool) { return kClear; },
         [](bool d) { return role(Role::text, d); }},
        {CorvelButtonVariant::ghost, State::disabled, [](bool) { return kClear; },
         [](bool) { return kClear; }, [](bool d) { return role(Role::textMuted, d); }},
        {CorvelButtonVariant::danger, State::resting, [](bool d) { return role(Role::error, d); },
         [](bool d) { return role(Role::error, d); }, [](bool d) { return role(Role::errorForeground, d); }},
        {CorvelButtonVariant::danger, State::pressed, [](bool d) { return role(Role::error, d, 0.82); },
         [](bool d) { return role(Role::error, d); }, [](bool d) { return role(Role::errorForeground, d); }},
        {CorvelButtonVariant::danger, State::disabled, [](bool d) { return role(Role::muted, d); },
         [](bool d) { return role(Role::border, d); }, [](bool d) { return role(Role::textMuted, d); }},
    };
    for (const bool dark : {false, true}) {
        for (const Case& c : cases) {
            // The enums are printed as numbers because scoped enums have no stream output of their
            // own. State 0 is resting, 1 is pressed and 2 is disabled.
            SCOPED_TRACE(testing::Message() << "variant " << static_cast<int>(c.variant) << " state "
                                            << static_cast<int>(c.state) << (dark ? " dark" : " light"));
            // A new host for each case keeps earlier buttons out of the pixels sampled here.
            Host host(dark);
            auto* button = host.place(new CorvelButton(QStringLiteral("Save"), c.variant), QSize(120, 32));
            setState(*button, c.state);
            const QColor fill = c.fill(dark);
            EXPECT_EQ(button->fillColor().rgba(), fill.rgba());
            EXPECT_EQ(button->borderColor().rgba(), c.border(dark).rgba());
            EXPECT_EQ(button->labelColor().rgba(), c.label(dark).rgba());
            // Painted: the fill inside the border, away from the corners and the label.
            EXPECT_TRUE(near(host.pixel(button, QPoint(4, 16)), test::blended(fill, host.background())));
            // The button is 120 wide, so (60, 0) is the middle of its top edge, clear of the
            // rounded corners. With a visible border that pixel has the border colour.
            if (c.border(dark).alpha() > 0) {
                EXPECT_TRUE(near(host.pixel(button, QPoint(60, 0)), c.border(dark)));
            } else {
                // Without a border the fill reaches the edge. For the resting ghost the blend
                // gives the plain host background, for the pressed one the hover fill.
                EXPECT_TRUE(near(host.pixel(button, QPoint(60, 0)), test::blended(fill, host.background())));
            }
        }
    }
}

// Checks the size hint against measured text, then the painting of a label that has too little
// room.
TEST(CorvelButtonTest, SizesPaddingAndOneElidedLine) {
    // The third argument chooses the compact form, which is 28 high instead of 32 and uses a 12
    // pixel font instead of 13.
    CorvelButton regular(QStringLiteral("Save"), CorvelButtonVariant::primary, false);
    CorvelButton compact(QStringLiteral("Save"), CorvelButtonVariant::primary, true);
    EXPECT_EQ(regular.sizeHint().height(), 32);
    EXPECT_EQ(compact.sizeHint().height(), 28);
    // The side padding, and the whole label fits at the size hint (measured in fractions of a pixel).
    for (const QString& label : {QStringLiteral("Save"), QStringLiteral("Secondary"), QStringLiteral("Ghost"),
                                 QStringLiteral("Delete")}) {
        SCOPED_TRACE(label.toStdString());
        for (CorvelButton* button : {&regular, &compact}) {
            // The same two buttons are reused for each label, so this also requires the size hint
            // to follow a changed text.
            button->setText(label);
            const qreal labelWidth = QFontMetricsF(button->font()).horizontalAdvance(label);
            const int padding = button->isCompact() ? 9 : 12;
            // Together the two bounds ask for the text width rounded up to a whole pixel and no
            // more. For a label measuring 29.4 the room must be 30, which makes the hint 30 + 2 *
            // 12 = 54 for a regular button and 30 + 2 * 9 = 48 for a compact one.
            EXPECT_GE(button->sizeHint().width() - 2 * padding, labelWidth);
            EXPECT_LT(button->sizeHint().width() - 2 * padding, labelWidth + 1);
        }
    }
    EXPECT_EQ(regular.font().pixelSize(), 13);
    EXPECT_EQ(compact.font().pixelSize(), 12);
    EXPECT_EQ(regular.font().weight(), QFont::Medium);

    // A label wider than the button is cut to one line: nothing is painted below the line.
    Host host(false);
    auto* narrow = host.place(
        new CorvelButton(QStringLiteral("A very long label that cannot fit"), CorvelButtonVariant::ghost),
        QSize(60, 32));
    // A resting ghost button has neither fill nor border, so the middle of its bottom row, y = 31
    // of 32, shows the host background unless text has been painted there.
    const QImage image = host.grab(narrow->geometry()).toImage();
    EXPECT_TRUE(near(image.pixelColor(30, 31), host.background()));
}

// This test lets the press animation run in real time. The 5000 ms are an upper limit, since
// qWaitFor() returns as soon as its condition holds.
TEST(CorvelButtonTest, PressingShrinksWithAnEaseAndReleasingRestores) {
    Host host(false);
    auto* button = host.place(new CorvelButton(QStringLiteral("Go"), CorvelButtonVariant::primary));
    host.show();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button->isDown());
    // Waiting runs the event loop, which is what moves the animation on. The scale has to come
    // down to about 0.98, and the small margin absorbs rounding in the eased value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->pressScale() <= 0.9801; }, 5000));
    // The spy is attached while the button is held down, so the count of 1 below belongs to the
    // release.
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // The release has to land inside the button, because QAbstractButton emits no click when the
    // pointer is let go outside it.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->pressScale() >= 0.9999; }, 5000));
}

namespace {

// Runs an easing to its end in one step: the end value is what the colours settle on, and no test
// waits for the clock.
void finish(QVariantAnimation* animation) {
    // Reaching the duration also stops a running animation in Qt, so the next change of state
    // starts from a settled value.
    animation->setCurrentTime(animation->duration());
}

} // namespace

// A pill has two easings. In a secondary pill the fill follows the active one, which hovering or
// pressing starts, and the border follows the hover one. Each step below finishes the easings it
// needs before reading a settled colour.
TEST(CorvelPillButtonTest, HoverAndKeyPressEaseFillAndBorderToWhatTheTablesSay) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Host host(dark);
        auto* secondary =
            host.place(new CorvelPillButton(QStringLiteral("Continue"), CorvelPillButton::Variant::secondary),
                       QSize(300, 46));
        // These resting colours are the starting point for the easings below.
        EXPECT_EQ(secondary->fillColor(), role(Role::toolbarControl, dark));
        EXPECT_EQ(secondary->borderColor(), role(Role::inputBorder, dark));

        // Hovering starts an ease-out of 0.14 s from the resting colours towards the hover ones.
        sendEnter(*secondary);
        EXPECT_TRUE(secondary->isHovering());
        // Hovering counts as active too, so one enter event starts both easings.
        for (QVariantAnimation* easing : {secondary->hoverAnimation(), secondary->activeAnimation()}) {
            EXPECT_EQ(easing->state(), QAbstractAnimation::Running);
            EXPECT_EQ(easing->endValue().toReal(), 1.0);
            EXPECT_EQ(easing->duration(), 140);
            EXPECT_EQ(easing->easingCurve().type(), QEasingCurve::OutCubic);
        }
        // No time has passed for the animations, as the event loop has not run since the enter
        // event, so the fill must still be the resting one and not jump.
        EXPECT_EQ(secondary->fillColor(), role(Role::toolbarControl, dark));
        // Half of the 140 ms is not half of the change: the ease-out cubic gives 1 - 0.5^3 = 0.875
        // at this point. The checks therefore ask just for a colour that differs from both ends.
        secondary->hoverAnimation()->setCurrentTime(70);
        secondary->activeAnimation()->setCurrentTime(70);
        const QColor halfway = secondary->fillColor();
        EXPECT_NE(halfway, role(Role::toolbarControl, dark));
        EXPECT_NE(halfway, role(Role::toolbarControlHover, dark));
        finish(secondary->hoverAnimation());
        finish(secondary->activeAnimation());
        EXPECT_EQ(secondary->fillColor(), role(Role::toolbarControlHover, dark));
        // The hovered border is translucent at 0.55, so it is compared after both sides are
        // reduced to 8 bits per channel.
        EXPECT_EQ(secondary->borderColor().rgba(), role(Role::textMuted, dark, 0.55).rgba());
        EXPECT_TRUE(near(host.pixel(secondary, QPoint(150, 23)), role(Role::toolbarControlHover, dark)));

        // Leaving eases back from where the colour is.
        sendLeave(*secondary);
        EXPECT_EQ(secondary->hoverAnimation()->endValue().toReal(), 0.0);
        // The way back starts at the progress reached so far, which is 1.0 here because the easing
        // had been finished.
        EXPECT_EQ(secondary->hoverAnimation()->startValue().toReal(), 1.0);
        finish(secondary->hoverAnimation());
        finish(secondary->activeAnimation());
        EXPECT_EQ(secondary->fillColor(), role(Role::toolbarControl, dark));

        // Pressed by the keyboard, not hovered: the hover fill, the resting border.
        secondary->setFocus();
        // QAbstractButton goes down when Space is pressed and clicks when it is released, so
        // between the two the pill is pressed without being hovered.
        QTest::keyPress(secondary, Qt::Key_Space);
        EXPECT_TRUE(secondary->isDown());
        EXPECT_EQ(secondary->activeAnimation()->endValue().toReal(), 1.0);
        // Finishing the active easing alone brings the fill to its hover colour. The border stays
        // at rest because no enter event has arrived since the leave.
        finish(secondary->activeAnimation());
        EXPECT_EQ(secondary->fillColor(), role(Role::toolbarControlHover, dark));
        EXPECT_EQ(secondary->borderColor(), role(Role::inputBorder, dark));
        EXPECT_TRUE(near(host.pixel(secondary, QPoint(150, 0)), role(Role::inputBorder, dark)));
        // Lets the button up again, so the key does not stay held while the next pill is checked.
        QTest::keyRelease(secondary, Qt::Key_Space);

        // No variant is passed, and the label colour below shows that the default is the primary
        // one.
        auto* primary = host.place(new CorvelPillButton(QStringLiteral("Sign in")), QSize(300, 46));
        EXPECT_EQ(primary->labelColor(), role(Role::accentForeground, dark));
        sendEnter(*primary);
        // For a primary pill the active easing alone carries both fill and border to
        // accentPressed.
        finish(primary->activeAnimation());
        EXPECT_EQ(primary->fillColor(), role(Role::accentPressed, dark));
        EXPECT_EQ(primary->borderColor(), role(Role::accentPressed, dark));
        // Disabled colours do not ease.
        primary->setEnabled(false);
        // No leave event has been sent, so the disabled colours have to win over the hover ones.
        EXPECT_EQ(primary->fillColor(), role(Role::muted, dark));
        EXPECT_EQ(primary->borderColor(), role(Role::border, dark));
        EXPECT_EQ(primary->labelColor(), role(Role::textMuted, dark));
    }
}

// The pill is used without a host here, since this is about its geometry and hit area rather than
// its painting.
TEST(CorvelPillButtonTest, FillsTheOfferedWidthAtLeastFortySixHighAndOnlyTheCapsuleClicks) {
    CorvelPillButton pill(QStringLiteral("Go"));
    EXPECT_EQ(pill.sizeHint().height(), 46);
    EXPECT_EQ(pill.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(pill.font().pixelSize(), 14);
    pill.resize(300, 46);
    QSignalSpy clicked(&pill, &QAbstractButton::clicked);
    // A capsule 46 high has ends of radius 23. The point (1, 1) is 22 away from the centre of the
    // left end in each direction, about 31 in a straight line, so it lies inside the widget's
    // rectangle but outside the shape. QTest hands the event straight to the widget, which must
    // reject the click itself.
    QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1)); // outside the rounded end
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(150, 23));
    EXPECT_EQ(clicked.count(), 1);
}

// Selected and pressed share a fill, but the glyph turns to the text colour when selected and
// stays muted when pressed.
TEST(CorvelIconButtonTest, SelectedAndPressedLookAlikeButOnlyPressedShrinks) {
    for (const bool dark : {false, true}) {
        Host host(dark);
        auto* selected =
            host.place(new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("xmark"))));
        selected->setSelected(true);
        auto* pressed = new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("xmark")));
        // Moved aside so that it does not cover the selected button, whose pixels are read below.
        host.place(pressed)->move(60, 10);
        // The scale is read right after this call without running the event loop, so an icon
        // button takes its pressed scale of 0.96 at once, unlike the eased CorvelButton.
        pressed->setDown(true);
        EXPECT_EQ(selected->size(), QSize(32, 32));
        EXPECT_EQ(selected->fillColor(), role(Role::toolbarControlHover, dark));
        EXPECT_EQ(pressed->fillColor(), role(Role::toolbarControlHover, dark));
        EXPECT_EQ(selected->labelColor(), role(Role::text, dark));
        EXPECT_EQ(pressed->labelColor(), role(Role::textMuted, dark));
        EXPECT_EQ(selected->pressScale(), 1.0);
        EXPECT_EQ(pressed->pressScale(), 0.96);
        // (4, 16) lies inside the border and left of the centred glyph, and (16, 0) is the middle
        // of the top edge.
        EXPECT_TRUE(near(host.pixel(selected, QPoint(4, 16)), role(Role::toolbarControlHover, dark)));
        EXPECT_TRUE(near(host.pixel(selected, QPoint(16, 0)), role(Role::border, dark)));
        // Disabled changes no colour.
        selected->setEnabled(false);
        EXPECT_EQ(selected->fillColor(), role(Role::toolbarControlHover, dark));
    }
}

// Size and radius belong to the field itself, while font, text colour and typing go through the
// QLineEdit inside it.
TEST(CorvelTextFieldTest, RegularAndLargeFieldsHaveTheirHeightRadiusAndColours) {
    for (const bool dark : {false, true}) {
        Host host(dark);
        auto* regular = host.place(new CorvelTextField(CorvelTextField::Size::regular), QSize(200, 32));
        auto* large = host.place(new CorvelTextField(CorvelTextField::Size::large), QSize(200, 46));
        // Moved below the regular field, so the two do not overlap when pixels are sampled.
        large->move(10, 100);
        EXPECT_EQ(regular->minimumSizeHint().height(), 32);
        EXPECT_EQ(large->minimumSizeHint().height(), 46);
        EXPECT_EQ(regular->radius(), 8);
        EXPECT_EQ(large->radius(), 12);
        EXPECT_EQ(regular->lineEdit()->font().pixelSize(), 13);
        EXPECT_EQ(large->lineEdit()->font().pixelSize(), 14);
        EXPECT_EQ(regular->lineEdit()->palette().color(QPalette::Text), role(Role::text, dark));
        EXPECT_TRUE(near(host.pixel(regular, QPoint(100, 0)), role(Role::inputBorder, dark)));
        EXPECT_TRUE(near(host.pixel(regular, QPoint(3, 16)), role(Role::surface, dark)));
        // At (3, 3) a radius of 12 leaves the host showing, a radius of 8 does not.
        EXPECT_TRUE(near(host.pixel(large, QPoint(1, 1)), host.background(), 12));
        // Halfway down the 46 high field the corners of radius 12 no longer cut into the left
        // side, so a point 8 pixels in shows the surface.
        EXPECT_TRUE(near(host.pixel(large, QPoint(8, 23)), role(Role::surface, dark)));
        // The keys go to the inner line edit, since that is the widget that receives text.
        QTest::keyClicks(regular->lineEdit(), QStringLiteral("hello"));
        EXPECT_EQ(regular->lineEdit()->text(), QStringLiteral("hello"));
    }
}

TEST(CorvelCardTest, CardsStatusPillsAndSectionLabels) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Host host(dark);
        // 12 is the padding around the content, and a radius of 0 gives square corners.
        auto* square = host.place(new CorvelCard(12, Role::surfaceRaised, 0), QSize(100, 60));
        auto* content = new QLabel(QStringLiteral("inside"));
        square->setContent(content);
        // Forces the layout to run now. Otherwise the content would keep its old geometry until
        // the event loop handled the layout request.
        square->layout()->activate();
        EXPECT_EQ(content->geometry().topLeft(), QPoint(12, 12));
        // Square corners with a 1-point inner border.
        EXPECT_TRUE(near(host.pixel(square, QPoint(0, 0)), role(Role::border, dark)));
        // One pixel further in along the diagonal is already the fill, so the border is exactly
        // one pixel thick.
        EXPECT_TRUE(near(host.pixel(square, QPoint(1, 1)), role(Role::surfaceRaised, dark)));

        auto* pill = host.place(new CorvelStatusPill(QStringLiteral("Quota"), QString(), Role::warning));
        pill->move(10, 100);
        EXPECT_EQ(pill->height(), 24);
        EXPECT_EQ(pill->font().pixelSize(), 11);
        // y = 2 is below the border and above the text, so this pixel holds the tinted fill alone.
        const QColor inside = host.pixel(pill, QPoint(pill->width() / 2, 2));
        EXPECT_TRUE(near(inside, test::blended(role(Role::warning, dark, 0.1), host.background()), 3));
        // The translucent border is painted over the tinted fill, so two blends are needed: 0.1 of
        // the warning colour over the host, then 0.16 over that. The host keeps 0.9 * 0.84 = 0.756
        // of its weight, and the warning colour makes up the other 0.244.
        EXPECT_TRUE(near(host.pixel(pill, QPoint(pill->width() / 2, 0)),
                         test::blended(role(Role::warning, dark, 0.16),
                                       test::blended(role(Role::warning, dark, 0.1), host.background())),
                         3));
        // This pill is measured through its size hint and never placed in the host, so it has no
        // parent to free it and the test deletes it.
        auto* withSymbol =
            new CorvelStatusPill(QStringLiteral("Quota"), QStringLiteral("info.circle"), Role::warning);
        EXPECT_GT(withSymbol->sizeHint().width(), pill->width());
        EXPECT_EQ(withSymbol->sizeHint().height(), 24);
        delete withSymbol;

        // The title contains markup on purpose: as plain text its tags are shown literally. The
        // height of 10 asked for here is below the minimum the label must report.
        auto* section = host.place(new CorvelSectionLabel(QStringLiteral("<b>Recent</b>")), QSize(400, 10));
        section->move(10, 150);
        EXPECT_GE(section->minimumHeight(), 20);
        EXPECT_EQ(section->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(section->titleLabel()->font().pixelSize(), 11);
        EXPECT_EQ(section->titleLabel()->palette().color(QPalette::WindowText), role(Role::textMuted, dark));
        EXPECT_EQ(section->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
}

// Qt sets WA_SetCursor when a widget gets a cursor of its own and clears it on unsetCursor(). The
// attribute is checked because cursor() on a widget without its own cursor answers with an
// inherited one.
TEST(ClickableCursorTest, ThePointingHandFollowsTheEnabledFlag) {
    Host host(false);
    auto* button = host.place(new CorvelButton(QStringLiteral("Go")));
    EXPECT_TRUE(button->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    button->setEnabled(false);
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetCursor));
    button->setEnabled(true);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    // Disabling an ancestor disables the button too.
    host.setEnabled(false);
    // Qt passes the change on to children, so the button has to react to its effective enabled
    // state, not just to calls on itself.
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetCursor));
    host.setEnabled(true);
    // The button was not disabled explicitly, so enabling the host enables it again and the hand
    // must return.
    EXPECT_TRUE(button->testAttribute(Qt::WA_SetCursor));
}
