/*
 * Exercises the small controls of a note's detail page as widgets of their own: the tab switch,
 * header control, editable title and inline action, with the back button joining for the colour
 * checks. Each test builds a control, drives it with clicks, keys, sent events or accessibility
 * actions, and reads back its signals, spoken names and colours. Texts are compared in English, so
 * a test that reads them first fixes the language through its own defaults. Time is a manual clock
 * that moves only when a test advances it, and events are drained around each step. The last test
 * runs one routine over seven colour changes, each wrapped in a probe, with desktop animations on
 * and then off.
 */
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/detail/EditableTitleView.h"
#include "ui/detail/MeetingDetailInlineAction.h"
#include "ui/detail/MeetingDetailTabSegment.h"
#include "ui/detail/MeetingDetailTabSwitch.h"
#include "ui/detail/MeetingHeaderControl.h"
#include "ui/shared/CopyConfirmationIcon.h"

#include "foundation/UserDefaults.h"
#include "platform/DesktopReduceMotion.h"
#include "support/Coro.h"
#include "support/FakeAnnouncer.h"
#include "support/ManualClock.h"
#include "ui/shared/MeetingNotesBackButton.h"

#include "../FakeDesktopPortal.h"
#include "support/DrainedEvents.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDBusConnection>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace corvel;

namespace {

// Fixes the app language to English for the controls given these defaults. Declare it before them,
// as the tests do, so that it is destroyed after them.
struct EnglishDefaults {
    EnglishDefaults() { defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }
    UserDefaults defaults;
};

// Call it after each click and each clock step, so that work they have queued runs before the
// clock moves again or a result is read.
void drainCopyWaits() {
    EXPECT_TRUE(corvel::test::drainEvents());
}

} // namespace

TEST(DetailTabSwitchTest, SegmentsFollowTheSelectionAndSpeakTheSummaryBadge) {
    EnglishDefaults english;
    const QList<MeetingNoteDetailTab> both{MeetingNoteDetailTab::Transcript, MeetingNoteDetailTab::Summary};
    MeetingDetailTabSwitch tabs(both, MeetingNoteDetailTab::Summary, MeetingDetailTabIndicator::Arrived,
                                english.defaults);
    tabs.show();
    MeetingDetailTabSegment* transcript = tabs.segment(MeetingNoteDetailTab::Transcript);
    MeetingDetailTabSegment* summary = tabs.segment(MeetingNoteDetailTab::Summary);
    // The badge is spoken as part of the accessible name, while the tool tip keeps the bare tab
    // name. The name has to follow each later change of the indicator, including its removal.
    EXPECT_EQ(summary->accessibleName(), QStringLiteral("Summary, new summary ready"));
    EXPECT_EQ(summary->toolTip(), QStringLiteral("Summary"));
    EXPECT_EQ(transcript->accessibleName(), QStringLiteral("Transcript"));
    EXPECT_FALSE(transcript->indicator().has_value());
    EXPECT_TRUE(summary->isChecked());
    EXPECT_EQ(summary->height(), MeetingDetailTabSegment::kHeight);

    tabs.setSummaryIndicator(MeetingDetailTabIndicator::InProgress);
    EXPECT_EQ(summary->accessibleName(), QStringLiteral("Summary, being written"));
    tabs.setSummaryIndicator(std::nullopt);
    EXPECT_EQ(summary->accessibleName(), QStringLiteral("Summary"));

    // Activating a segment writes its tab, the selected one again too; a click never unchecks it.
    QSignalSpy activated(&tabs, &MeetingDetailTabSwitch::tabActivated);
    // Summary is already selected, so this first click changes nothing on screen and must still be
    // reported; the second one moves the selection. Two clicks therefore give two signals.
    QTest::mouseClick(summary, Qt::LeftButton);
    QTest::mouseClick(transcript, Qt::LeftButton);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(0).at(0).value<MeetingNoteDetailTab>(), MeetingNoteDetailTab::Summary);
    EXPECT_EQ(activated.at(1).at(0).value<MeetingNoteDetailTab>(), MeetingNoteDetailTab::Transcript);
    EXPECT_TRUE(transcript->isChecked());
    EXPECT_FALSE(summary->isChecked());

    // Without a summary tab, a badge has nowhere to show.
    MeetingDetailTabSwitch only({MeetingNoteDetailTab::Transcript}, MeetingNoteDetailTab::Transcript,
                                MeetingDetailTabIndicator::Arrived, english.defaults);
    // A tab that was not passed in has no segment, so callers of segment() must allow for null.
    // The Arrived badge given above is dropped and does not move to the Transcript segment.
    EXPECT_EQ(only.segment(MeetingNoteDetailTab::Summary), nullptr);
    EXPECT_FALSE(only.segment(MeetingNoteDetailTab::Transcript)->indicator().has_value());
}

