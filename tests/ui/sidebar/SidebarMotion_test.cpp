/*
 * Drives a real sidebar with synthetic mouse, drag and hover events and checks what moves, from
 * where, and whether it moves at all when the desktop asks for reduced motion. Each test runs
 * twice, once per setting, which a fake desktop portal supplies. The model changes at once in both
 * runs; what differs is how the list draws the way there, as row offsets, opacities and fading
 * rows. Tests read the start of an animation right after the event, then spin the event loop until
 * it settles and check the resting state. The fixture also answers the sidebar's requests to
 * reorder groups and assign notes, since the sidebar shows what it is given.
 */
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"

#include "support/Coro.h"
#include "support/Screenshots.h"

#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"
#include "platform/DesktopReduceMotion.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/sidebar/MeetingNotesUpdateAvailableRow.h"
#include "ui/sidebar/SidebarBrandButton.h"
#include "ui/sidebar/SidebarIconButton.h"
#include "ui/sidebar/SidebarLibraryList.h"
#include "ui/sidebar/SidebarLibraryModel.h"

#include "../FakeDesktopPortal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace corvel::test {
namespace {

// The sidebar under the desktop's motion setting, read through the desktop portal on the program's
// session bus, with two groups (the first holding two notes) that move as a window would move them.
class SidebarMotionTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        AppLanguage(AppLanguage::English).persist(defaults_);
        // The portal must be on the bus and hold the setting before refresh() reads it. The check
        // after the refresh stops a run that would otherwise test the wrong setting.
        ASSERT_TRUE(portal_.registered());
        portal_.setEnableAnimations(!reduced());
        runSync(motion_.refresh());
        ASSERT_EQ(motion_.reduceMotion(), reduced());
        environment_.defaults = &defaults_;
        environment_.noticeCenter = &notices_;
        environment_.reduceMotion = &motion_;
        for (int i = 0; i < 4; ++i) {
            MeetingNoteItem note;
            note.title = QStringLiteral("Weekly sync %1").arg(i + 1);
            note.workspaceID = QStringLiteral("w%1").arg(i + 1);
            // The first two notes, w1 and w2, belong to g1. The other two have no group, so w4 can
            // later be dropped on the empty g2.
            note.groupID = i < 2 ? std::optional(QStringLiteral("g1")) : std::nullopt;
            notes_.append(note);
        }
        groups_ = {{QStringLiteral("g1"), QStringLiteral("Sales"), 0},
                   {QStringLiteral("g2"), QStringLiteral("Operations"), 1}};
    }

    bool reduced() const { return GetParam(); }

    // Must run before list(), rowOf(), centreOf() or settled(), which all reach through sidebar_.
    // The connections use the sidebar as their context, so they end with it.
    MeetingNotesNavigationSidebar& open() {
        sidebar_ = std::make_unique<MeetingNotesNavigationSidebar>(environment_);
        // As the window's notes model does: the groups come back in their new order at once.
        QObject::connect(sidebar_.get(), &MeetingNotesNavigationSidebar::groupReorderRequested,
                         sidebar_.get(), [this](const QString& id, const QString& target, bool after) {
                             reorders_.append(
                                 id + (after ? QStringLiteral(" after ") : QStringLiteral(" before ")) +
                                 target);
                             // Swapping is enough because there are just two groups. The target
                             // and side go into reorders_, where a test can check them, and do not
                             // steer the swap.
                             std::swap(groups_[0], groups_[1]);
                             sidebar_->setGroups(groups_, true);
                         });
        QObject::connect(sidebar_.get(), &MeetingNotesNavigationSidebar::noteAssignmentRequested,
                         sidebar_.get(),
                         [this](const MeetingNoteItem& note, const std::optional<QString>& group) {
                             // The note is matched by id in the fixture's own list, and the whole
                             // list is then handed back. The sidebar lists the note under its new
                             // group because of this setNotes() call.
                             for (MeetingNoteItem& listed : notes_) {
                                 if (listed.id() == note.id()) {
                                     listed.groupID = group;
                                 }
                             }
                             sidebar_->setNotes(notes_);
                         });
        sidebar_->setGroups(groups_, true);
        sidebar_->setNotes(notes_);
        sidebar_->resize(260, 620);
        sidebar_->show();
        // This is an EXPECT because the ASSERT macros return without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar_.get()));
        return *sidebar_;
    }

    SidebarLibraryList& list() const { return *sidebar_->library(); }
    // Gives -1 when no row has the key, which the tests use to check that a row is gone.
    int rowOf(const QString& key) const { return sidebar_->libraryModel()->rowOfKey(key); }
    // The point comes from the row's place in the layout, which leaves out any drawing offset, so
    // it matches what is on screen when the list is at rest.
    QPoint centreOf(const QString& key) const {
        return list().visualRect(sidebar_->libraryModel()->index(rowOf(key))).center();
    }
    // Covers the movement of rows alone. Hover tints, the brand and the dot each have their own
    // easing state.
    bool settled() const { return !list().isAnimatingLayout(); }
    // Every row drawn in its place, whole, and nothing left fading out.
    void expectAtRest() const {
        for (int row = 0; row < sidebar_->libraryModel()->rowCount(); ++row) {
            EXPECT_EQ(list().rowOffset(row), 0.0) << row;
            EXPECT_EQ(list().rowOpacity(row), 1.0) << row;
        }
        EXPECT_EQ(list().departingRowCount(), 0);
        EXPECT_EQ(list().liftedRow(), -1);
    }

    // Members are built in this order and destroyed in reverse. The portal therefore exists before
    // motion_ connects to the bus, and the sidebar goes first, while the defaults, notices and
    // motion that environment_ points to are still alive.
    FakeDesktopPortal portal_{0};
    DesktopReduceMotion motion_{QDBusConnection::sessionBus()};
    UserDefaults defaults_;
    AppNoticeCenter notices_;
    MeetingNotesNavigationSidebar::Environment environment_;
    QList<MeetingNoteItem> notes_;
    QList<MeetingNoteGroup> groups_;
    QStringList reorders_;
    std::unique_ptr<MeetingNotesNavigationSidebar> sidebar_;
};

