/*
 * Tests the helpers that window tests rely on: the searches for cut text, for controls a screen
 * reader cannot name and for focus that cannot be seen, as well as saving pictures and running a
 * test on a chosen screen. The searches are tested by tables. A row's factory puts a widget into a
 * common window, the search runs once over that window, and its faults are matched to the rows by
 * object name and then counted. The focus tests depend on the order of focus and scroll events,
 * and tests that change the application's palette or the environment save the old value first and
 * put it back at the end.
 */
#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/FocusIndicatorWalk.h"
#include "support/OffscreenScreenRun.h"
#include "support/Screenshots.h"

#include "ui/assistant/AssistantSkillPill.h"
#include "ui/design/CorvelBodyText.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/CorvelSwitch.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextField.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/KeyboardFocusRing.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

using namespace corvel;
using test::WidgetFault;

namespace {

const QString kParagraph =
    QStringLiteral("A meeting note keeps what was said, who said it and what was agreed, in a few lines.");

// The fixture's widgets by object name, with the start of what each check says about them (empty: no
// fault). Each stands for one way a text can be cut, or one way it is not.
struct WidgetCase {
    // Becomes the widget's object name and the key its fault is looked up by, so it must be unique
    // within a table.
    const char* name;
    // Returns the widget the fault is expected on, which need not be the one placed: a block
    // inside a scroll area or the edit inside a text field is returned itself.
    std::function<QWidget*(QWidget& root)> make;
    // Compared as a prefix, so measured pixel counts later in the message do not tie the table to
    // one font.
    const char* fault;
};

// Places `widget` in `root` under the widgets already there, with `size` (its size hint when empty).
QWidget* placeInRow(QWidget& root, QWidget* widget, QSize size = {}) {
    int top = 0;
    for (const QWidget* placed : root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // QRect::bottom() is the last row inside the rectangle, hence the 1: a widget at 0 that is
        // 30 high has its bottom at 29, and the next begins at 30. Nested widgets are left out
        // because their geometry is relative to another parent.
        top = qMax(top, placed->geometry().bottom() + 1);
    }
    // Done after the scan, so the widget does not count itself. From here on the root owns it, and
    // the root's show() will show it.
    widget->setParent(&root);
    widget->setGeometry(QRect(QPoint(0, top), size.isEmpty() ? widget->sizeHint() : size));
    return widget;
}

QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

std::map<QString, QString> faultsByName(const QList<WidgetFault>& faults) {
    std::map<QString, QString> byName;
    for (const WidgetFault& fault : faults) {
        // A fault without a widget goes under its path. Two faults of the same name leave one
        // entry here, which is why expectFaults compares the full list's size as well.
        byName[fault.widget ? fault.widget->objectName() : fault.path] = fault.problem;
    }
    return byName;
}

// Builds every case in one shown window and checks that `check` finds exactly the expected faults.
void expectFaults(const std::vector<WidgetCase>& cases,
                  const std::function<QList<WidgetFault>(const QWidget&)>& check) {
    QWidget root;
    // Tall enough for the rows of a table stacked below one another.
    root.resize(400, 2000);
    for (const WidgetCase& c : cases) {
        // Named after the factory returns, so the name given here replaces one the factory may
        // have set.
        c.make(root)->setObjectName(QString::fromLatin1(c.name));
    }
    root.show();
    // The window must be up before the search: for a window not shown yet, the cut text search
    // reports only that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const QList<WidgetFault> faults = check(root);
    const auto found = faultsByName(faults);
    for (const WidgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = found.find(QString::fromLatin1(c.name));
        if (QString::fromLatin1(c.fault).isEmpty()) {
            EXPECT_EQ(it, found.end()) << ::testing::PrintToString(faults);
        } else {
            ASSERT_NE(it, found.end()) << ::testing::PrintToString(faults);
            EXPECT_TRUE(it->second.startsWith(QString::fromLatin1(c.fault))) << it->second.toStdString();
        }
    }
    // The loop looks at the table's names alone. The count catches the rest: a fault on a widget
    // that is in no row, such as a helper's inner part, or a second fault on the same widget.
    EXPECT_EQ(faults.size(),
              std::count_if(cases.begin(), cases.end(), [](const WidgetCase& c) { return *c.fault != 0; }))
        << ::testing::PrintToString(faults);
}

} // namespace