TEST(DetailTabSwitchTest, AScreenReadersActionOnASegmentChoosesItsTabAsAClickWould) {
    EnglishDefaults english;
    const QList<MeetingNoteDetailTab> both{MeetingNoteDetailTab::Transcript, MeetingNoteDetailTab::Summary};
    // The action a screen reader offers on a segment (a checkable button toggles), on the tab named.
    const struct {
        MeetingNoteDetailTab acted;
        MeetingNoteDetailTab selected;
    } cases[] = {
        {MeetingNoteDetailTab::Transcript, MeetingNoteDetailTab::Transcript},
        {MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Summary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.acted));
        // Each case gets a new switch that starts on Summary. Acting on Transcript moves the
        // selection, while acting on Summary repeats it, which is where a plain toggle would
        // uncheck the segment and leave no tab selected.
        MeetingDetailTabSwitch tabs(both, MeetingNoteDetailTab::Summary, std::nullopt, english.defaults);
        tabs.show();
        QSignalSpy activated(&tabs, &MeetingDetailTabSwitch::tabActivated);
        QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(tabs.segment(c.acted));
        ASSERT_NE(segment, nullptr);
        ASSERT_NE(segment->actionInterface(), nullptr);
        const QStringList actions = segment->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        // The first action listed is used, whatever its name, so the test does not depend on how
        // Qt names a button's action. Pending events then run before the signals are counted.
        segment->actionInterface()->doAction(actions.front());
        QCoreApplication::processEvents();
        ASSERT_EQ(activated.count(), 1);
        EXPECT_EQ(activated.at(0).at(0).value<MeetingNoteDetailTab>(), c.selected);
        for (const MeetingNoteDetailTab tab : both) {
            EXPECT_EQ(tabs.segment(tab)->isChecked(), tab == c.selected) << static_cast<int>(tab);
        }
    }
}

TEST(DetailTabSwitchTest, AScreenReaderHearsOnePageTabListWithTheCurrentSegmentSelected) {
    EnglishDefaults english;
    const QList<MeetingNoteDetailTab> both{MeetingNoteDetailTab::Transcript, MeetingNoteDetailTab::Summary};
    MeetingDetailTabSwitch tabs(both, MeetingNoteDetailTab::Summary, std::nullopt, english.defaults);
    tabs.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&tabs);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    ASSERT_EQ(list->childCount(), 2);
    // Collects every segment that reports itself selected instead of stopping at the first, so
    // that two selected tabs, or none, fail the comparison as well as the wrong one. Role and
    // state are checked again on each call, both before and after the selection moves.
    const auto selected = [&] {
        QList<MeetingNoteDetailTab> found;
        for (const MeetingNoteDetailTab tab : both) {
            QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(tabs.segment(tab));
            EXPECT_EQ(segment->role(), QAccessible::PageTab);
            EXPECT_TRUE(segment->state().selectable);
            // The segments do have a checked state as buttons, which other tests read through
            // isChecked(). To a screen reader that state must appear as selected and not as
            // checkable.
            EXPECT_FALSE(segment->state().checkable) << "a tab, not a check box";
            if (segment->state().selected) {
                found.append(tab);
            }
        }
        return found;
    };
    EXPECT_EQ(selected(), QList<MeetingNoteDetailTab>{MeetingNoteDetailTab::Summary});
    // Accessible children follow the order of the tabs passed in, so Transcript is first although
    // Summary is the one selected.
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Transcript");
    tabs.setSelection(MeetingNoteDetailTab::Transcript);
    EXPECT_EQ(selected(), QList<MeetingNoteDetailTab>{MeetingNoteDetailTab::Transcript});
}

