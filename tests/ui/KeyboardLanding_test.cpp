#include "support/FocusAnnouncements.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/CorvelSwitch.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/LinkFocusAnnouncer.h"
#include "ui/design/PopupAccessibility.h"
#include "ui/design/ReturnPressesButtons.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace corvel;
using test::FocusAnnouncements;

namespace {

// A shown, active window to put controls in.
class ActiveWindow {
public:
    ActiveWindow() {
        window_.resize(320, 240);
        new QVBoxLayout(&window_);
    }

    template <typename Widget>
    Widget* add(Widget* widget) {
        window_.layout()->addWidget(widget);
        return widget;
    }

    bool show() {
        window_.show();
        // The test X server runs no window manager: the window is made the active one directly.
        QApplication::setActiveWindow(&window_);
        return QTest::qWaitForWindowExposed(&window_) && window_.isActiveWindow();
    }

    QWidget& window() { return window_; }

private:
    QWidget window_;
};

} // namespace

// Return and Enter press a focused button as Space does; a button that holds a choice keeps Space alone.
TEST(KeyboardLandingTest, ReturnPressesAFocusedButtonButChangesNoChoice) {
    ReturnPressesButtons::install();
    struct Case {
        const char* what;
        std::function<QAbstractButton*()> make;
        bool pressed;
    };
    const Case cases[] = {
        {"button", [] { return new CorvelButton(QStringLiteral("Continue"), CorvelButtonVariant::primary); },
         true},
        {"pill button",
         [] {
             return new CorvelPillButton(QStringLiteral("Start using Corvel"),
                                         CorvelPillButton::Variant::primary);
         },
         true},
        {"icon button",
         [] { return new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("xmark"))); }, true},
        {"switch", [] { return new CorvelSwitch; }, false},
    };
    for (const Case& kind : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(kind.what) + (key == Qt::Key_Return ? " Return" : " Enter"));
            ActiveWindow window;
            QAbstractButton* const button = window.add(kind.make());
            button->setAccessibleName(QStringLiteral("Control"));
            ASSERT_TRUE(window.show());
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(button->hasFocus());
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            const bool checked = button->isChecked();
            QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(clicked.size(), kind.pressed ? 1 : 0);
            EXPECT_EQ(button->isChecked(), checked);
            // With a modifier held the key is the window's, not the button's.
            QTest::keyClick(button, key, Qt::ControlModifier);
            EXPECT_EQ(clicked.size(), kind.pressed ? 1 : 0);
        }
    }
}

// A control the window lands on before it shows (a page just built) takes the focus as it shows, and
// is heard then, never while hidden; a user who moved the focus meanwhile keeps it where they put it.
TEST(KeyboardLandingTest, ALandingOnAHiddenControlWaitsUntilItShows) {
    for (const bool userMoves : {false, true}) {
        SCOPED_TRACE(userMoves ? "the user moved on" : "nothing moved");
        ActiveWindow window;
        auto* const elsewhere =
            window.add(new CorvelButton(QStringLiteral("Elsewhere"), CorvelButtonVariant::secondary));
        auto* const page = window.add(new QWidget);
        page->hide();
        auto* const target =
            new CorvelButton(QStringLiteral("First"), CorvelButtonVariant::primary, false, page);
        ASSERT_TRUE(window.show());
        // The window gave its first control the focus as it showed: the landing starts from nowhere.
        if (QWidget* const focused = QApplication::focusWidget(); focused != nullptr) {
            focused->clearFocus();
        }

        FocusAnnouncements heard;
        KeyboardFocusRing::land(target);
        EXPECT_FALSE(target->hasFocus());
        EXPECT_TRUE(KeyboardFocusRing::isLandingWaiting());
        EXPECT_THAT(heard.names(), ::testing::IsEmpty());
        if (userMoves) {
            elsewhere->setFocus(Qt::TabFocusReason);
        }
        page->show();
        EXPECT_FALSE(KeyboardFocusRing::isLandingWaiting());
        EXPECT_EQ(QApplication::focusWidget(), userMoves ? static_cast<QWidget*>(elsewhere) : target);
        if (FocusAnnouncements::isListening()) {
            EXPECT_EQ(heard.names(),
                      QStringList{userMoves ? QStringLiteral("Elsewhere") : QStringLiteral("First")});
        }
        EXPECT_THAT(heard.faults(), ::testing::IsEmpty());
    }
}