TEST(ClippedTextTest, FindsEachWayATextIsCutAndNothingThatFits) {
    const std::vector<WidgetCase> cases{
        {"fittingLabel", [](QWidget& r) { return placeInRow(r, new QLabel(QStringLiteral("Save"))); }, ""},
        {"narrowLabel",
         [](QWidget& r) {
             // A size hint would always fit, so the cases meant to fail are given a fixed size.
             return placeInRow(r, new QLabel(QStringLiteral("Longer than its room")), {40, 30});
         },
         "text needs"},
        {"richLabel",
         [](QWidget& r) {
             return placeInRow(r, new QLabel(QStringLiteral("<b>Bold and long words</b>")), {40, 30});
         },
         "text needs"},
        {"twoLinesInOneLineLabel",
         [](QWidget& r) {
             // At 200 wide either word has ample room, so the height of 16 for two lines is the
             // one thing wrong.
             return placeInRow(r, new QLabel(QStringLiteral("One\nTwo")), {200, 16});
         },
         "text needs"},
        {"shortWrappedLabel",
         [](QWidget& r) {
             return placeInRow(r, wrapped(kParagraph), {120, 20});
         },
         "wrapped text needs"},
        {"tallWrappedLabel",
         [](QWidget& r) {
             QLabel* label = wrapped(kParagraph);
             // Exactly the height the text asks for at 120 wide: the limit case that must still
             // count as fitting.
             return placeInRow(r, label, {120, label->heightForWidth(120)});
         },
         ""},
        {"longWordLabel",
         [](QWidget& r) {
             // Wrapping cannot break a single word. The height of 200 is plenty, so the fault has
             // to come from the width of 40.
             return placeInRow(r, wrapped(QStringLiteral("Antidisestablishmentarianism")), {40, 200});
         },
         "text needs"},
        {"hiddenLabel",
         [](QWidget& r) {
             QWidget* label = placeInRow(r, new QLabel(kParagraph), {10, 10});
             // An explicit hide() outlasts the root's show(). The text would be badly cut at 10 by
             // 10, but nobody sees it, so it is no fault.
             label->hide();
             return label;
         },
         ""},
        {"narrowPushButton",
         [](QWidget& r) {
             return placeInRow(r, new QPushButton(QStringLiteral("Save changes")), {30, 30});
         },
         "label needs"},
        {"fittingPushButton", [](QWidget& r) { return placeInRow(r, new QPushButton(QStringLiteral("OK"))); },
         ""},
        {"narrowCheckBox",
         [](QWidget& r) {
             return placeInRow(r, new QCheckBox(QStringLiteral("Remember this choice")), {40, 20});
         },
         "label needs"},
        {"narrowCorvelButton",
         [](QWidget& r) {
             // The expected message differs from the plain push button's: this button is judged by
             // the size hint it reports.
             return placeInRow(r, new CorvelButton(QStringLiteral("Start recording")), {50, 32});
         },
         "label (by its size hint) needs"},
        {"fittingCorvelButton",
         [](QWidget& r) { return placeInRow(r, new CorvelButton(QStringLiteral("Go"))); }, ""},
        {"iconOnlyToolButton",
         [](QWidget& r) {
             auto* button = new QToolButton;
             // A QToolButton shows its icon alone unless told otherwise, so this long text is
             // never drawn and cannot be cut.
             button->setText(QStringLiteral("A text an icon-only button never shows"));
             return placeInRow(r, button, {20, 20});
         },
         ""},
        {"shortBodyText",
         [](QWidget& r) {
             // Not a QLabel, yet it must be measured and reported in the same words as a wrapped
             // label.
             return placeInRow(r, new CorvelBodyText(kParagraph), {120, 20});
         },
         "wrapped text needs"},
        {"fittingBodyText",
         [](QWidget& r) {
             auto* text = new CorvelBodyText(kParagraph);
             return placeInRow(r, text, {120, text->heightForWidth(120)});
         },
         ""},
    };
    expectFaults(cases, test::clippedTextFaults);
}

