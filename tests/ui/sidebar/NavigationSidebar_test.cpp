/*
 * Drives the navigation sidebar with mouse, keyboard and drag events and checks what it shows and
 * what it asks its owner to do. SidebarCalls turns the sidebar's signals into lines of text, so a
 * test compares a plain list in order. The sidebar does not change groups or notes by itself here:
 * a test that wants a change to take hold feeds it back through setGroups or setNotes. A test
 * prepares the stores and the inbox first where it needs to, then calls open(), which builds and
 * shows the sidebar and connects the recorder. Later tests cover the notification inbox and save
 * pictures in two languages, light and dark.
 */
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/Coro.h"
#include "support/FocusIndicatorWalk.h"
#include "support/LogCapture.h"
#include "support/OffscreenScreenRun.h"
#include "support/Screenshots.h"

#include "foundation/AppLanguage.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/sidebar/SidebarBrandButton.h"
#include "ui/sidebar/SidebarIconButton.h"
#include "ui/sidebar/SidebarLibraryList.h"
#include "ui/sidebar/SidebarLibraryModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace corvel::test {
namespace {

using RowKind = SidebarLibraryRow::Kind;

// True when the type has a member called preferences. The requires expression must depend on a
// template parameter: only then does a missing member give false instead of a compile error.
template <typename Record>
constexpr bool hasPreferences = requires(Record record) {
    record.preferences;
};

QList<MeetingNoteItem> sidebarNotes(int count) {
    QList<MeetingNoteItem> notes;
    for (int i = 0; i < count; ++i) {
        MeetingNoteItem note;
        // Titles and ids count from one while the list counts from zero: notes[1] is "Weekly sync
        // 2" with the id "workspace:w2".
        note.title = QStringLiteral("Weekly sync %1").arg(i + 1);
        note.workspaceID = QStringLiteral("w%1").arg(i + 1);
        notes.append(note);
    }
    return notes;
}

// Every call the sidebar makes, in order, as text.
struct SidebarCalls {
    QStringList calls;
    // The id the recorder answers a creation with; when empty, the request is recorded and no
    // group is opened.
    std::optional<QString> createdID = QStringLiteral("g-new");

    // Records what the sidebar reports; a group it asks for is made with `createdID` and opened.
    void connectTo(MeetingNotesNavigationSidebar& sidebar) {
        using Sidebar = MeetingNotesNavigationSidebar;
        // The sidebar is also the context object, so the connection ends with it. The lambda keeps
        // a pointer to this recorder, which therefore has to outlive the sidebar.
        QObject::connect(&sidebar, &Sidebar::noteSelected, &sidebar,
                         [this](const QString& id) { calls.append(QStringLiteral("select ") + id); });
        QObject::connect(&sidebar, &Sidebar::searchRequested, &sidebar,
                         [this] { calls.append(QStringLiteral("search")); });
        QObject::connect(&sidebar, &Sidebar::groupCreationRequested, &sidebar,
                         [this, &sidebar](const QString& name) {
                             // The brackets make leading and trailing spaces visible in a failed
                             // comparison.
                             calls.append(QStringLiteral("create [") + name + QLatin1Char(']'));
                             if (createdID) {
                                 // Answers from inside the signal, so the sidebar has to cope with
                                 // being called back while it is still emitting.
                                 sidebar.expandGroup(*createdID);
                             }
                         });
        QObject::connect(&sidebar, &Sidebar::groupRenameRequested, &sidebar,
                         [this](const QString& id, const QString& name) {
                             calls.append(QStringLiteral("rename ") + id + QLatin1Char(' ') + name);
                         });
        QObject::connect(&sidebar, &Sidebar::groupDeletionRequested, &sidebar,
                         [this](const QString& id) { calls.append(QStringLiteral("delete ") + id); });
        QObject::connect(
            &sidebar, &Sidebar::groupReorderRequested, &sidebar,
            [this](const QString& id, const QString& target, bool after) {
                calls.append(
                    QStringLiteral("reorder %1 %2 %3").arg(id, target, after ? u"after" : u"before"));
            });
        QObject::connect(&sidebar, &Sidebar::noteAssignmentRequested, &sidebar,
                         [this](const MeetingNoteItem& note, const std::optional<QString>& group) {
                             // A dash stands for no group, as when a note is taken out of one.
                             calls.append(QStringLiteral("assign ") + note.id() + QLatin1Char(' ') +
                                          group.value_or(QStringLiteral("-")));
                         });
        QObject::connect(&sidebar, &Sidebar::notePathOpenRequested, &sidebar,
                         [this](const QString& path) { calls.append(QStringLiteral("open ") + path); });
        QObject::connect(&sidebar, &Sidebar::archiveRequested, &sidebar, [this](const MeetingNoteItem& note) {
            calls.append(QStringLiteral("archive ") + note.id());
        });
    }
};

class NavigationSidebarTest : public ::testing::Test {
protected:
    // Builds no sidebar yet, so that a test can fill the inbox or change the palette before
    // open().
    void SetUp() override {
        AppLanguage(AppLanguage::English).persist(defaults_);
        environment_.defaults = &defaults_;
        environment_.noticeCenter = &notices_;
    }
    void TearDown() override { QApplication::setPalette(savedPalette_); }