TEST(DetailHeaderControlTest, ActiveAndFocusedDrawsTheTintWithATwoPixelAccentEdge) {
    MeetingHeaderControl control(true, QStringLiteral("Assistant"),
                                 MeetingHeaderControl::symbol(QStringLiteral("xmark")));
    control.show();
    EXPECT_EQ(control.size(), QSize(32, 32));
    EXPECT_EQ(control.accessibleName(), QStringLiteral("Assistant"));
    EXPECT_EQ(control.toolTip(), QStringLiteral("Assistant"));
    const QPalette& palette = control.palette();
    // Without focus an active control has two strengths of the accent: 0.12 for the fill and 0.35
    // for the edge. Keyboard focus takes the edge to full strength and widens it to 2 px.
    EXPECT_EQ(control.backgroundColor(), CorvelTheme::color(CorvelTheme::Role::accent, palette, 0.12));
    EXPECT_EQ(control.borderColor(), CorvelTheme::color(CorvelTheme::Role::accent, palette, 0.35));
    control.activateWindow();
    // Keyboard focus goes only to a widget in the active window, so the focus checks have to wait
    // for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
    // Qt ignores setFocus() on a widget that already has focus, so it is cleared first. Otherwise
    // the control would never see the Tab reason, and the same holds for the mouse reason below.
    control.clearFocus();
    control.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(control.borderColor(), CorvelTheme::color(CorvelTheme::Role::accent, palette));
    EXPECT_EQ(control.borderWidth(), 2);
    // A click neither toggles it nor shows a ring.
    QTest::mouseClick(&control, Qt::LeftButton);
    EXPECT_TRUE(control.isActive());
    // The border and hover checks that follow are made on an inactive control, whose hovered fill
    // is the raised surface and not the accent tint.
    control.setActive(false);
    control.clearFocus();
    control.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(control.borderWidth(), 1);
    // Under the pointer it is raised.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The enter event is sent directly, so the result does not depend on where the real pointer
    // is. No motion setting was given to this control, and the new fill is expected at once, with
    // no wait.
    QCoreApplication::sendEvent(&control, &enter);
    ASSERT_TRUE(control.isHovered());
    EXPECT_EQ(control.backgroundColor(), CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette));
}

TEST(EditableTitleViewTest, SavesOnlyATrimmedNewTitleOfTheNoteTheEditBeganOn) {
    // An empty saved list means that no signal may be sent. For example, "  Weekly sync \n" trims
    // to the current title and saves nothing, while "  Launch review  " sends "Launch review"
    // once. The flag picks the way of saving, so the button and the Return key are both covered.
    struct Case {
        const char* name;
        QString typed;
        bool viaButton;
        QStringList saved;
    };
    const QList<Case> cases{
        {"the same title padded", QStringLiteral("  Weekly sync \n"), false, {}},
        {"a new title padded", QStringLiteral("  Launch review  "), true, {QStringLiteral("Launch review")}},
        {"only blanks", QStringLiteral("   \n\t "), false, {}},
        {"empty", QString(), true, {}},
    };
    EnglishDefaults english;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EditableTitleView view(QStringLiteral("note-1"), QStringLiteral("Weekly sync"), english.defaults);
        view.show();
        QSignalSpy changed(&view, &EditableTitleView::titleChanged);
        QTest::mouseClick(view.titleButton(), Qt::LeftButton);
        ASSERT_TRUE(view.isEditing());
        EXPECT_EQ(view.editedTitle(), QStringLiteral("Weekly sync"));
        view.field()->setText(item.typed);
        if (item.viaButton) {
            QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(view.field(), Qt::Key_Return);
        }
        // Editing ends in every case, also when there was nothing to save.
        EXPECT_FALSE(view.isEditing());
        QStringList saved;
        for (const QList<QVariant>& signal : changed) {
            saved.append(signal.at(0).toString());
        }
        EXPECT_EQ(saved, item.saved);
        // Saving only announces the new title. The view goes on showing the old one, even after
        // "Launch review" was sent, until setNote() hands it a title.
        EXPECT_EQ(view.title(), QStringLiteral("Weekly sync"));
    }
}