TEST(ClippedTextTest, AWindowNotShownYetIsReportedRatherThanMeasured) {
    QWidget root;
    // Badly cut if it were measured. The single fault names the window itself, which shows that
    // the search stopped there instead of judging sizes no layout has settled.
    placeInRow(root, new QLabel(kParagraph), {10, 10});
    const QList<WidgetFault> faults = test::clippedTextFaults(root);
    ASSERT_EQ(faults.size(), 1);
    EXPECT_EQ(faults[0].path, QStringLiteral("QWidget"));
    EXPECT_TRUE(faults[0].problem.startsWith(QStringLiteral("not shown")));
}

TEST(AccessibilityWalkTest, FindsFocusableWidgetsAScreenReaderCannotNameOrPlace) {
    const std::vector<WidgetCase> cases{
        {"namedButton", [](QWidget& r) { return placeInRow(r, new QPushButton(QStringLiteral("Save"))); },
         ""},
        {"unnamedButton",
         [](QWidget& r) {
             return placeInRow(r, new QPushButton, {30, 30});
         },
         "no accessible name"},
        {"disabledUnnamedButton",
         [](QWidget& r) {
             QWidget* button = placeInRow(r, new QPushButton, {30, 30});
             // Being disabled is no excuse, unlike being hidden in the next case: the control is
             // still on the screen and may be enabled later.
             button->setEnabled(false);
             return button;
         },
         "no accessible name"},
        {"hiddenUnnamedButton",
         [](QWidget& r) {
             QWidget* button = placeInRow(r, new QPushButton, {30, 30});
             button->hide();
             return button;
         },
         ""},
        {"fieldNamedByItsLabel",
         [](QWidget& r) {
             auto* field = new QLineEdit;
             // The ampersand marks the shortcut letter, and the buddy link below lends the label's
             // text to the field as its name. The field has no name of its own, so without the
             // link it would be the fault of the next case.
             auto* label = new QLabel(QStringLiteral("&Title"));
             label->setBuddy(field);
             placeInRow(r, label);
             return placeInRow(r, field, {200, 24});
         },
         ""},
        {"unnamedField",
         [](QWidget& r) {
             return placeInRow(r, new QLineEdit, {200, 24});
         },
         "no accessible name"},
        {"namedIconButton",
         [](QWidget& r) {
             auto* button = new QToolButton;
             button->setAccessibleName(QStringLiteral("Close"));
             return placeInRow(r, button, {24, 24});
         },
         ""},
        {"plainFocusableWidget",
         [](QWidget& r) {
             auto* canvas = new QWidget;
             canvas->setFocusPolicy(Qt::StrongFocus);
             // Named on purpose, so that the missing role is the only thing left to report.
             canvas->setAccessibleName(QStringLiteral("Canvas"));
             return placeInRow(r, canvas, {50, 50});
         },
         "no role of its own"},
        {"focusHandedToAProxy",
         [](QWidget& r) {
             auto* holder = new QWidget;
             // The holder has a focus policy but no name. It passes because the proxy sends the
             // focus on to the inner button, which has one.
             holder->setFocusPolicy(Qt::StrongFocus);
             auto* inner = new QPushButton(QStringLiteral("Inner"), holder);
             holder->setFocusProxy(inner);
             return placeInRow(r, holder, {80, 30});
         },
         ""},
        {"focusableButLeftOut",
         [](QWidget& r) {
             // A decorative mark made clickable without being given back to assistive technology.
             auto* mark = new CorvelSymbolView(QStringLiteral("xmark"), 16, Qt::black);
             mark->setFocusPolicy(Qt::StrongFocus);
             return placeInRow(r, mark, {16, 16});
         },
         "takes focus but is left out"},
    };
    expectFaults(cases, test::accessibilityFaults);
}

// A filled block that takes the focus `policy` allows and draws nothing for it.
QWidget* plainBlock(Qt::FocusPolicy policy) {
    auto* block = new QWidget;
    block->setAutoFillBackground(true);
    block->setFocusPolicy(policy);
    return block;
}

// Scrolls its area when the watched widget takes the focus: the widget into sight, as a scroll area does
// for a control Tab reaches, or out of sight, as a history following its latest entry does.
class ScrollOnFocus final : public QObject {
public:
    // The area is the parent, so the filter lives as long as the area it points to and needs no
    // other owner.
    ScrollOnFocus(QScrollArea* area, bool intoSight)
        : QObject(area)
        , area_(area)
        , intoSight_(intoSight) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            if (intoSight_) {
                // Margins of 0 scroll no further than the widget needs to come fully into sight.
                area_->ensureWidgetVisible(static_cast<QWidget*>(watched), 0, 0);
            } else {
                area_->verticalScrollBar()->setValue(area_->verticalScrollBar()->maximum());
            }
        }
        // The event is passed on, so the watched widget still takes its focus and draws what it
        // draws for it.
        return false;
    }