    // Replaces any sidebar opened before, so references from an earlier call end here. The new one
    // is built before the old one is destroyed; loops that want no overlap reset sidebar_ first.
    // Recorded calls are kept across openings.
    MeetingNotesNavigationSidebar& open(QSize size = {260, 620}) {
        sidebar_ = std::make_unique<MeetingNotesNavigationSidebar>(environment_);
        calls_.connectTo(*sidebar_);
        sidebar_->resize(size);
        sidebar_->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar_.get()));
        return *sidebar_;
    }

    QPoint centreOf(const QString& key) const {
        const int row = sidebar_->libraryModel()->rowOfKey(key);
        EXPECT_GE(row, 0) << key.toStdString();
        // In the viewport's coordinates, which is why the mouse and drop events go to the viewport
        // and not to the list.
        return sidebar_->library()->visualRect(sidebar_->libraryModel()->index(row)).center();
    }

    void dropOn(const QString& key, const MeetingNoteDragPayload& payload) {
        // The events carry a bare pointer to this data, so it has to live until the last of them
        // is delivered.
        const std::unique_ptr<QMimeData> data = payload.toMimeData();
        QWidget* viewport = sidebar_->library()->viewport();
        const QPoint at = centreOf(key);
        // Enter, move and drop follow each other as in a real drag, so the target can refuse at
        // the same points, while no platform drag loop has to run.
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        // Only the drop's own answer counts; what enter and move replied is not kept.
        dropAccepted_ = drop.isAccepted();
    }

    UserDefaults defaults_;
    AppNoticeCenter notices_;
    MeetingNotesNavigationSidebar::Environment environment_;
    SidebarCalls calls_;
    // Declared after the stores and the recorder, so it is destroyed before them.
    std::unique_ptr<MeetingNotesNavigationSidebar> sidebar_;
    // The library in light and dark, English and Indonesian: named, unclipped, saved.
    void shootEveryLook();

    bool dropAccepted_ = false;
    // Taken when the fixture is built, before a test can change it; TearDown puts it back even
    // after a failed ASSERT.
    QPalette savedPalette_ = QApplication::palette();
};