// An offset is where a row is drawn minus where it belongs. Opening pushes g2 down, so it starts
// above its new place with a negative offset; closing pulls it up, so it starts with a positive
// one.
TEST_P(SidebarMotionTest, OpeningAndClosingAGroupMovesTheRowsUnlessMotionIsReduced) {
    open();
    const QString firstNote = QStringLiteral("group:g1/workspace:w1");
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier,
                      centreOf(QStringLiteral("group:g1")));
    ASSERT_GE(rowOf(firstNote), 0) << "the group's notes are listed at once";
    // With reduced motion nothing may be pending even directly after the click, so this branch
    // does not wait.
    if (reduced()) {
        EXPECT_TRUE(settled());
        expectAtRest();
    } else {
        // The notes fade in where they belong while the rows below start where they were drawn.
        ASSERT_FALSE(settled());
        EXPECT_EQ(list().rowOpacity(rowOf(firstNote)), 0.0);
        EXPECT_LT(list().rowOffset(rowOf(QStringLiteral("group:g2"))), 0.0);
        ASSERT_TRUE(spinUntil([this] { return settled(); }));
        expectAtRest();
    }

    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier,
                      centreOf(QStringLiteral("group:g1")));
    // The rows leave the model at once. The two notes still seen fading are drawn by the list
    // itself and counted as departing rows, so they have no row number any more.
    EXPECT_EQ(rowOf(firstNote), -1);
    if (reduced()) {
        EXPECT_TRUE(settled());
    } else {
        // The notes fade out where they were; the rows below rise from where they were drawn.
        ASSERT_FALSE(settled());
        EXPECT_EQ(list().departingRowCount(), 2);
        EXPECT_GT(list().rowOffset(rowOf(QStringLiteral("group:g2"))), 0.0);
        ASSERT_TRUE(spinUntil([this] { return settled(); }));
    }
    expectAtRest();
}