private:
    QScrollArea* area_;
    bool intoSight_;
};

// What a peeking block's scroll area does when the block takes the focus.
enum class FocusScroll { none, intoSight, away };

// A block peeking 10 pixels into a scroll area.
QWidget* peekingBlock(QWidget& root, bool ringed, FocusScroll scroll) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Keeps the area itself out of the Tab order. It would show no focus and add a fault that
    // belongs to no row.
    area->setFocusPolicy(Qt::NoFocus);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without bars or a frame the viewport is the full 60 by 40 given to the area below, which the
    // peeking depends on.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    // In a viewport 40 high this leaves 200 - 40 = 160 to scroll, more than enough to push the
    // block out at the top.
    content->resize(60, 200);
    QWidget* block = plainBlock(Qt::StrongFocus);
    block->setParent(content);
    // The block covers rows 30 to 59 and the viewport ends at row 39, so 10 rows are in sight
    // before anything scrolls.
    block->setGeometry(0, 30, 60, 30);
    if (ringed) {
        KeyboardFocusRing::attach(block, 6);
    }
    area->setWidget(content);
    if (scroll != FocusScroll::none) {
        // With FocusScroll::none there is no filter, so any scrolling has to come from the scroll
        // area's own answer to Tab.
        block->installEventFilter(new ScrollOnFocus(area, scroll == FocusScroll::intoSight));
    }
    placeInRow(root, area, {60, 40});
    // The block and not the area, so the row's name lands on the control that is judged.
    return block;
}

// Scrolls its area to the end once the events waiting have run, when the watched widget loses the
// focus: a view that settles somewhere else just before the walk reaches its next control.
class ScrollAwayAfterFocusOut final : public QObject {
public:
    explicit ScrollAwayAfterFocusOut(QScrollArea* area)
        : QObject(area)
        , area_(area) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            // Queued, so the scroll runs from the event loop and not in the middle of the focus
            // change. With the area as context the call is dropped if the area is gone by then,
            // and the lambda holds the area, not this filter.
            QMetaObject::invokeMethod(
                area_,
                [area = area_] { area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum()); },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QScrollArea* area_;
};

// A ringed block, then a block peeking into a scroll area that scrolls it out of sight once the walk has
// left the ringed block and before it takes the peeking one's pictures.
QWidget* blockScrolledAwayBeforeItsTurn(QWidget& root) {
    QWidget* before = plainBlock(Qt::StrongFocus);
    // The ring keeps this block free of faults. It has no name in the table, so a fault on it
    // would upset the count.
    KeyboardFocusRing::attach(before, 6);
    placeInRow(root, before, {60, 30});
    // Placed second, so the walk leaves the ringed block just before it comes to this one.
    QWidget* block = peekingBlock(root, false, FocusScroll::away);
    // setWidget() puts the content under the viewport, so the way up is block, content, viewport,
    // scroll area. Another layer in peekingBlock would make this cast give null.
    auto* area = qobject_cast<QScrollArea*>(block->parentWidget()->parentWidget()->parentWidget());
    before->installEventFilter(new ScrollAwayAfterFocusOut(area));
    return block;
}