TEST_F(NavigationSidebarTest, GroupsAreCreatedFilledReorderedAndDeleted) {
    MeetingNotesNavigationSidebar& sidebar = open();
    QList<MeetingNoteItem> notes = sidebarNotes(3);
    const QList<MeetingNoteGroup> groups{{QStringLiteral("g1"), QStringLiteral("Sales"), 0},
                                         {QStringLiteral("g2"), QStringLiteral("Ops"), 1}};
    sidebar.setGroups(groups, true);
    sidebar.setNotes(notes);

    // Create: the name reaches the model as typed; the new group shows open.
    QAbstractButton* newGroup = sidebar.findChild<QAbstractButton*>(QStringLiteral("newGroupButton"));
    ASSERT_NE(newGroup, nullptr);
    QTest::mouseClick(newGroup, Qt::LeftButton);
    QLineEdit* field = sidebar.groupNameField();
    ASSERT_NE(field, nullptr);
    // Spaces and a line break only. The editor has to stay open after Return, as the same field
    // takes the next name.
    field->setText(QStringLiteral("   \n"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(calls_.calls.isEmpty()) << "a blank name saves nothing";
    field->setText(QStringLiteral("  Board "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(calls_.calls, QStringList{QStringLiteral("create [  Board ]")});
    // "g-new" is in no list given to setGroups; it is open because the recorder called expandGroup
    // while the request was being emitted.
    EXPECT_TRUE(sidebar.libraryModel()->input().expandedGroupIDs.contains(QStringLiteral("g-new")));
    // rowOfKey gives -1 for a key with no row, so the name editor is gone after saving.
    EXPECT_EQ(sidebar.libraryModel()->rowOfKey(QStringLiteral("groupEditor")), -1);
    calls_.calls.clear();

    // Drop: a note already in nothing, the same again (once is enough), an unknown id.
    dropOn(QStringLiteral("group:g2"), {notes[1].id()});
    EXPECT_TRUE(dropAccepted_);
    // The sidebar only asked for the assignment. The test plays the owner and hands the changed
    // note back, which makes the next drop a repeat.
    notes[1].groupID = QStringLiteral("g2");
    sidebar.setNotes(notes);
    dropOn(QStringLiteral("group:g2"), {notes[1].id()});
    EXPECT_FALSE(dropAccepted_);
    dropOn(QStringLiteral("group:g2"), {QStringLiteral("workspace:nowhere")});
    EXPECT_FALSE(dropAccepted_);
    dropOn(QStringLiteral("group:g2"), {notes[2].id()});
    EXPECT_TRUE(dropAccepted_);
    // Four drops and two calls: the repeat and the unknown id were refused without a request.
    EXPECT_EQ(calls_.calls, (QStringList{QStringLiteral("assign workspace:w2 g2"),
                                         QStringLiteral("assign workspace:w3 g2")}));
    // An accepted drop also opens the group.
    EXPECT_TRUE(sidebar.libraryModel()->input().expandedGroupIDs.contains(QStringLiteral("g2")));
    calls_.calls.clear();

    // Reorder: 40 px down moves Sales after Ops; the release toggles nothing.
    const bool salesOpen = sidebar.libraryModel()->input().expandedGroupIDs.contains(QStringLiteral("g1"));
    QWidget* viewport = sidebar.library()->viewport();
    const QPoint sales = centreOf(QStringLiteral("group:g1"));
    const LogCapture log;
    // Gathers the start lines first and the drop lines after them, so the result is sorted by kind
    // and not by time.
    const auto dragLines = [&log] {
        QStringList lines = log.matching(QStringLiteral("group_drag_started"));
        lines += log.matching(QStringLiteral("group_drop_accepted"));
        return lines;
    };
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, sales);
    // The drag has to begin somewhere above 3 px and by 20 px: no log line here, one at the next
    // move.
    QTest::mouseMove(viewport, sales + QPoint(0, 3));
    EXPECT_TRUE(dragLines().isEmpty()) << "a press that has not moved far is no drag yet";
    QTest::mouseMove(viewport, sales + QPoint(0, 20));
    EXPECT_EQ(dragLines(), QStringList{QStringLiteral("group_drag_started")}) << "told as the header lifts";
    QTest::mouseMove(viewport, sales + QPoint(0, 40));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, sales + QPoint(0, 40));
    // The single request names the moved group, the group it lands beside and the side, so the
    // owner can work out the order.
    EXPECT_EQ(calls_.calls, QStringList{QStringLiteral("reorder g1 g2 after")});
    EXPECT_EQ(dragLines(),
              (QStringList{QStringLiteral("group_drag_started"), QStringLiteral("group_drop_accepted")}));
    EXPECT_EQ(sidebar.libraryModel()->input().expandedGroupIDs.contains(QStringLiteral("g1")), salesOpen);
    calls_.calls.clear();
    // A plain click afterwards does toggle.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, centreOf(QStringLiteral("group:g1")));
    // Shows that the drag left no state behind that would swallow the next click.
    EXPECT_NE(sidebar.libraryModel()->input().expandedGroupIDs.contains(QStringLiteral("g1")), salesOpen);

    // Delete after confirming; cancelling calls nothing.
    sidebar.requestGroupDeletion(groups[1]);
    ASSERT_TRUE(sidebar.groupDeletionAlert()->isVisible());
    // Buttons are found by object name here; their wording is checked in the tests of the alert
    // itself.
    sidebar.groupDeletionAlert()->findChild<QPushButton*>(QStringLiteral("cancelGroupDeletion"))->click();
    EXPECT_TRUE(calls_.calls.isEmpty());
    sidebar.requestGroupDeletion(groups[1]);
    EXPECT_TRUE(sidebar.groupDeletionAlert()->informativeText().contains(QStringLiteral("Ops")));
    sidebar.groupDeletionAlert()->findChild<QPushButton*>(QStringLiteral("confirmGroupDeletion"))->click();
    EXPECT_EQ(calls_.calls, QStringList{QStringLiteral("delete g2")});
    // The group also leaves the set of open ones, though the test never passes setGroups a list
    // without it.
    EXPECT_FALSE(sidebar.libraryModel()->input().expandedGroupIDs.contains(QStringLiteral("g2")));
}

TEST_F(NavigationSidebarTest, ALanguageWrittenToTheStoreWordsTheSidebarAfresh) {
    MeetingNotesNavigationSidebar& sidebar = open();
    static_assert(!hasPreferences<MeetingNotesNavigationSidebar::Environment>,
                  "no preferences model to hear the change from");
    const auto inLanguage = [](const char* key, AppLanguage language) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), language);
    };
    // Indonesian comes first because SetUp stored English; with the order turned round, the first
    // pass would change nothing.
    for (const AppLanguage language : {AppLanguage::Indonesian, AppLanguage::English}) {
        SCOPED_TRACE(language.rawValue().toStdString());
        language.persist(defaults_);
        // Read straight after persist, with no turn of the event loop between, so the new words
        // have to be in place by then.
        EXPECT_EQ(sidebar.library()->accessibleName(), inLanguage("meeting_notes_all_meetings", language));
        EXPECT_EQ(sidebar.brandButton()->accessibleName(), inLanguage("meeting_notes_back_home", language));
    }
    // Were both languages to give the same text, the checks in the loop could pass without the
    // sidebar changing anything.
    EXPECT_NE(inLanguage("meeting_notes_all_meetings", AppLanguage::Indonesian),
              inLanguage("meeting_notes_all_meetings", AppLanguage::English));
}