TEST(EditableTitleViewTest, AScreenReaderReadsTheTitleBesideWhatTheButtonDoes) {
    EnglishDefaults english;
    EditableTitleView view(QStringLiteral("note-1"), QStringLiteral("Weekly sync"), english.defaults);
    const struct {
        QString key;
        QString title;
    } notes[] = {{QStringLiteral("note-1"), QStringLiteral("Weekly sync")},
                 {QStringLiteral("note-1"), QStringLiteral("Weekly sync (renamed)")},
                 {QStringLiteral("note-2"), QStringLiteral("Design review")}};
    for (const auto& note : notes) {
        view.setNote(note.key, note.title);
        EXPECT_EQ(view.titleButton()->accessibleName(), QStringLiteral("Edit title"));
        EXPECT_EQ(view.titleButton()->accessibleDescription(), note.title);
    }
}

// The title's wrapped height is kept between layout passes: it must follow the title it is for.
TEST(EditableTitleViewTest, TheTitlesHeightFollowsEveryNewTitle) {
    EnglishDefaults english;
    // The text is 39 characters repeated 250 times, 9750 in all. To fit in 20 lines at 400 px it
    // would need almost 490 characters on a line, so the check for more than 20 line heights holds
    // with a wide margin for any usual font.
    const QString longTitle = QStringLiteral("Quarterly planning with the whole team ").repeated(250);
    EditableTitleView view(QStringLiteral("note-1"), QStringLiteral("Weekly sync"), english.defaults);
    QAbstractButton* const title = view.titleButton();
    const int oneLine = title->heightForWidth(400);
    ASSERT_GT(oneLine, 0);
    view.setNote(QStringLiteral("note-2"), longTitle);
    const int wrapped = title->heightForWidth(400);
    EXPECT_GT(wrapped, 20 * oneLine);
    EXPECT_GT(title->heightForWidth(200), wrapped);
    // Asking for 400 again after 200 must give the first answer, so a kept height may be reused
    // only for the width it was measured at.
    EXPECT_EQ(title->heightForWidth(400), wrapped);
    // The note's key stays the same and only its title changes, so a height kept per note would be
    // stale here. The size hint has to shrink with the title as well.
    view.setNote(QStringLiteral("note-2"), QStringLiteral("Short again"));
    EXPECT_EQ(title->heightForWidth(400), oneLine);
    EXPECT_LT(title->sizeHint().width(), 400);
}

TEST(EditableTitleViewTest, CancelForgetsTheEditAndAnotherNoteEndsItUnsaved) {
    EnglishDefaults english;
    EditableTitleView view(QStringLiteral("note-1"), QStringLiteral("Weekly sync"), english.defaults);
    view.show();
    view.activateWindow();
    // The field can report focus only while its window is active, so the check after
    // beginEditing() depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QSignalSpy changed(&view, &EditableTitleView::titleChanged);
    view.beginEditing();
    EXPECT_TRUE(view.field()->hasFocus());
    view.field()->setText(QStringLiteral("Abandoned"));
    QTest::keyClick(view.field(), Qt::Key_Escape);
    EXPECT_FALSE(view.isEditing());
    view.beginEditing();
    // A new edit starts from the note's title and not from the "Abandoned" text that Escape
    // discarded.
    EXPECT_EQ(view.editedTitle(), QStringLiteral("Weekly sync"));
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(view.isEditing());

    // Another note's title arriving for the same note keeps the edit; a different note ends it.
    view.beginEditing();
    view.field()->setText(QStringLiteral("Renamed"));
    // The key decides whether an edit survives. A new title under "note-1" leaves the field open,
    // while "note-2" closes it, so text typed for one note cannot be saved to another.
    view.setNote(QStringLiteral("note-1"), QStringLiteral("Weekly sync (synced)"));
    EXPECT_TRUE(view.isEditing());
    view.setNote(QStringLiteral("note-2"), QStringLiteral("Design review"));
    EXPECT_FALSE(view.isEditing());
    // With no edit open, saving must do nothing. The spy has been listening since the start, so
    // the count of 0 covers both cancelled edits, the dropped one and this call.
    view.saveTitle();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(view.title(), QStringLiteral("Design review"));

    // Disabled, hovering the title does not turn it to the accent.
    view.setEnabled(false);
    QTest::mouseMove(view.titleButton());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(view.titleButton(), &enter);
    EXPECT_EQ(view.titleColor(), CorvelTheme::color(CorvelTheme::Role::text, view.palette()));
    // No new enter event is sent after enabling. The pointer is already over the title, so the
    // accent colour has to appear from the change of state alone.
    view.setEnabled(true);
    EXPECT_EQ(view.titleColor(), CorvelTheme::color(CorvelTheme::Role::accent, view.palette()));
}

