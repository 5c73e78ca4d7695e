#include "../window/WindowShellFixture.h"

#include "ui/sidebar/MeetingNotesNavigationSidebar.h"
#include "ui/sidebar/SidebarLibraryList.h"
#include "ui/sidebar/SidebarLibraryModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace corvel::test {
namespace {

using Entity = standin::StandInWorkspace::Entity;

// The window's sidebar over the notes view model of a workspace on the stand-in: what the sidebar's
// group controls do reaches the service's workspace, and nothing else does.
class SidebarWorkspaceGroupsTest : public WindowShellFixture {
protected:
    // The service must already hold exactly three notes and one group when this is called, since
    // the wait below looks for those counts. The checks here are the non-fatal kind because
    // gtest's fatal ones can only be used in functions that return void.
    MeetingNotesNavigationSidebar& openSidebar() {
        seedSignedInSession();
        MeetingNotesView& view = openView(true, QSize(1200, 760));
        EXPECT_TRUE(waitForSignedIn());
        EXPECT_TRUE(spinUntil(
            [&] { return view.notesModel().notes().size() == 3 && view.notesModel().groups().size() == 1; }));
        MeetingNotesNavigationSidebar* sidebar = view.findChild<MeetingNotesNavigationSidebar*>();
        EXPECT_NE(sidebar, nullptr);
        return *sidebar;
    }

    // The point is in the viewport's coordinates and moves with scrolling, so it has to be taken
    // again after the list scrolls or its rows change.
    QPoint centreOf(MeetingNotesNavigationSidebar& sidebar, const QString& key) const {
        const int row = sidebar.libraryModel()->rowOfKey(key);
        EXPECT_GE(row, 0) << key.toStdString();
        return sidebar.library()->visualRect(sidebar.libraryModel()->index(row)).center();
    }

    // Sends the three events of a drag straight to the viewport, in the order Qt would deliver
    // them: enter, move, drop. All share one payload, which this function owns until the last has
    // been handled. The result tells whether the drop was accepted, not whether the edit has
    // reached the service; syncUntil answers that.
    bool dropOn(MeetingNotesNavigationSidebar& sidebar, const QString& key, const QString& noteID) {
        const std::unique_ptr<QMimeData> data = MeetingNoteDragPayload{noteID}.toMimeData();
        QWidget* viewport = sidebar.library()->viewport();
        const QPoint at = centreOf(sidebar, key);
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }

    // Syncs until the service shows what `reached` looks for: the window queues its edits off the main
    // thread, so one sync may come before the edit is in the journal.
    bool syncUntil(const std::function<bool()>& reached) {
        // A new sync runs on each poll before the condition is looked at, so the condition sees
        // the service as that sync left it. A false result means the wait ran out.
        return spinUntil([&] {
            run(engine().sync());
            return reached();
        });
    }

    QString servedText(const char* kind, const QString& id, const char* field) const {
        // An entity the service does not hold and a field it does not have both read as an empty
        // string, so a caller can poll for a value before the entity has arrived.
        const Entity* entity = served(kind, id);
        return entity != nullptr ? entity->fields.value(QString::fromLatin1(field)).value.toString()
                                 : QString();
    }
    double servedPosition(const QString& id) const {
        const Entity* entity = served("group", id);
        // The -1 marks an entity the service does not hold. It sorts before a real position of 0,
        // so a comparison means something only once both groups are known to be served.
        return entity != nullptr ? entity->fields.value(QStringLiteral("position")).value.toDouble() : -1;
    }