TEST_F(NavigationSidebarTest, KeyboardWalksTheLibraryAndOpensMenus) {
    MeetingNotesNavigationSidebar& sidebar = open();
    sidebar.setNotes(sidebarNotes(11));
    SidebarLibraryList* list = sidebar.library();
    list->setFocus();
    // Starts on the first note, so that one Down and Return select the second.
    list->setCurrentIndex(
        sidebar.libraryModel()->index(sidebar.libraryModel()->rowOfKey(QStringLiteral("note:workspace:w1"))));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(calls_.calls, QStringList{QStringLiteral("select workspace:w2")});

    // The show-more control lists the eleventh note; Return on it again hides it.
    const int more = sidebar.libraryModel()->rowOfKey(QStringLiteral("showMore"));
    list->setCurrentIndex(sidebar.libraryModel()->index(more));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_GE(sidebar.libraryModel()->rowOfKey(QStringLiteral("note:workspace:w11")), 0);
    // No row is set again before this second Return: the current row has to stay on the control
    // while the list grows around it.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(sidebar.libraryModel()->rowOfKey(QStringLiteral("note:workspace:w11")), -1);

    // A note's menu offers a new group first when none exists; archiving reaches the window.
    QMenu* menu = sidebar.menuForRow(sidebar.libraryModel()->rowOfKey(QStringLiteral("note:workspace:w1")));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 3); // archive, divider, delete (groups unsupported)
    // Groups are now supported but none exists, which is the case where the menu gains an entry
    // for making one.
    sidebar.setGroups({}, true);
    // Asked for again, since the menu from before was made while groups were unsupported.
    menu = sidebar.menuForRow(sidebar.libraryModel()->rowOfKey(QStringLiteral("note:workspace:w1")));
    ASSERT_GE(menu->actions().size(), 2);
    // The new group entry stands at index 0, so archive is at 1; the size check above keeps at(1)
    // within the list.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(calls_.calls.last(), QStringLiteral("archive workspace:w1"));

    // Tab leaves the list for the next control.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->hasFocus());
}