// There is no branch on reduced() here: movement that follows the user's own drag is expected
// under both settings.
TEST_P(SidebarMotionTest, ADropOpensTheGroupAndADraggedHeaderGlidesIntoPlaceWhateverTheSetting) {
    MeetingNotesNavigationSidebar& sidebar = open();
    // A note dropped on the closed second group: it opens, moving, also under reduced motion.
    const std::unique_ptr<QMimeData> data = MeetingNoteDragPayload{notes_[3].id()}.toMimeData();
    const QPoint at = centreOf(QStringLiteral("group:g2"));
    // The three events are sent in the order of a real drag: enter, move, drop. sendEvent()
    // delivers each one before it returns, so the result can be checked straight away.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list().viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list().viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list().viewport(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    // The drop makes the sidebar request the assignment, the handler from open() sets the group
    // and returns the notes, and w4 appears under g2 within the same call.
    ASSERT_GE(rowOf(QStringLiteral("group:g2/workspace:w4")), 0);
    EXPECT_FALSE(settled());
    EXPECT_EQ(list().rowOpacity(rowOf(QStringLiteral("group:g2/workspace:w4"))), 0.0);
    ASSERT_TRUE(spinUntil([this] { return settled(); }));
    expectAtRest();

    // The first header follows the pointer, drawn above the rows it passes.
    QWidget* viewport = list().viewport();
    const QPoint sales = centreOf(QStringLiteral("group:g1"));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, sales);
    QTest::mouseMove(viewport, sales + QPoint(0, 3));
    EXPECT_EQ(list().liftedRow(), -1) << "under 6 px it is a click";
    // This step passes the 6 px threshold, and the next one takes the header to its final
    // distance.
    QTest::mouseMove(viewport, sales + QPoint(0, 12));
    QTest::mouseMove(viewport, sales + QPoint(0, 40));
    ASSERT_EQ(list().liftedRow(), rowOf(QStringLiteral("group:g1")));
    // The offset counts from the press point, not from where the threshold was passed: 40 px of
    // travel gives 40.0, not 34. The lifted header keeps its row number, because nothing is
    // reordered before release.
    EXPECT_EQ(list().rowOffset(rowOf(QStringLiteral("group:g1"))), 40.0);
    const QImage lifted = sidebar.grab().toImage();

    // Let go a group further down: the window reorders, and both headers glide from where they were
    // drawn (Sales 40 px below its old place) to their new places.
    const auto topOf = [this](const QString& key) {
        return double(list().visualRect(sidebar_->libraryModel()->index(rowOf(key))).top());
    };
    // Both positions must be read before the release, which reorders the groups at once and
    // changes what topOf() returns. The 40 is added because topOf() gives the layout place without
    // the drag offset.
    const double salesDrawn = topOf(QStringLiteral("group:g1")) + 40;
    const double opsDrawn = topOf(QStringLiteral("group:g2"));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, sales + QPoint(0, 40));
    EXPECT_EQ(reorders_, QStringList{QStringLiteral("g1 after g2")});
    EXPECT_EQ(list().liftedRow(), -1);
    ASSERT_FALSE(settled());
    EXPECT_LT(rowOf(QStringLiteral("group:g2")), rowOf(QStringLiteral("group:g1")));
    // Old drawn position minus new place gives the starting offset, so neither header jumps at the
    // moment of release. Ops moves up the list and is first drawn below its new place, hence the
    // positive offset checked next.
    EXPECT_EQ(list().rowOffset(rowOf(QStringLiteral("group:g1"))),
              salesDrawn - topOf(QStringLiteral("group:g1")));
    EXPECT_EQ(list().rowOffset(rowOf(QStringLiteral("group:g2"))),
              opsDrawn - topOf(QStringLiteral("group:g2")));
    EXPECT_GT(list().rowOffset(rowOf(QStringLiteral("group:g2"))), 0.0);
    ASSERT_TRUE(spinUntil([this] { return settled(); }));
    expectAtRest();
    EXPECT_NE(lifted, sidebar.grab().toImage());

    // Let go a few points from where it started: no reorder, and it eases back into its place.
    const QPoint ops = centreOf(QStringLiteral("group:g2"));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, ops);
    // At 8 px the drag has begun, but 16 px in all is too short to pass another group. The release
    // therefore requests nothing, and reorders_ keeps its single entry from the drag before.
    QTest::mouseMove(viewport, ops + QPoint(0, 8));
    QTest::mouseMove(viewport, ops + QPoint(0, 16));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, ops + QPoint(0, 16));
    EXPECT_EQ(reorders_.size(), 1);
    ASSERT_FALSE(settled());
    EXPECT_EQ(list().rowOffset(rowOf(QStringLiteral("group:g2"))), 16.0);
    ASSERT_TRUE(spinUntil([this] { return settled(); }));
    expectAtRest();
}

