/*
 * Drives the meeting prompt window together with a real prompt model and notice center, and checks
 * its size, texts, reading order, keys and position. The fixture builds the window on first use
 * and gives it callbacks that append a word to one shared list, so a test can compare what was
 * triggered and in which order. Prompts reach the window through the model, not through the window
 * itself. Tests that measure geometry or send keys show the window and run settle() first.
 */
#include "ui/menubar/MeetingDetectionPromptWindow.h"
#include "ui/menubar/MeetingPromptBrandMark.h"

#include "detection/MeetingDetectionPromptModel.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNoticeCenter.h"
#include "ui/design/CorvelButton.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>

using namespace corvel;

namespace {

// Sets the language before the model or the window is built with it, so literal texts such as
// "Meeting detected" can be compared.
class PromptEnglish : public UserDefaults {
public:
    PromptEnglish() { setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }
};

class TrayPromptWindowTest : public ::testing::Test {
protected:
    // Builds the window on the first call and returns the same one afterwards, so a badge passed
    // to a later call has no effect. The callbacks capture the fixture, which owns the window and
    // outlives it.
    MeetingDetectionPromptWindow& window(QIcon badge = {}) {
        if (!window_) {
            MeetingDetectionPromptWindow::Callbacks callbacks;
            callbacks.onStartRecording = [this] { calls_.append(QStringLiteral("start")); };
            callbacks.onNotNow = [this] { calls_.append(QStringLiteral("notNow")); };
            callbacks.onDisableApp = [this] { calls_.append(QStringLiteral("disable")); };
            window_ =
                std::make_unique<MeetingDetectionPromptWindow>(prompts_, english_, callbacks, badge, nullptr);
        }
        return *window_;
    }

    static MeetingDetectionPrompt promptFor(QString name, MeetingDetectionAppKind kind) {
        return {MeetingDetectionApp{QStringLiteral("app.example"), std::move(name), kind},
                QDateTime::currentDateTimeUtc()};
    }