TEST_F(NavigationSidebarTest, InboxOpensUnderTheBellReadsAllAndHandsOverANotePath) {
    // The inbox is attached before anything is published to it, and the sidebar opens last, so it
    // has to pick up notices that are already there.
    notices_.attachInbox(QStringLiteral("owner"));
    for (int i = 0; i < 3; ++i) {
        AppNotice notice;
        notice.id = QUuid::createUuid();
        // A different key for each notice, so that none is taken for a repeat and three stay
        // unread.
        notice.deduplicationKey = QStringLiteral("k%1").arg(i);
        notice.category = i == 0 ? AppNoticeCategory::recordingFailure : AppNoticeCategory::noteReady;
        // Markup in a title has to stay plain text: the rows are looked up below by this exact
        // string, tags included.
        notice.title = QStringLiteral("<b>Notice %1</b>").arg(i);
        // One message longer than the row's three lines: the picture shows it cut at the tail.
        notice.message = i == 1 ? QStringLiteral("The recording of the weekly planning meeting could not be "
                                                 "finished because the disk was full; free some space and "
                                                 "open the meeting again to finish it, or remove it from the "
                                                 "list if you no longer need what was recorded.")
                                : QStringLiteral("Something happened");
        notice.createdAt = QDateTime::currentDateTimeUtc().addSecs(-120);
        if (i == 2) {
            // Of the three notices only this one leads to a note; the chevron check and the opened
            // path rest on it.
            notice.noteID = QStringLiteral("n42");
        }
        notices_.publishToInbox(notice);
    }
    MeetingNotesNavigationSidebar& sidebar = open();
    EXPECT_TRUE(sidebar.bellButton()->dot().has_value());
    EXPECT_EQ(sidebar.bellButton()->accessibleDescription(), QStringLiteral("3 unread"));
    QTest::mouseClick(sidebar.bellButton(), Qt::LeftButton);
    ASSERT_TRUE(sidebar.isNotificationInboxPresented());
    QWidget* popup = sidebar.inboxPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->size(), QSize(360, 360));
    // Opening the inbox is enough to mark the notices read, and the bell loses its dot with them.
    EXPECT_TRUE(notices_.unreadNoticeIDs().isEmpty());
    EXPECT_FALSE(sidebar.bellButton()->dot().has_value());
    EXPECT_TRUE(accessibilityFaults(*popup).isEmpty())
        << ::testing::PrintToString(accessibilityFaults(*popup));
    // Only the row that opens a note carries the chevron.
    const QList<CorvelSymbolView*> chevrons =
        popup->findChildren<CorvelSymbolView*>(QStringLiteral("inboxRowChevron"));
    ASSERT_EQ(chevrons.size(), 1);
    EXPECT_EQ(chevrons.first()->symbolName(), QStringLiteral("chevron.right"));
    // The chevron's parent is the row, so its name shows which notice carries it.
    EXPECT_EQ(chevrons.first()->parentWidget()->accessibleName(), QStringLiteral("<b>Notice 2</b>"));
    EXPECT_TRUE(chevrons.first()->isVisible());
    EXPECT_TRUE(Screenshots::save(*popup, QStringLiteral("sidebar"), QStringLiteral("inbox-en"), false));

    // Hiding the popup (a click elsewhere) counts as closing it.
    popup->hide();
    EXPECT_FALSE(sidebar.isNotificationInboxPresented());
    QTest::mouseClick(sidebar.bellButton(), Qt::LeftButton);
    // Fetched anew after the second click instead of using the pointer from the first opening,
    // which may no longer be the popup on show.
    ASSERT_NE(sidebar.inboxPopup(), nullptr);
    QAbstractButton* noteRow = nullptr;
    for (QAbstractButton* button : sidebar.inboxPopup()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("<b>Notice 2</b>")) {
            noteRow = button;
        }
    }
    ASSERT_NE(noteRow, nullptr);
    noteRow->click();
    EXPECT_FALSE(sidebar.isNotificationInboxPresented());
    // The row closes the inbox and hands over a path made of a slash and the note's id: "n42"
    // becomes "/n42".
    EXPECT_EQ(calls_.calls.last(), QStringLiteral("open /n42"));
}