TEST(DetailInlineActionTest, EachCopyIsConfirmedUntilOneAndAHalfSecondsAfterTheLast) {
    EnglishDefaults english;
    ManualClock clock;
    test::FakeAnnouncer announcer;
    int runs = 0;
    MeetingDetailInlineAction copy(
        QStringLiteral("Copy transcript"), QStringLiteral("doc.on.doc"), true, [&runs] { ++runs; }, clock,
        &announcer, english.defaults, nullptr);
    copy.show();
    EXPECT_EQ(copy.height(), MeetingDetailInlineAction::kHeight);
    EXPECT_EQ(copy.accessibleName(), QStringLiteral("Copy transcript"));
    QTest::mouseClick(&copy, Qt::LeftButton);
    drainCopyWaits();
    // The first copy is made at 0 s and the second at 1 s. A confirmation lasts 1.5 s, so the
    // first one's wait would end at 1.5 s, while the second is still being confirmed.
    clock.advance(1.0);
    drainCopyWaits();
    QTest::mouseClick(&copy, Qt::LeftButton);
    drainCopyWaits();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(announcer.spoken, (QStringList{QStringLiteral("Copied"), QStringLiteral("Copied")}));
    // The clock now reads 2.4 s, which is 1.4 s after the second copy. The first copy's wait has
    // run out by now and must not have ended the confirmation. The 0.2 s added below pass the
    // second one's end at 2.5 s.
    clock.advance(1.4);
    drainCopyWaits();
    EXPECT_TRUE(copy.isConfirmingCopy());
    EXPECT_TRUE(copy.icon()->isConfirming());
    clock.advance(0.2);
    drainCopyWaits();
    EXPECT_FALSE(copy.isConfirmingCopy());

    // An action that does not copy runs and says nothing; disabled, it fades and never hovers.
    MeetingDetailInlineAction plain(
        QStringLiteral("Open"), QStringLiteral("xmark"), false, [&runs] { ++runs; }, clock, &announcer,
        english.defaults, nullptr);
    plain.show();
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(plain.isConfirmingCopy());
    EXPECT_EQ(announcer.spoken.size(), 2);
    plain.setEnabled(false);
    EXPECT_EQ(plain.labelColor(), CorvelTheme::color(CorvelTheme::Role::textMuted, plain.palette(), 0.5));
    EXPECT_EQ(plain.backgroundColor().alpha(), 0);
}

namespace {

// A control whose colour eases with one state, and how to read it.
struct EasedControlProbe {
    // Keeps the control alive for the probe. The target and the functions below hold raw pointers
    // into it, so they are valid only as long as the probe exists. Moving the probe is fine,
    // because the control itself stays where it is on the heap.
    std::unique_ptr<QWidget> owner;
    QWidget* target = nullptr; // where the pointer enters, or what is switched
    std::function<void(bool on)> turn;
    std::function<QColor()> colour;
    std::function<bool()> easing;
    // The resting colours of the two states, worked out from the control's palette when the probe
    // is built. A finished change has to match them exactly.
    QColor off;
    QColor on;
};

// Sends the event straight to the widget, so its handler has run by the time this returns and the
// real pointer is not involved.
void enterOrLeave(QWidget& widget, bool enter) {
    if (enter) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    }
}