TEST(FocusIndicatorWalkTest, FindsControlsWhosePixelsDoNotChangeWhenTheyTakeTheFocus) {
    const std::vector<WidgetCase> cases{
        {"designButton", [](QWidget& r) { return placeInRow(r, new CorvelButton(QStringLiteral("Save"))); },
         ""},
        {"plainBlock",
         [](QWidget& r) {
             return placeInRow(r, plainBlock(Qt::StrongFocus), {60, 30});
         },
         "shows no focus"},
        {"blockWithTheRing",
         [](QWidget& r) {
             QWidget* block = plainBlock(Qt::StrongFocus);
             KeyboardFocusRing::attach(block, 6);
             return placeInRow(r, block, {60, 30});
         },
         ""},
        {"clickOnlyBlock",
         [](QWidget& r) {
             // A click can focus it but Tab cannot, so it owes the keyboard no sign of focus.
             return placeInRow(r, plainBlock(Qt::ClickFocus), {60, 30});
         },
         ""},
        {"disabledBlock",
         [](QWidget& r) {
             QWidget* block = plainBlock(Qt::StrongFocus);
             // A disabled widget cannot take the focus, so there is nothing it could show.
             block->setEnabled(false);
             return placeInRow(r, block, {60, 30});
         },
         ""},
        // A control is pictured where the keys show it: scrolled into sight as Tab or its own focus
        // scrolls it, and judged there.
        {"plainBlockScrolledIntoSight",
         [](QWidget& r) { return peekingBlock(r, false, FocusScroll::intoSight); }, "shows no focus"},
        {"ringedBlockScrolledIntoSight",
         [](QWidget& r) { return peekingBlock(r, true, FocusScroll::intoSight); }, ""},
        {"plainBlockTabScrolls", [](QWidget& r) { return peekingBlock(r, false, FocusScroll::none); },
         "shows no focus"},
        {"ringedBlockTabScrolls", [](QWidget& r) { return peekingBlock(r, true, FocusScroll::none); }, ""},
        // A control its focus scrolls out of sight has no pixels to compare: it is passed by.
        {"blockScrolledAway", [](QWidget& r) { return peekingBlock(r, false, FocusScroll::away); }, ""},
        // Out of sight by the time its pictures are taken, it has no pixels to compare.
        {"blockScrolledAwayBeforeItsTurn", blockScrolledAwayBeforeItsTurn, ""},
    };
    expectFaults(cases, test::focusIndicatorFaults);
}

// Places `widget` in `root` under the widgets already there, with room around it for a ring drawn
// outside.
QWidget* placeWithRoom(QWidget& root, QWidget* widget, QSize size = {}) {
    constexpr int kRoom = 10;
    int top = kRoom;
    for (const QWidget* placed : root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // With room on both sides, a first widget 30 high lies at rows 10 to 39 and the next
        // begins at 39 + 1 + 10 = 50. A ring drawn outside one control therefore never touches its
        // neighbour.
        top = qMax(top, placed->geometry().bottom() + 1 + kRoom);
    }
    widget->setParent(&root);
    widget->setGeometry(QRect(QPoint(kRoom, top), size.isEmpty() ? widget->sizeHint() : size));
    return widget;
}

// A primary button ringed inside its edge, as it was: the ring lies on a fill of its own colour.
QWidget* primaryButtonRingedInside() {
    auto* button = new CorvelButton(QStringLiteral("Continue"), CorvelButtonVariant::primary);
    KeyboardFocusRing::attach(button, 8, KeyboardFocusRing::Placement::inside);
    return button;
}

// A switch that is on: its track is filled with the ring's colour.
QWidget* switchOn() {
    auto* toggle = new CorvelSwitch;
    toggle->setChecked(true);
    toggle->setAccessibleName(QStringLiteral("Automatic updates"));
    return toggle;
}

// A skill's chip, tinted in the accent colour the ring shares.
QWidget* accentSkillPill() {
    return new AssistantSkillPill(QStringLiteral("sparkles"), QStringLiteral("Summarise"),
                                  AssistantSkillColor::Accent, false);
}

QWidget* textField(QWidget& root, const char* name) {
    auto* field = new CorvelTextField(CorvelTextField::Size::large);
    // The inner edit takes the focus, so it gets the name. The outer field is returned, and
    // callers fetch the edit from it with findChild().
    field->lineEdit()->setObjectName(QString::fromLatin1(name));
    return placeWithRoom(root, field, {240, 46});
}

