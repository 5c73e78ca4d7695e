/*
 * Opens the notes window on a settings store the test also holds, writes another language to that
 * store and reads the window title back at once, with no call on the window and no event loop run
 * in between.
 */
#include "app/MeetingNotesWindow.h"

#include "foundation/AppLanguage.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(MeetingNotesWindowTest, ItsTitleFollowsTheLanguageWhileItIsOpen) {
    UserDefaults defaults;
    AppLanguage(AppLanguage::English).persist(defaults);
    MeetingNotesWindow window(defaults, {});
    const QString english =
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes"), AppLanguage::English);
    const QString indonesian =
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes"), AppLanguage::Indonesian);
    // If both translations were equal, the title checks below would pass even for a window that
    // never changed its title.
    ASSERT_NE(english, indonesian);
    EXPECT_EQ(window.windowTitle(), english);

    // Whoever writes the language to the store, the title follows.
    AppLanguage(AppLanguage::Indonesian).persist(defaults);
    EXPECT_EQ(window.windowTitle(), indonesian);
    AppLanguage(AppLanguage::English).persist(defaults);
    EXPECT_EQ(window.windowTitle(), english);
}

} // namespace
} // namespace corvel