// A listed popup is one of the application's children while it shows, with its rows under it, so a
// screen reader (and a walk of the tree) finds it; Qt leaves popups out otherwise.
TEST(KeyboardLandingTest, AListedPopupIsInTheApplicationsTreeWhileItShows) {
    ActiveWindow window;
    ASSERT_TRUE(window.show());
    QWidget popup(&window.window(), Qt::Popup | Qt::FramelessWindowHint);
    popup.setAccessibleName(QStringLiteral("Notifications"));
    auto* const layout = new QVBoxLayout(&popup);
    layout->addWidget(new CorvelButton(QStringLiteral("Notice"), CorvelButtonVariant::ghost));
    PopupAccessibility::listInApplication(&popup);
    EXPECT_TRUE(PopupAccessibility::isListed(&popup));

    const auto childrenOfApplication = [] {
        QList<QObject*> objects;
        QAccessibleInterface* const application = QAccessible::queryAccessibleInterface(qApp);
        for (int index = 0; index < application->childCount(); ++index) {
            QAccessibleInterface* const child = application->child(index);
            EXPECT_NE(child, nullptr);
            if (child != nullptr) {
                EXPECT_EQ(application->indexOfChild(child), index);
                objects.append(child->object());
            }
        }
        return objects;
    };
    EXPECT_FALSE(childrenOfApplication().contains(&popup));
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    EXPECT_TRUE(childrenOfApplication().contains(&window.window()));
    ASSERT_TRUE(childrenOfApplication().contains(&popup));
    QAccessibleInterface* const shown = QAccessible::queryAccessibleInterface(&popup);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Notifications"));
    ASSERT_EQ(shown->childCount(), 1);
    EXPECT_EQ(shown->child(0)->text(QAccessible::Name), QStringLiteral("Notice"));
    popup.hide();
    EXPECT_FALSE(childrenOfApplication().contains(&popup));
}

// Tab walks the links inside a text while the text keeps the focus: each link that takes the keys is
// heard by its words, as a focused link under the text, and nothing is heard of a text without the keys.
TEST(KeyboardLandingTest, EachLinkInsideATextIsHeardAsItTakesTheKeys) {
    if (const FocusAnnouncements probe; !FocusAnnouncements::isListening()) {
        GTEST_SKIP() << "nothing is heard on this platform";
    }
    const QString markup = QStringLiteral("Read the <a href=\"https://example.test/terms\">Terms</a> and the "
                                          "<a href=\"https://example.test/privacy\">Privacy Policy</a>.");
    struct Case {
        const char* what;
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"label",
         [markup] {
             auto* const label = new QLabel(markup);
             label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
             label->setFocusPolicy(Qt::TabFocus);
             LinkFocusAnnouncer::attach(label);
             return static_cast<QWidget*>(label);
         }},
        {"text view",
         [markup] {
             auto* const text = new QTextBrowser;
             text->setHtml(markup);
             text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
             LinkFocusAnnouncer::attach(text);
             return static_cast<QWidget*>(text);
         }},
    };
    for (const Case& kind : cases) {
        SCOPED_TRACE(kind.what);
        ActiveWindow window;
        auto* const before = window.add(new CorvelButton(QStringLiteral("Before")));
        QWidget* const text = window.add(kind.make());
        text->setAccessibleName(QStringLiteral("Consent"));
        ASSERT_TRUE(window.show());
        before->setFocus(Qt::TabFocusReason);

        FocusAnnouncements heard;
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(text->hasFocus());
        QTest::keyClick(text, Qt::Key_Tab);
        QTest::qWait(0);
        QTest::keyClick(text, Qt::Key_Tab);
        QTest::qWait(0);
        ASSERT_TRUE(text->hasFocus());
        EXPECT_EQ(heard.names(), (QStringList{QStringLiteral("Consent"), QStringLiteral("Terms"),
                                              QStringLiteral("Privacy Policy")}));
        ASSERT_EQ(heard.heard().size(), 3);
        EXPECT_EQ(heard.heard().at(1).role, QAccessible::Link);
        EXPECT_THAT(heard.faults(), ::testing::IsEmpty());
    }
}