// What a person sees of the focus, in both looks: a filled control's ring goes outside it, a text field's
// frame is ringed, and a ring lying on a fill of its own colour, or a caret alone, is not enough.
TEST(FocusIndicatorWalkTest, MeasuresTheFocusAsItIsSeenInBothLooks) {
    const CorvelThemePalettes palettes;
    // The palette belongs to the whole application, so later tests would inherit the last look if
    // it were not put back.
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the table's factories run, so the controls are built in the look they are
        // judged in.
        QApplication::setPalette(palettes.palette(dark));
        const std::vector<WidgetCase> cases{
            {"primaryButton",
             [](QWidget& r) {
                 return placeWithRoom(r, new CorvelButton(QStringLiteral("Start recording"),
                                                          CorvelButtonVariant::primary, true));
             },
             ""},
            {"dangerButton",
             [](QWidget& r) {
                 return placeWithRoom(r, new CorvelButton(QStringLiteral("Sign out everywhere"),
                                                          CorvelButtonVariant::danger, true));
             },
             ""},
            {"secondaryButton",
             [](QWidget& r) { return placeWithRoom(r, new CorvelButton(QStringLiteral("Cancel"))); }, ""},
            {"primaryPill",
             [](QWidget& r) {
                 return placeWithRoom(
                     r, new CorvelPillButton(QStringLiteral("Sign in"), CorvelPillButton::Variant::primary),
                     {240, 46});
             },
             ""},
            {"textField", [](QWidget& r) { return textField(r, "textField")->findChild<QLineEdit*>(); }, ""},
            {"switchOn", [](QWidget& r) { return placeWithRoom(r, switchOn()); }, ""},
            {"accentSkillPill", [](QWidget& r) { return placeWithRoom(r, accentSkillPill()); }, ""},
            {"ringOnItsOwnFill", [](QWidget& r) { return placeWithRoom(r, primaryButtonRingedInside()); },
             "shows too little focus"},
            // Its caret may be in the off half of its blink: no focus or too little, both a fault.
            {"caretOnly",
             [](QWidget& r) {
                 auto* edit = new QLineEdit;
                 // Without its frame the edit has nothing but the caret to mark the focus. The
                 // bare prefix "shows" accepts either of the two messages.
                 edit->setFrame(false);
                 return placeWithRoom(r, edit, {240, 32});
             },
             "shows"},
        };
        expectFaults(cases, test::focusIndicatorFaults);
    }
    // Reached even when a case fails, since an assertion inside expectFaults leaves only that
    // function.
    QApplication::setPalette(saved);
}

// Pictures of the focused filled and tinted controls and text field, to see the rings as a person does.
TEST(FocusIndicatorWalkTest, FocusedFilledControlsAndTextFieldsAreShot) {
    const CorvelThemePalettes palettes;
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        QWidget root;
        root.setAutoFillBackground(true);
        QPalette canvas = root.palette();
        canvas.setColor(QPalette::Window, CorvelTheme::color(CorvelTheme::Role::canvas, dark));
        // The theme's canvas colour is painted behind the controls, so the rings are pictured
        // against the ground they have on a real page.
        root.setPalette(canvas);
        root.resize(260, 300);
        QWidget* const primary = placeWithRoom(
            root, new CorvelButton(QStringLiteral("Start recording"), CorvelButtonVariant::primary, true));
        QWidget* const pill = placeWithRoom(
            root, new CorvelPillButton(QStringLiteral("Sign in"), CorvelPillButton::Variant::primary),
            {240, 46});
        // The edit inside the field, since setFocus() and hasFocus() below are asked of it.
        QWidget* const field = textField(root, "email")->findChild<QLineEdit*>();
        QWidget* const secondary = placeWithRoom(root, new CorvelButton(QStringLiteral("Cancel")));
        QWidget* const toggle = placeWithRoom(root, switchOn());
        QWidget* const skill = placeWithRoom(root, accentSkillPill());
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        QApplication::setActiveWindow(&root);
        // hasFocus() is true only in the active window, and activation may arrive late, so it is
        // waited for.
        ASSERT_TRUE(QTest::qWaitFor([&root] { return QApplication::activeWindow() == &root; }));
        const std::vector<std::pair<QWidget*, QString>> shots{
            {primary, QStringLiteral("focus-primary-button")},
            {pill, QStringLiteral("focus-primary-pill")},
            {field, QStringLiteral("focus-text-field")},
            {secondary, QStringLiteral("focus-secondary-button")},
            {toggle, QStringLiteral("focus-switch-on")},
            {skill, QStringLiteral("focus-skill-pill")}};
        for (const auto& [control, name] : shots) {
            // The window gave its first control the focus as it came up, not by the keyboard.
            control->clearFocus();
            // The preceding clearFocus() matters here: setting the focus on a widget that already
            // has it sends no event, so the Tab reason would be lost and no ring drawn.
            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            QCoreApplication::processEvents();
            // The whole window is saved each time, so a picture also shows that the other controls
            // carry no ring.
            EXPECT_TRUE(test::Screenshots::save(root, QStringLiteral("design"), name, dark))
                << name.toStdString();
        }
    }
    QApplication::setPalette(saved);
}