TEST_F(NavigationSidebarTest, InboxRowsSitOnTintedIconsBetweenIndentedDividersAndTheKeyboardGoesInAndBack) {
    notices_.attachInbox(QStringLiteral("owner"));
    const auto publish = [this](int i, AppNoticeCategory category) {
        AppNotice notice;
        notice.id = QUuid::createUuid();
        // Keys differ so that the three notices stay separate rows, which the counts of dividers
        // and icons below depend on.
        notice.deduplicationKey = QStringLiteral("look-%1").arg(i);
        notice.category = category;
        notice.title = QStringLiteral("Notice %1").arg(i);
        notice.message = QStringLiteral("Something happened");
        notice.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        notices_.publishToInbox(notice);
    };
    publish(0, AppNoticeCategory::noteReady);
    publish(1, AppNoticeCategory::recordingNotice);
    publish(2, AppNoticeCategory::recordingFailure);
    MeetingNotesNavigationSidebar& sidebar = open();

    // Opened from the keyboard: the popup is named, and the keyboard is on the newest notice.
    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    sidebar.bellButton()->setFocus();
    ASSERT_TRUE(sidebar.bellButton()->hasFocus());
    // Space instead of a click, since the test follows where the keyboard goes after opening.
    QTest::keyClick(sidebar.bellButton(), Qt::Key_Space);
    QWidget* popup = sidebar.inboxPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->accessibleName(), QStringLiteral("Notifications"));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(popup->isAncestorOf(focused));
    EXPECT_EQ(focused->accessibleName(), notices_.inboxNotices().first().title);
    EXPECT_TRUE(accessibilityFaults(*popup).isEmpty())
        << ::testing::PrintToString(accessibilityFaults(*popup));
    // Tab walks the notices, also the ones that open nothing.
    QTest::keyClick(focused, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), notices_.inboxNotices().at(1).title);

    // Two dividers for three notices, each under its notice and starting 46 px in: under the icons
    // the panel's surface shows.
    const QImage picture = popup->grab().toImage();
    const QColor surface = CorvelTheme::color(CorvelTheme::Role::surface, popup->palette());
    const QList<QWidget*> dividers = popup->findChildren<QWidget*>(QStringLiteral("inboxRowDivider"));
    ASSERT_EQ(dividers.size(), 2);
    QList<int> rowBottoms;
    for (QWidget* row : popup->findChildren<QWidget*>()) {
        // Rows are recognised by their noticeID property, which keeps other widgets of the popup
        // out of the list.
        if (row->property("noticeID").isValid()) {
            rowBottoms.append(row->mapTo(popup, QPoint(0, row->height())).y());
        }
    }
    // findChildren follows the object tree and not the screen, so the bottoms are sorted from top
    // to bottom before they are compared.
    std::sort(rowBottoms.begin(), rowBottoms.end());
    ASSERT_EQ(rowBottoms.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const QPoint at = dividers.at(i)->mapTo(popup, QPoint(0, 0));
        EXPECT_EQ(at.y(), rowBottoms.at(i)) << "divider " << i;
        // The pixels at 45 and 46 pin the indent exactly: the last of the surface, then the first
        // of the line.
        EXPECT_EQ(QColor(picture.pixel(at.x() + 45, at.y())), surface);
        EXPECT_EQ(QColor(picture.pixel(at.x() + 46, at.y())),
                  CorvelTheme::color(CorvelTheme::Role::border, popup->palette()));
    }
    EXPECT_LT(dividers.last()->mapTo(popup, QPoint(0, 0)).y(), rowBottoms.last()) << "none under the last";
    // Each icon on a faint circle of its own colour: a recording failure's in the error colour.
    const QList<QWidget*> icons = popup->findChildren<QWidget*>(QStringLiteral("inboxRowIcon"));
    ASSERT_EQ(icons.size(), 3);
    QWidget* failureIcon = nullptr;
    for (QWidget* icon : icons) {
        // "Notice 2" was published as the recording failure, so its icon is the one to carry the
        // error colour.
        if (icon->parentWidget()->accessibleName() == QStringLiteral("Notice 2")) {
            failureIcon = icon;
        }
    }
    ASSERT_NE(failureIcon, nullptr);
    const QColor error = CorvelTheme::color(CorvelTheme::Role::error, popup->palette());
    // Sampled 4 px in from the icon's left edge, where the tint is expected to show and not the
    // symbol.
    const QColor circle(picture.pixel(failureIcon->mapTo(popup, QPoint(4, 14))));
    // A colour at 12 percent over an opaque one, per channel: 200 over 255 is 24 + 224.4 = 248.4,
    // so 248. The checks allow 3 either way for rounding in the painting.
    const auto blend = [](int over, int under) { return qRound(0.12 * over + 0.88 * under); };
    EXPECT_NEAR(circle.red(), blend(error.red(), surface.red()), 3);
    EXPECT_NEAR(circle.green(), blend(error.green(), surface.green()), 3);
    EXPECT_NEAR(circle.blue(), blend(error.blue(), surface.blue()), 3);

    // Escape closes the popup and gives the keyboard back to the bell.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(sidebar.isNotificationInboxPresented());
    EXPECT_TRUE(sidebar.bellButton()->hasFocus());
}

