/*
 * Opens the navigation sidebar with two groups and checks the alert that guards a group's
 * deletion, once in English and once in Indonesian. Buttons are found by their translated text
 * instead of their object names, so a label sitting on the wrong button makes the test fail.
 * Deletions the sidebar asks for are collected by id in deleted_, which shows what a press really
 * led to.
 */
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"

#include "foundation/AppLanguage.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "notices/AppNoticeCenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace corvel::test {
namespace {

// The button of the alert that reads `label`, as the user finds it; null when none or several do.
QAbstractButton* buttonReading(const QMessageBox& alert, const QString& label) {
    QAbstractButton* found = nullptr;
    for (QAbstractButton* button : alert.buttons()) {
        if (button->text() == label) {
            // A second match makes the label ambiguous, so the caller's null check fails instead
            // of pressing whichever button came first.
            if (found != nullptr) {
                return nullptr;
            }
            found = button;
        }
    }
    return found;
}

// The group deletion alert as a user meets it: by the words on its buttons, in each language.
class GroupDeletionAlertTest : public ::testing::TestWithParam<AppLanguage::Value> {
protected:
    void SetUp() override {
        // Stored before the sidebar is built, and read again by text(), so the expected words and
        // the shown words come from one setting.
        AppLanguage(GetParam()).persist(defaults_);
        environment_.defaults = &defaults_;
        environment_.noticeCenter = &notices_;
        sidebar_ = std::make_unique<MeetingNotesNavigationSidebar>(environment_);
        QObject::connect(sidebar_.get(), &MeetingNotesNavigationSidebar::groupDeletionRequested,
                         sidebar_.get(), [this](const QString& id) { deleted_.append(id); });
        sidebar_->resize(260, 620);
        sidebar_->setGroups(groups_, true);
        sidebar_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar_.get()));
    }

    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    }

    // Asks to delete "Ops" and presses the alert's button that reads `label`.
    void press(const QString& label) {
        sidebar_->requestGroupDeletion(groups_[1]);
        QMessageBox* const alert = sidebar_->groupDeletionAlert();
        // A failed ASSERT leaves press() only; the calling test carries on, and its own checks on
        // deleted_ still run.
        ASSERT_TRUE(alert->isVisible());
        QAbstractButton* const button = buttonReading(*alert, label);
        ASSERT_NE(button, nullptr) << "one button reads " << label.toStdString();
        button->click();
        EXPECT_FALSE(alert->isVisible());
    }

    const QList<MeetingNoteGroup> groups_{{QStringLiteral("g1"), QStringLiteral("Sales"), 0},
                                          {QStringLiteral("g2"), QStringLiteral("Ops"), 1}};
    UserDefaults defaults_;
    AppNoticeCenter notices_;
    MeetingNotesNavigationSidebar::Environment environment_;
    QStringList deleted_;
    // Declared last, so the sidebar is destroyed before the defaults and notice center its
    // environment points to.
    std::unique_ptr<MeetingNotesNavigationSidebar> sidebar_;
};

TEST_P(GroupDeletionAlertTest, TheButtonThatSaysCancelKeepsTheGroupAndTheOneThatSaysDeleteDeletesIt) {
    // The alert is built when a deletion is first asked for.
    EXPECT_EQ(sidebar_->findChild<QMessageBox*>(QStringLiteral("groupDeletionAlert")), nullptr);
    sidebar_->requestGroupDeletion(groups_[1]);
    QMessageBox* const alert = sidebar_->groupDeletionAlert();
    QAbstractButton* const cancel = buttonReading(*alert, text("cancel"));
    QAbstractButton* const remove = buttonReading(*alert, text("meeting_notes_group_delete"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(remove, nullptr);
    // Ties the words to the behaviour: the text found above must sit on the button with the
    // matching role.
    EXPECT_EQ(alert->buttonRole(cancel), QMessageBox::RejectRole);
    EXPECT_EQ(alert->buttonRole(remove), QMessageBox::DestructiveRole);
    EXPECT_EQ(alert->defaultButton(), cancel) << "Return keeps the group";

    press(text("cancel"));
    EXPECT_TRUE(deleted_.isEmpty()) << "cancelling deletes nothing";

    press(text("meeting_notes_group_delete"));
    // Exactly one id after both presses, so the cancelled request left nothing behind to be
    // deleted later.
    EXPECT_EQ(deleted_, QStringList{QStringLiteral("g2")});
}

INSTANTIATE_TEST_SUITE_P(Languages, GroupDeletionAlertTest,
                         ::testing::Values(AppLanguage::English, AppLanguage::Indonesian),
                         [](const auto& generated) {
                             // Becomes the suffix of the test's name, where GoogleTest accepts
                             // letters and digits but no spaces or dashes.
                             return generated.param == AppLanguage::English ? std::string("en")
                                                                            : std::string("id");
                         });

} // namespace
} // namespace corvel::test