TEST(FocusIndicatorWalkTest, PutsTheFocusBackAndShowsTheRingOnlyForTheKeyboard) {
    QWidget root;
    root.resize(200, 100);
    auto* first = new CorvelButton(QStringLiteral("First"));
    auto* second = new CorvelButton(QStringLiteral("Second"));
    placeInRow(root, first);
    placeInRow(root, second);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QApplication::setActiveWindow(&root);
    second->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(second->hasFocus());
    // The second button with the focus but without a ring: the picture the keyboard's focus is
    // compared with further down.
    const QImage clicked = second->grab().toImage();
    EXPECT_FALSE(KeyboardFocusRing::of(second)->isShowing()) << "a click shows no ring";

    // The walk focuses controls itself, so it has to remember who had the focus. The next line
    // checks that the second button got it back.
    EXPECT_THAT(test::focusIndicatorFaults(root), ::testing::IsEmpty());
    EXPECT_TRUE(second->hasFocus());

    second->clearFocus();
    // The button already held the focus from the click. It is cleared first so that this counts as
    // a new focus with a new reason.
    second->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(KeyboardFocusRing::of(second)->isShowing());
    EXPECT_NE(second->grab().toImage(), clicked);
    // The window handing the focus back keeps the keyboard's ring.
    second->clearFocus();
    // Shows that the ring really went away, so the last check can pass only if the ring comes
    // back.
    EXPECT_FALSE(KeyboardFocusRing::of(second)->isShowing());
    // This reason alone says nothing about the keyboard. The ring returns because the focus before
    // it came by Tab; after a click it should not be expected.
    second->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(KeyboardFocusRing::of(second)->isShowing());
}

TEST(AccessibilityWalkTest, NamesEachOffenderByItsPathUnderTheRoot) {
    QWidget root;
    auto* page = new QWidget(&root);
    page->setObjectName(QStringLiteral("page"));
    new QPushButton(QStringLiteral("First"), page);
    new QPushButton(page);
    // Nothing here was ever shown, and the unnamed button is still found: this search passes over
    // a widget that was hidden itself, not one whose window is merely not up. The walk starts at
    // the page, so the path does not mention the window.
    const QList<WidgetFault> faults = test::accessibilityFaults(*page);
    ASSERT_EQ(faults.size(), 1) << ::testing::PrintToString(faults);
    // The index counts from 0 among the page's buttons, so [1] is the second one, the one without
    // text.
    EXPECT_EQ(faults[0].path, QStringLiteral("QWidget#page/QPushButton[1]"));
    EXPECT_EQ(faults[0].problem, QStringLiteral("no accessible name"));
    EXPECT_THAT(::testing::PrintToString(faults),
                ::testing::HasSubstr("QWidget#page/QPushButton[1]: no accessible name"));
}