    const Entity* served(const char* kind, const QString& id) const {
        return workspace_.entity(kOwner, QString::fromLatin1(kind), id);
    }
    int appliedPushes(const char* kind, const QString& id) const {
        const Entity* entity = served(kind, id);
        // Zero means the entity is there and no push has been applied to it, while -1 means it is
        // missing. Expecting 0 therefore also proves that the entity exists.
        return entity != nullptr ? entity->appliedPushes : -1;
    }
};

TEST_F(SidebarWorkspaceGroupsTest, CreatedFilledReorderedAndDeletedGroupsReachTheServiceAlone) {
    // Edited on another device a day before the window's clock: the window's own edits are newer.
    const QDateTime edited = clock_->now().addDays(-1);
    for (const char* id : {"n1", "n2", "n3"}) {
        serviceNote(QString::fromLatin1(id), QStringLiteral("Note ") + QString::fromLatin1(id), edited);
    }
    workspace_.editFromAnotherDevice(
        kOwner, QStringLiteral("group"), QStringLiteral("g0"),
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Existing")}, {QStringLiteral("position"), 0}},
        edited);
    MeetingNotesNavigationSidebar& sidebar = openSidebar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar.window()));

    // Create.
    sidebar.beginCreatingGroup();
    QLineEdit* field = sidebar.groupNameField();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Launch"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(view_->notesModel().groups().size(), 2);
    QString launch;
    // The new group's id is not known in advance, so it is looked up by the name just typed. It
    // stays empty if the group was not added, which the check below catches.
    for (const MeetingNoteGroup& group : view_->notesModel().groups()) {
        if (group.name == QStringLiteral("Launch")) {
            launch = group.id;
        }
    }
    ASSERT_FALSE(launch.isEmpty());
    ASSERT_TRUE(syncUntil([&] { return servedText("group", launch, "name") == QStringLiteral("Launch"); }));

    // Each step is a second later than the one before, as a user's would be.
    clock_->advance(1.0);

    // Drop two notes on it.
    const QString groupKey = QStringLiteral("group:") + launch;
    EXPECT_TRUE(dropOn(sidebar, groupKey, QStringLiteral("workspace:n1")));
    EXPECT_TRUE(dropOn(sidebar, groupKey, QStringLiteral("workspace:n2")));
    ASSERT_TRUE(syncUntil([&] {
        return servedText("note", QStringLiteral("n1"), "group_id") == launch &&
               servedText("note", QStringLiteral("n2"), "group_id") == launch;
    }));
    for (const char* id : {"n1", "n2"}) {
        SCOPED_TRACE(id);
        const Entity* note = served("note", QString::fromLatin1(id));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->fields.value(QStringLiteral("group_id")).value.toString(), launch);
        // One drop must cost one push. The untouched n3 and g0 stay at 0 below, which also shows
        // that seeding them as another device's edits is not counted.
        EXPECT_EQ(note->appliedPushes, 1);
    }
    EXPECT_EQ(appliedPushes("note", QStringLiteral("n3")), 0);
    EXPECT_EQ(appliedPushes("group", QStringLiteral("g0")), 0);

    clock_->advance(1.0);

    // Reorder: 40 px up moves the new group before the existing one.
    sidebar.library()->scrollToTop();
    QWidget* viewport = sidebar.library()->viewport();
    // Taken after scrolling to the top, so that the row's centre and the 40 px of free travel
    // above it are measured in the position the drag will use.
    const QPoint from = centreOf(sidebar, groupKey);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // The pointer goes up in steps: 3 px is under Qt's default drag distance of 10, 20 px is
    // beyond it, and 40 px is where the button is released.
    QTest::mouseMove(viewport, from - QPoint(0, 3));
    QTest::mouseMove(viewport, from - QPoint(0, 20));
    QTest::mouseMove(viewport, from - QPoint(0, 40));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from - QPoint(0, 40));
    EXPECT_TRUE(spinUntil([&] {
        const QList<MeetingNoteGroup>& groups = view_->notesModel().groups();
        return groups.size() == 2 && groups.first().id == launch;
    }));
    // The new group has been on the service since it was created, so its position here is a real
    // one and not the -1 of a missing entity.
    EXPECT_TRUE(syncUntil([&] { return servedPosition(launch) < servedPosition(QStringLiteral("g0")); }));

    clock_->advance(1.0);

    // Delete after confirming: the group goes; the notes stay, in no group.
    const int notesPushedBefore = appliedPushes("note", QStringLiteral("n3"));
    // The row is looked up by key again because the reorder has just moved it.
    QMenu* menu = sidebar.menuForRow(sidebar.libraryModel()->rowOfKey(groupKey));
    ASSERT_NE(menu, nullptr);
    QAction* remove = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Delete group")) {
            remove = action;
        }
    }
    ASSERT_NE(remove, nullptr);
    // Choosing the menu entry only opens the alert; the deletion waits for the confirming button.
    remove->trigger();
    ASSERT_TRUE(sidebar.groupDeletionAlert()->isVisible());
    sidebar.groupDeletionAlert()->findChild<QPushButton*>(QStringLiteral("confirmGroupDeletion"))->click();
    ASSERT_TRUE(syncUntil([&] { return served("group", launch)->deleted; }));
    EXPECT_FALSE(served("group", QStringLiteral("g0"))->deleted);
    EXPECT_EQ(appliedPushes("note", QStringLiteral("n3")), notesPushedBefore);
    EXPECT_FALSE(served("note", QStringLiteral("n1"))->deleted);
    // A group reload begun before the deletion may still publish the old list for a moment.
    EXPECT_TRUE(spinUntil([&] { return view_->notesModel().groups().size() == 1; }));
}

} // namespace
} // namespace corvel::test