TEST_P(SidebarMotionTest, HoverTintsEaseAndTheBrandDimsAndTheUnreadDotGrowsOnlyWithMotion) {
    MeetingNotesNavigationSidebar& sidebar = open();
    // A row under the pointer: its tint eases in, or is there at once under reduced motion.
    const int row = rowOf(QStringLiteral("note:workspace:w3"));
    const QPoint over = centreOf(QStringLiteral("note:workspace:w3"));
    // No button is held, so the list takes this as hovering and not as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(list().viewport()->mapToGlobal(over)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list().viewport(), &move);
    ASSERT_EQ(list().hoveredRow(), row);
    if (!reduced()) {
        EXPECT_TRUE(list().isHoverEasing());
        EXPECT_LT(list().hoverAmount(row), 1.0);
        ASSERT_TRUE(spinUntil([this] { return !list().isHoverEasing(); }));
    }
    EXPECT_EQ(list().hoverAmount(row), 1.0);
    // The leave event goes to the list itself, while the move above went to its viewport.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&list(), &leave);
    EXPECT_EQ(list().isHoverEasing(), !reduced());
    // With reduced motion this condition already holds, so the same lines serve both settings.
    ASSERT_TRUE(spinUntil([this] { return !list().isHoverEasing(); }));
    EXPECT_EQ(list().hoverAmount(row), 0.0);

    // The brand dims to 0.7 under the pointer and comes back to 1.
    SidebarBrandButton* brand = sidebar.brandButton();
    // The order matters: the leave has to start from the dimmed state that the enter produced.
    for (const bool inside : {true, false}) {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(brand, &enter);
        } else {
            QEvent out(QEvent::Leave);
            QApplication::sendEvent(brand, &out);
        }
        EXPECT_EQ(brand->isEasing(), !reduced());
        ASSERT_TRUE(spinUntil([brand] { return !brand->isEasing(); }));
        EXPECT_DOUBLE_EQ(brand->lockupOpacity(), inside ? SidebarBrandButton::kHoveredOpacity : 1.0);
    }

    // An unread notice: the dot fades in, growing from half its size only while motion is allowed.
    notices_.attachInbox(QStringLiteral("owner"));
    AppNotice notice;
    notice.id = QUuid::createUuid();
    notice.deduplicationKey = QStringLiteral("failure");
    notice.category = AppNoticeCategory::recordingFailure;
    notice.title = QStringLiteral("Recording failed");
    notice.createdAt = QDateTime::currentDateTimeUtc();
    notices_.publishToInbox(notice);
    SidebarIconButton* bell = sidebar.bellButton();
    ASSERT_TRUE(bell->dot().has_value());
    EXPECT_EQ(*bell->dot(), CorvelTheme::color(CorvelTheme::Role::error, bell->palette()));
    // The fade runs under both settings. Reduced motion takes away just the growth, so the scale
    // is 1.0 from the start while the opacity still begins at 0.
    ASSERT_TRUE(bell->isDotEasing());
    EXPECT_EQ(bell->dotOpacity(), 0.0);
    EXPECT_EQ(bell->dotScale(), reduced() ? 1.0 : SidebarIconButton::kDotStartScale);
    ASSERT_TRUE(spinUntil([bell] { return !bell->isDotEasing(); }));
    EXPECT_EQ(bell->dotOpacity(), 1.0);
    EXPECT_EQ(bell->dotScale(), 1.0);
    // The setting is part of the name, so the two runs save separate pictures.
    EXPECT_TRUE(Screenshots::save(sidebar, QStringLiteral("sidebar"),
                                  QStringLiteral("unread-dot-") +
                                      (reduced() ? QStringLiteral("reduced") : QStringLiteral("motion")),
                                  false));

    // Read: the dot fades out, then is gone.
    notices_.markInboxRead();
    // dot() reports the state and is empty at once, while dotOpacity() follows the drawing and
    // reaches 0 after the fade.
    EXPECT_FALSE(bell->dot().has_value());
    ASSERT_TRUE(bell->isDotEasing());
    ASSERT_TRUE(spinUntil([bell] { return !bell->isDotEasing(); }));
    EXPECT_EQ(bell->dotOpacity(), 0.0);
}