    // Handling one event can post another, such as a layout request after a resize, so one pass
    // may leave geometry that is not final. The fixed four rounds also end when events keep
    // coming.
    static void settle() {
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The order of these members matters: prompts_ is built from the two above it, and window_
    // stands last so that it is destroyed first, while the model, the defaults and the call list
    // still exist.
    PromptEnglish english_;
    AppNoticeCenter notices_;
    MeetingDetectionPromptModel prompts_{notices_, english_};
    QStringList calls_;
    std::unique_ptr<MeetingDetectionPromptWindow> window_;
};

} // namespace

TEST_F(TrayPromptWindowTest, IsAFloatingFramelessToolWindowOfThePanelAndItsShadow) {
    MeetingDetectionPromptWindow& prompt = window();
    EXPECT_EQ(prompt.objectName(), QStringLiteral("meeting-detection-prompt-window"));
    // The panel plus 24 pixels on each side: 360 + 48 = 408 and 158 + 48 = 206.
    EXPECT_EQ(prompt.size(), QSize(408, 206));
    const Qt::WindowFlags flags = prompt.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(prompt.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Meeting detected"));
    EXPECT_EQ(prompt.panel()->geometry(), QRect(24, 24, 360, 158));
    // Nothing to show without a prompt.
    EXPECT_TRUE(prompt.panel()->isHidden());
}

TEST_F(TrayPromptWindowTest, ShowsTheAppTheSubtitleByKindAndOneDisableItem) {
    struct Case {
        QString name;
        MeetingDetectionAppKind kind;
    };
    const QString longName =
        QStringLiteral("A meeting application with a remarkably long product name indeed");
    for (const Case& test : {Case{QStringLiteral("Zoom"), MeetingDetectionAppKind::meeting},
                             Case{QStringLiteral("Firefox"), MeetingDetectionAppKind::browser},
                             Case{longName, MeetingDetectionAppKind::meeting}}) {
        SCOPED_TRACE(test.name.toStdString());
        const MeetingDetectionPrompt offered = promptFor(test.name, test.kind);
        // On the first pass the prompt is there before the window is built; on later passes the
        // window already exists and has to pick up the new prompt.
        prompts_.present(offered);
        MeetingDetectionPromptWindow& prompt = window();
        prompt.show();
        settle();
        EXPECT_FALSE(prompt.panel()->isHidden());
        EXPECT_EQ(prompt.subtitleLabel()->text(), offered.subtitle(english_));
        // The tool tip has to carry the whole name, even the long one that may not fit on the
        // label's single line.
        EXPECT_EQ(prompt.nameLabel()->toolTip(), test.name);
        EXPECT_EQ(prompt.nameLabel()->textFormat(), Qt::PlainText);
        EXPECT_FALSE(prompt.nameLabel()->wordWrap());
        // The name keeps to one line inside the panel; the subtitle is never cut.
        EXPECT_LE(prompt.nameLabel()->geometry().right(), prompt.brandMark()->geometry().left());
        // heightForWidth gives the height the wrapped text needs at the current width; a lower
        // label would lose its last line.
        EXPECT_GE(prompt.subtitleLabel()->height(),
                  prompt.subtitleLabel()->heightForWidth(prompt.subtitleLabel()->width()));
        EXPECT_GE(prompt.panelHeight(), 158);
        EXPECT_EQ(prompt.height(), prompt.panelHeight() + 48);
        // bottom() is the last pixel row inside the button, not the row after it. In a 158 pixel
        // panel it may be 144 at most, which leaves rows 145 to 157 free.
        EXPECT_LE(prompt.startButton()->geometry().bottom(), prompt.panel()->height() - 14);
        ASSERT_EQ(prompt.moreMenu()->actions().size(), 1);
        EXPECT_TRUE(prompt.disableAppAction()->text().contains(test.name));
        prompts_.clear();
    }
}

TEST_F(TrayPromptWindowTest, AScreenReaderReadsThePanelInTheOrderItIsShown) {
    prompts_.present(promptFor(QStringLiteral("Zoom"), MeetingDetectionAppKind::meeting));
    MeetingDetectionPromptWindow& prompt = window();
    prompt.show();
    settle();
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(prompt.panel());
    ASSERT_NE(panel, nullptr);
    const QList<const QObject*> shown{prompt.titleLabel(), prompt.nameLabel(),   prompt.subtitleLabel(),
                                      prompt.brandMark(),  prompt.startButton(), prompt.notNowButton(),
                                      prompt.moreButton()};
    QList<const QObject*> read;
    for (int index = 0; index < panel->childCount(); ++index) {
        const QObject* object = panel->child(index)->object();
        // Other children of the panel are passed over, so only the order of the expected widgets
        // counts. One that is missing or read twice still makes the lists differ.
        if (shown.contains(object)) {
            read.append(object);
        }
    }
    EXPECT_EQ(read, shown);
    // Tab goes from start to not now to the menu.
    const auto nextTabStop = [](QWidget* from) {
        QWidget* next = from->nextInFocusChain();
        // The focus chain is a ring that also holds widgets Tab does not stop at, so those are
        // skipped. Coming back to the start ends the search when there is no other stop.
        while (next != from &&
               (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(from->window()))) {
            next = next->nextInFocusChain();
        }
        return next;
    };
    EXPECT_EQ(nextTabStop(prompt.startButton()), prompt.notNowButton());
    EXPECT_EQ(nextTabStop(prompt.notNowButton()), prompt.moreButton());
}

TEST_F(TrayPromptWindowTest, ReturnStartsEscapeIsNotNowAndTheMenuItemDisables) {
    prompts_.present(promptFor(QStringLiteral("Zoom"), MeetingDetectionAppKind::meeting));
    MeetingDetectionPromptWindow& prompt = window();
    prompt.show();
    prompt.activateWindow();
    // activateWindow() only asks the window system, which may answer late or not at all; this sets
    // the active window inside Qt, so that focus works in the test.
    QApplication::setActiveWindow(&prompt);
    settle();
    QTest::keyClick(&prompt, Qt::Key_Return);
    QTest::keyClick(&prompt, Qt::Key_Escape);
    // Return starts even while the not-now button has the focus.
    prompt.notNowButton()->setFocus();
    QTest::keyClick(prompt.notNowButton(), Qt::Key_Return);
    prompt.disableAppAction()->trigger();
    // Order and number both count: a key press that reached two handlers would add an extra word
    // and fail here.
    EXPECT_EQ(calls_, (QStringList{QStringLiteral("start"), QStringLiteral("notNow"), QStringLiteral("start"),
                                   QStringLiteral("disable")}));
}

TEST_F(TrayPromptWindowTest, PlacesItselfInTheTopRightCornerAndSettles) {
    MeetingDetectionPromptWindow& prompt = window();
    prompt.show();
    settle();
    const std::optional<QPoint> target = prompt.targetPosition();
    ASSERT_TRUE(target.has_value());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The target is the window's corner, so 24 leads to the panel and 360 to its right edge. On an
    // area from 0 to 1920 that edge is 1900, which puts the window at x = 1516.
    EXPECT_EQ(target->x() + 24 + 360, available.x() + available.width() - 20);
    EXPECT_EQ(target->y() + 24, available.y() + 20);
    prompt.place();
    EXPECT_EQ(prompt.pos(), *target);
    // A window a pixel off stays where it is.
    prompt.move(*target + QPoint(1, -1));
    prompt.place();
    EXPECT_EQ(prompt.pos(), *target + QPoint(1, -1));
}

TEST_F(TrayPromptWindowTest, BadgeUsesTheAppIconElseTheWaveform) {
    PromptEnglish english;
    MeetingPromptBrandMark symbol(QIcon(), english);
    EXPECT_TRUE(symbol.showsSymbol());
    EXPECT_EQ(symbol.name()->text(), QStringLiteral("Corvel"));
    QPixmap square(32, 32);
    // The content is irrelevant; the pixmap only has to make an icon that is not null.
    square.fill(Qt::red);
    MeetingPromptBrandMark icon{QIcon(square), english};
    EXPECT_FALSE(icon.showsSymbol());
    // Decorative: assistive technology skips it.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&icon);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().invisible);
}