// Builds the control named by the kind, with its state off, and fills in how to switch it, read it
// and tell when it has settled. The motion setting is passed on by address, so it has to outlive
// the probe. Any kind not matched by an earlier branch gets the title view, so a new kind needs a
// branch of its own or it would quietly test the title.
EasedControlProbe easedControl(const QString& kind, const DesktopReduceMotion& motion,
                               const UserDefaults& defaults, const AsyncClock& clock) {
    using EasedRole = CorvelTheme::Role;
    EasedControlProbe probe;
    const auto hovering = [](QWidget* target) { return [target](bool on) { enterOrLeave(*target, on); }; };
    if (kind == QLatin1String("header control hover") || kind == QLatin1String("header control active")) {
        auto control = std::make_unique<MeetingHeaderControl>(
            false, QStringLiteral("Assistant"), MeetingHeaderControl::symbol(QStringLiteral("xmark")));
        control->setMotion(&motion);
        MeetingHeaderControl* raw = control.get();
        probe.target = raw;
        probe.colour = [raw] { return raw->backgroundColor(); };
        probe.easing = [raw] { return raw->isEasing(); };
        probe.off = CorvelTheme::color(EasedRole::toolbarControl, raw->palette());
        // Both header kinds share the control, the colour read and the off state. They differ in
        // what turns the state on and in the colour it ends at: the raised surface for hover, a
        // 0.12 accent tint for active.
        if (kind.endsWith(QLatin1String("hover"))) {
            probe.turn = hovering(probe.target);
            probe.on = CorvelTheme::color(EasedRole::surfaceRaised, raw->palette());
        } else {
            probe.turn = [raw](bool on) { raw->setActive(on); };
            probe.on = CorvelTheme::color(EasedRole::accent, raw->palette(), 0.12);
        }
        probe.owner = std::move(control);
    } else if (kind == QLatin1String("segment hover") || kind == QLatin1String("segment selection")) {
        auto tabs = std::make_unique<MeetingDetailTabSwitch>(
            QList<MeetingNoteDetailTab>{MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Transcript},
            MeetingNoteDetailTab::Summary, std::nullopt, defaults);
        tabs->setMotion(&motion);
        MeetingDetailTabSegment* segment = tabs->segment(MeetingNoteDetailTab::Transcript);
        probe.target = segment;
        probe.colour = [segment] { return segment->backgroundColor(); };
        probe.easing = [segment] { return segment->isEasing(); };
        // The off state is the raised surface at zero opacity, not just any transparent colour.
        // QColor also compares the red, green and blue parts, so another invisible colour would
        // not count as equal.
        probe.off = CorvelTheme::color(EasedRole::surfaceRaised, segment->palette(), 0.0);
        if (kind.endsWith(QLatin1String("hover"))) {
            probe.turn = hovering(probe.target);
            probe.on = CorvelTheme::color(EasedRole::surfaceRaised, segment->palette(), 1.0);
        } else {
            MeetingDetailTabSwitch* raw = tabs.get();
            // Selection belongs to the switch, so the change goes through it and not through the
            // segment. Turning it off means choosing Summary, which takes the selection away from
            // Transcript.
            probe.turn = [raw](bool on) {
                raw->setSelection(on ? MeetingNoteDetailTab::Transcript : MeetingNoteDetailTab::Summary);
            };
            probe.on = CorvelTheme::color(EasedRole::surface, segment->palette());
        }
        probe.owner = std::move(tabs);
    } else if (kind == QLatin1String("inline action hover")) {
        // This action is hovered and never clicked, so an empty callback and no announcer are
        // enough. It takes the motion setting in its constructor, where the other controls get it
        // through setMotion().
        auto action = std::make_unique<MeetingDetailInlineAction>(
            QStringLiteral("Open"), QStringLiteral("xmark"), false, [] {}, clock, nullptr, defaults, &motion);
        MeetingDetailInlineAction* raw = action.get();
        probe.target = raw;
        probe.turn = hovering(probe.target);
        probe.colour = [raw] { return raw->backgroundColor(); };
        probe.easing = [raw] { return raw->isEasing(); };
        probe.off = CorvelTheme::color(EasedRole::surfaceRaised, raw->palette(), 0.0);
        probe.on = CorvelTheme::color(EasedRole::surfaceRaised, raw->palette(), 1.0);
        probe.owner = std::move(action);
    } else if (kind == QLatin1String("back button hover")) {
        auto button =
            std::make_unique<MeetingNotesBackButton>(QStringLiteral("Summary"), QStringLiteral("Back"));
        button->setMotion(&motion);
        MeetingNotesBackButton* raw = button.get();
        probe.target = raw;
        probe.turn = hovering(probe.target);
        probe.colour = [raw] { return raw->foregroundColor(); };
        probe.easing = [raw] { return raw->isEasing(); };
        probe.off = CorvelTheme::color(EasedRole::textMuted, raw->palette());
        probe.on = CorvelTheme::color(EasedRole::text, raw->palette());
        probe.owner = std::move(button);
    } else {
        auto view = std::make_unique<EditableTitleView>(QStringLiteral("note-1"),
                                                        QStringLiteral("Weekly sync"), defaults);
        view->setMotion(&motion);
        EditableTitleView* raw = view.get();
        // The pointer enters the title button inside the view, while the colour and the easing
        // state are read from the view around it.
        probe.target = raw->titleButton();
        probe.turn = hovering(probe.target);
        probe.colour = [raw] { return raw->titleColor(); };
        probe.easing = [raw] { return raw->isEasing(); };
        probe.off = CorvelTheme::color(EasedRole::text, raw->palette());
        probe.on = CorvelTheme::color(EasedRole::accent, raw->palette());
        probe.owner = std::move(view);
    }
    return probe;
}

} // namespace