TEST_F(NavigationSidebarTest, ALongInboxFadesAtItsEdgesAndAnEmptyOneShowsTheCrossedOutBell) {
    notices_.attachInbox(QStringLiteral("owner"));
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the sidebar is opened, so that it is built with the colours of this pass.
        QApplication::setPalette(palettes.palette(dark));
        for (int i = 0; i < 12; ++i) {
            AppNotice notice;
            notice.id = QUuid::createUuid();
            // The same twelve keys return in the dark pass; by then the light pass has cleared the
            // inbox.
            notice.deduplicationKey = QStringLiteral("many-%1").arg(i);
            notice.category = AppNoticeCategory::meetingDetected;
            notice.title = QStringLiteral("Meeting %1").arg(i);
            notice.message = QStringLiteral("Zoom is in a meeting");
            notice.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60);
            notices_.publishToInbox(notice);
        }
        MeetingNotesNavigationSidebar& sidebar = open();
        QTest::mouseClick(sidebar.bellButton(), Qt::LeftButton);
        QWidget* popup = sidebar.inboxPopup();
        ASSERT_NE(popup, nullptr);
        auto* fades = popup->findChild<CorvelScrollEdgeFades*>();
        ASSERT_NE(fades, nullptr);
        // At the top of a list that goes on below: only the bottom edge fades.
        ASSERT_TRUE(spinUntil([fades] { return fades->opacity().bottom == 1.0; }));
        EXPECT_EQ(fades->opacity().top, 0.0);
        EXPECT_TRUE(
            Screenshots::save(*popup, QStringLiteral("sidebar"), QStringLiteral("inbox-long-en"), dark));

        QAbstractButton* clear = nullptr;
        for (QAbstractButton* button : popup->findChildren<QAbstractButton*>()) {
            // Found by its English name, which works because SetUp stored English.
            if (button->accessibleName() == QStringLiteral("Clear")) {
                clear = button;
            }
        }
        ASSERT_NE(clear, nullptr);
        clear->click();
        auto* bell = popup->findChild<CorvelSymbolView*>(QStringLiteral("inboxEmptySymbol"));
        ASSERT_NE(bell, nullptr);
        EXPECT_EQ(bell->symbolName(), QStringLiteral("bell.slash"));
        EXPECT_FALSE(clear->isVisible());
        // Laid out again: nothing left to scroll, the crossed-out bell above the empty state's title.
        auto* scroll = popup->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The scroll range shrinks only once the layout has run again, so positions are read after
        // it reaches zero.
        ASSERT_TRUE(spinUntil([scroll] { return scroll->verticalScrollBar()->maximum() == 0; }));
        EXPECT_TRUE(bell->isVisible());
        // isVisible alone would also hold for a symbol scrolled out of sight, so its centre has to
        // lie within the viewport.
        EXPECT_TRUE(
            scroll->viewport()->rect().contains(bell->mapTo(scroll->viewport(), bell->rect().center())));
        EXPECT_TRUE(
            Screenshots::save(*popup, QStringLiteral("sidebar"), QStringLiteral("inbox-empty-en"), dark));
        // Takes the popup with it, so the next pass starts with no sidebar left listening to the
        // shared notice center.
        sidebar_.reset();
    }
}