TEST(ScreenshotsTest, NamesPicturesByLookRatioAndPlatformAndWritesThemUnderTheirTable) {
    // Pictures made under xcb get a suffix of their own, so they do not overwrite those of another
    // platform, whose fonts and drawing may differ.
    const QString platform =
        QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("-xvfb") : QString();
    struct Case {
        const char* name;
        bool dark;
        qreal ratio;
        const char* file;
    };
    // A ratio of 1 leaves no mark in the name; others are written as they are, as in @2x and
    // @1.5x.
    for (const Case& c :
         {Case{"empty", false, 1, "empty-light"}, Case{"empty-id", true, 2, "empty-id-dark@2x"},
          Case{"list", false, 1.5, "list-light@1.5x"}}) {
        EXPECT_EQ(test::Screenshots::fileName(QString::fromLatin1(c.name), c.dark, c.ratio),
                  QString::fromLatin1(c.file) + platform + QStringLiteral(".png"));
    }

    QTemporaryDir folder;
    // qgetenv() gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing. The isNull() test at the end needs that difference to restore either state.
    const QByteArray saved = qgetenv("CORVEL_SCREENSHOT_DIR");
    qputenv("CORVEL_SCREENSHOT_DIR", folder.path().toUtf8());
    QLabel widget(QStringLiteral("Picture"));
    widget.resize(60, 20);
    EXPECT_TRUE(test::Screenshots::save(widget, QStringLiteral("home"), QStringLiteral("label"), true));
    // The expected place is put together by hand: the table's name as a folder, then the file name
    // for the widget's own pixel ratio.
    const QString written =
        QDir(folder.filePath(QStringLiteral("home")))
            .filePath(test::Screenshots::fileName(QStringLiteral("label"), true, widget.devicePixelRatioF()));
    // The file holds device pixels: a widget of 60 by 20 gives 120 by 40 at a ratio of 2.
    EXPECT_EQ(QImage(written).size(), QSize(60, 20) * widget.devicePixelRatioF()) << written.toStdString();
    // A null image cannot be written. The failure must come back as a result that names the
    // picture, so a failing run tells which one is missing.
    const ::testing::AssertionResult failed =
        test::Screenshots::save(QImage(), QStringLiteral("home"), QStringLiteral("nothing"), false);
    EXPECT_FALSE(failed);
    EXPECT_THAT(failed.message(), ::testing::HasSubstr("nothing-light"));
    if (saved.isNull()) {
        qunsetenv("CORVEL_SCREENSHOT_DIR");
    } else {
        qputenv("CORVEL_SCREENSHOT_DIR", saved);
    }
}

TEST(OffscreenScreenRunTest, ScreensReadBackFromTheirText) {
    using Screen = test::OffscreenScreenRun::Screen;
    // The extra brackets keep the commas of the braced value from being read as further macro
    // arguments.
    EXPECT_EQ(Screen::fromText(QStringLiteral("994x620@2")), (Screen{{994, 620}, 2}));
    EXPECT_EQ(Screen::fromText(QStringLiteral("1280x800@1.5")), (Screen{{1280, 800}, 1.5}));
    EXPECT_EQ((Screen{{1600, 1000}, 1}).text(), QStringLiteral("1600x1000@1"));
    // A text is taken whole or not at all: a missing width, a missing ratio or a letter after the
    // ratio gives no screen instead of a guessed one.
    for (const char* text : {"", "994x620", "x620@2", "994x620@", "994x620@2x"}) {
        EXPECT_EQ(Screen::fromText(QString::fromLatin1(text)), std::nullopt) << text;
    }
}

// The window and its pictures get the chosen screen's size and pixel ratio.
TEST(OffscreenScreenRunTest, TheChildRunsOnTheChosenScreen) {
    // This body runs in two roles. With no chosen screen it is the parent, which starts the same
    // test once for each of two screens and returns; in the child the screen is set and the checks
    // below run.
    const std::optional<test::OffscreenScreenRun::Screen> screen = test::OffscreenScreenRun::current();
    if (!screen) {
        test::OffscreenScreenRun::runCurrentTest({{994, 620}, 2});
        test::OffscreenScreenRun::runCurrentTest({{1600, 1000}, 1});
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // The size is in logical pixels, so it equals the chosen size whatever the ratio is.
    EXPECT_EQ(QGuiApplication::primaryScreen()->size(), screen->size);
    EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), screen->pixelRatio);
    QWidget window;
    window.resize(screen->size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), screen->size);
    const QImage picture = window.grab().toImage();
    // The picture is in device pixels: 994 by 620 at a ratio of 2 gives 1988 by 1240.
    EXPECT_EQ(picture.size(), screen->size * screen->pixelRatio);
    EXPECT_EQ(picture.devicePixelRatio(), screen->pixelRatio);
}

TEST(OffscreenScreenRunTest, AFailureInTheChildFailsTheTest) {
    // Asked first, so that the child fails here and never starts a child of its own.
    if (test::OffscreenScreenRun::current()) {
        FAIL() << "failing in the child on purpose";
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "child runs start from the offscreen run";
    }
    // Passes only if the parent reports one non-fatal failure whose text holds these words.
    // Without this test, a helper that ignored its child's result would make the screen test above
    // pass whatever happened in the child.
    EXPECT_NONFATAL_FAILURE(test::OffscreenScreenRun::runCurrentTest({{320, 200}, 1}), "did not pass");
}