TEST(DetailControlEasingTest, HoverAndStateColoursEaseWithMotionAndChangeAtOnceWhenReduced) {
    EnglishDefaults english;
    ManualClock clock;
    for (const bool reduced : {false, true}) {
        test::FakeDesktopPortal portal(0);
        ASSERT_TRUE(portal.registered());
        portal.setEnableAnimations(!reduced);
        DesktopReduceMotion motion(QDBusConnection::sessionBus());
        test::runSync(motion.refresh());
        // Stops here if the setting did not arrive, since all seven kinds below would otherwise be
        // checked against the wrong expectation.
        ASSERT_EQ(motion.reduceMotion(), reduced);
        for (const char* kind :
             {"header control hover", "header control active", "segment hover", "segment selection",
              "inline action hover", "title hover", "back button hover"}) {
            SCOPED_TRACE(std::string(kind) + (reduced ? ", reduced motion" : ", motion"));
            EasedControlProbe probe =
                easedControl(QString::fromLatin1(kind), motion, english.defaults, clock);
            probe.owner->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.owner.get()));
            // A window shown under the pointer is entered: the pointer leaves first.
            enterOrLeave(*probe.target, false);
            // That leave event may itself start an easing, so the control has to come to rest
            // before its off colour is compared.
            ASSERT_TRUE(test::spinUntil([&] { return !probe.easing(); }));
            ASSERT_EQ(probe.colour(), probe.off);
            // The way back is checked too: the state is turned on and then off, ending at the off
            // colour that the probe started from.
            for (const bool on : {true, false}) {
                probe.turn(on);
                const QColor wanted = on ? probe.on : probe.off;
                if (reduced) {
                    // With reduced motion the final colour has to be there as soon as the
                    // switching call returns, so nothing is waited for.
                    EXPECT_FALSE(probe.easing());
                    EXPECT_EQ(probe.colour(), wanted);
                    continue;
                }
                EXPECT_TRUE(probe.easing());
                // No events run between the switch and this line, so the easing cannot have
                // finished yet. A control that jumped straight to its final colour would fail
                // here, and the wait below then lets the easing run to its end.
                EXPECT_NE(probe.colour(), wanted);
                ASSERT_TRUE(test::spinUntil([&] { return !probe.easing(); }));
                EXPECT_EQ(probe.colour(), wanted);
            }
        }
    }
}