void NavigationSidebarTest::shootEveryLook() {
    const CorvelThemePalettes palettes;
    for (const char* language : {"en", "id"}) {
        // Stored before open(), so each sidebar is built in its language; SetUp stores English
        // again for the next test.
        defaults_.setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            MeetingNotesNavigationSidebar& sidebar = open();
            QList<MeetingNoteItem> notes = sidebarNotes(12);
            // One note goes into Sales and eleven stay outside, as many as brought up the
            // show-more control in the keyboard test.
            notes[0].groupID = QStringLiteral("g1");
            sidebar.setGroups({{QStringLiteral("g1"), QStringLiteral("Sales"), 0},
                               {QStringLiteral("g2"), QStringLiteral("Operations"), 1}},
                              true);
            sidebar.setNotes(notes);
            sidebar.setSelectedNoteID(notes[2].id());
            // Sales is toggled through its header, as a user would do it, so the picture shows the
            // result of a real click.
            QTest::mouseClick(sidebar.library()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              centreOf(QStringLiteral("group:g1")));
            // The recorder outlives the four sidebars opened here, so what this setup caused is
            // dropped.
            calls_.calls.clear();
            // Measured on the fourth note, which is neither selected nor in a group: the selection
            // is on notes[2], the third.
            EXPECT_EQ(sidebar.library()
                          ->visualRect(sidebar.libraryModel()->index(
                              sidebar.libraryModel()->rowOfKey(QStringLiteral("note:workspace:w4"))))
                          .height(),
                      28);
            // The faults are kept in a list, so a failure prints the widgets concerned and not
            // just a count.
            const QList<WidgetFault> unnamed = accessibilityFaults(sidebar);
            EXPECT_TRUE(unnamed.isEmpty()) << ::testing::PrintToString(unnamed);
            const QList<WidgetFault> unseen = focusIndicatorFaults(sidebar);
            EXPECT_TRUE(unseen.isEmpty()) << ::testing::PrintToString(unseen);
            const QList<WidgetFault> clipped = clippedTextFaults(sidebar);
            EXPECT_TRUE(clipped.isEmpty()) << ::testing::PrintToString(clipped);
            EXPECT_TRUE(Screenshots::save(sidebar, QStringLiteral("sidebar"),
                                          QStringLiteral("library-") + QString::fromLatin1(language), dark));
            // Destroys this sidebar before the palette or the language changes for the next look.
            sidebar_.reset();
        }
    }
}

TEST_F(NavigationSidebarTest, ScreensAreNamedUnclippedAndShot) {
    shootEveryLook();
}

TEST_F(NavigationSidebarTest, ScreensAtPixelRatioTwo) {
    // In an ordinary run the test only has itself run again, on a 994 by 620 screen with two
    // pixels per unit, and returns. Inside that run current() is set, so the looks are shot there;
    // without this check the test would keep starting itself.
    if (!OffscreenScreenRun::current()) {
        OffscreenScreenRun::runCurrentTest({{994, 620}, 2});
        return;
    }
    shootEveryLook();
}

} // namespace
} // namespace corvel::test
