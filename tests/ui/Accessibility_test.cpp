/*
 * Builds a window of design widgets and compares the accessibility tree it reports with the
 * widgets that should and should not be in it. The walk starts at the window's interface and
 * follows reported children, gathering objects and names as it goes. Decorative widgets must be
 * absent, while buttons, links and marks with a name must be present. The last part queries two
 * interfaces directly, because a widget missing from the walk says nothing about what its own
 * interface answers.
 */
#include "ui/design/CorvelBrandLockup.h"
#include "ui/design/CorvelBrandMark.h"
#include "ui/design/CorvelPillButton.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/GoogleLogo.h"
#include "ui/shared/LegalLinksView.h"

#include "foundation/UserDefaults.h"
#include "platform/ExternalURLOpener.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

using namespace corvel;

namespace {

// Reports success without opening anything, so the links view can be built with no effect on the
// desktop.
class NullOpener : public ExternalURLOpener {
public:
    bool open(const QUrl&) override { return true; }
};

// What assistive technology is told about: interfaces with a role that are not invisible, walked from
// `root` through each interface's reported children.
void collect(QAccessibleInterface* node, QStringList& names, QList<QObject*>& objects) {
    // Stopping here drops the whole subtree, so a child of a hidden node is not collected even if
    // it has a role itself. The null check also covers a root or child without an interface.
    if (node == nullptr || node->role() == QAccessible::NoRole || node->state().invisible) {
        return;
    }
    // Object and name are appended together, so the same index in both lists refers to the same
    // node.
    objects.append(node->object());
    names.append(node->text(QAccessible::Name));
    for (int index = 0; index < node->childCount(); ++index) {
        collect(node->child(index), names, objects);
    }
}

struct Reported {
    QStringList names;
    QList<QObject*> objects;
};

Reported reported(QWidget& root) {
    Reported tree;
    collect(QAccessible::queryAccessibleInterface(&root), tree.names, tree.objects);
    return tree;
}

} // namespace

TEST(AccessibilityTest, DecorativeMarksAndIconsAreOutOfTheTreeWhileLabelledOnesStay) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    NullOpener opener;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* signIn = new CorvelPillButton(QStringLiteral("Continue with Google"));
    // A child of the button and not added to the layout, so the walk could reach it only through
    // the button's reported children.
    auto* googleMark = new GoogleLogo(16, signIn);
    auto* icon = new CorvelProductIcon(CorvelProductIconName::record, 16, CorvelTheme::Role::text);
    auto* bareMark = new CorvelBrandMark(20, CorvelTheme::Role::accent);
    auto* namedMark = new CorvelBrandMark(20, CorvelTheme::Role::accent, QStringLiteral("Corvel home"));
    auto* lockup = new CorvelBrandLockup(20, defaults);
    auto* links = new LegalLinksView(QFont(), false, opener, defaults);
    auto* area = new QScrollArea;
    auto* fades = CorvelScrollEdgeFades::install(area, CorvelTheme::Role::canvas);
    for (QWidget* widget :
         {static_cast<QWidget*>(signIn), static_cast<QWidget*>(icon), static_cast<QWidget*>(bareMark),
          static_cast<QWidget*>(namedMark), static_cast<QWidget*>(lockup), static_cast<QWidget*>(links),
          static_cast<QWidget*>(area)}) {
        // The layout hands each widget to the window as its parent. The window is on the stack and
        // deletes them at the end of the test.
        layout->addWidget(widget);
    }
    // Has to come before the walk: Qt marks the interface of a widget that is not shown as
    // invisible, and the walk would then leave out everything.
    window.show();
    QCoreApplication::processEvents();

    const Reported tree = reported(window);
    for (QObject* hidden :
         {static_cast<QObject*>(googleMark), static_cast<QObject*>(icon), static_cast<QObject*>(bareMark),
          static_cast<QObject*>(links->separator()), static_cast<QObject*>(fades),
          static_cast<QObject*>(lockup->mark()), static_cast<QObject*>(lockup->wordmark())}) {
        // Puts the class name into a failure, which would otherwise not tell which of the listed
        // widgets was found.
        SCOPED_TRACE(hidden->metaObject()->className());
        EXPECT_FALSE(tree.objects.contains(hidden));
    }
    EXPECT_TRUE(tree.objects.contains(signIn));
    EXPECT_TRUE(tree.objects.contains(namedMark));
    EXPECT_TRUE(tree.objects.contains(links->privacyLink()));
    EXPECT_TRUE(tree.objects.contains(links->termsLink()));
    // The lockup is read once, by its name, not as an image followed by a text.
    EXPECT_EQ(tree.names.count(QStringLiteral("Corvel")), 1);
    // The comparison respects case, so this lower-case text is a different entry from the "Corvel"
    // counted above.
    EXPECT_FALSE(tree.names.contains(QStringLiteral("corvel")));
    EXPECT_FALSE(tree.names.contains(QStringLiteral("\u00B7")));
    EXPECT_TRUE(tree.names.contains(QStringLiteral("Corvel home")));

    // Asked directly, a decorative widget says the same: no role, no name, nothing below it.
    QAccessibleInterface* iconInterface = QAccessible::queryAccessibleInterface(icon);
    ASSERT_NE(iconInterface, nullptr);
    EXPECT_EQ(iconInterface->role(), QAccessible::NoRole);
    EXPECT_TRUE(iconInterface->state().invisible);
    EXPECT_TRUE(iconInterface->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(iconInterface->childCount(), 0);
    QAccessibleInterface* lockupInterface = QAccessible::queryAccessibleInterface(lockup);
    ASSERT_NE(lockupInterface, nullptr);
    // With no children reported, the mark and the wordmark cannot be reached through the lockup,
    // which is why its name turns up once.
    EXPECT_EQ(lockupInterface->childCount(), 0);
    EXPECT_EQ(lockupInterface->role(), QAccessible::StaticText);
}