TEST_P(SidebarMotionTest, TheUpdateRowsTintDeepensUnderThePointerEasingOnlyWithMotion) {
    // The row stands alone here without a sidebar, so it is given the motion setting directly.
    MeetingNotesUpdateAvailableRow row(defaults_);
    row.setMotion(&motion_);
    row.setContent(SidebarUpdateRowContent{false, QStringLiteral("2.4.0")}, true);
    row.resize(240, MeetingNotesUpdateAvailableRow::kHeight);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    // Only the pointer here: the keyboard's focus shows the full tint at once.
    row.clearFocus();
    ASSERT_FALSE(row.hasFocus());
    // Puts the row in a known state first, in case the real pointer happens to rest over the new
    // window.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    ASSERT_TRUE(spinUntil([&row] { return !row.isEasing(); }));
    EXPECT_DOUBLE_EQ(row.tintAlpha(), 0.1);
    for (const bool inside : {true, false}) {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&row, &enter);
        } else {
            QApplication::sendEvent(&row, &leave);
        }
        // The tint goes between 0.1 and 0.16. With reduced motion it arrives without easing, and
        // the wait below ends immediately.
        EXPECT_EQ(row.isEasing(), !reduced());
        ASSERT_TRUE(spinUntil([&row] { return !row.isEasing(); }));
        EXPECT_DOUBLE_EQ(row.tintAlpha(), inside ? 0.16 : 0.1);
    }
    // Disabled while a recording runs: no deeper tint, whatever the pointer does.
    row.setContent(SidebarUpdateRowContent{false, QStringLiteral("2.4.0")}, false);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    ASSERT_TRUE(spinUntil([&row] { return !row.isEasing(); }));
    EXPECT_DOUBLE_EQ(row.tintAlpha(), 0.1);
    row.setContent(SidebarUpdateRowContent{false, QStringLiteral("2.4.0")}, true);
    row.setFocus();
    // Read without waiting, because focus shows the full 0.16 at once even in the run with full
    // motion.
    EXPECT_DOUBLE_EQ(row.tintAlpha(), 0.16);
}

// The parameter is the value reduced() returns, so false runs as "full" and true as "reduced".
// GoogleTest needs these suffixes to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Motion, SidebarMotionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("reduced") : std::string("full");
                         });

} // namespace
} // namespace corvel::test
