/*
 * Puts the sidebar icon on a button and keeps two things about it up to date: its tooltip and
 * accessible name, and whether it shows. Each is a lambda run once while building and again on its
 * change signal, so first and later states come from the same code.
 */
#include "ui/window/MeetingNotesExpandSidebarButton.h"

#include "foundation/LocalizationSupport.h"
#include "notices/AppPreferencesModel.h"
#include "ui/design/AppLanguageFollowing.h"

namespace corvel {

MeetingNotesExpandSidebarButton::MeetingNotesExpandSidebarButton(const UserDefaults& defaults,
                                                                 const AppPreferencesModel* preferences,
                                                                 QWidget* parent)
    : CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("sidebar.left")), parent) {
    setObjectName(QStringLiteral("expandSidebarButton"));
    const auto retranslate = [this, &defaults] {
        const QString name = LocalizationSupport::localizedString(QStringLiteral("sidebar_expand"), defaults);
        setAccessibleName(name);
        setToolTip(name);
    };
    retranslate();
    followAppLanguage(defaults, this, retranslate);
    // Null preferences give false here, so the button is hidden for good.
    const auto follow = [this, preferences] {
        setVisible(preferences != nullptr && preferences->isSidebarCollapsed());
    };
    follow();
    if (preferences != nullptr) {
        connect(preferences, &AppPreferencesModel::isSidebarCollapsedChanged, this, follow);
    }
}

} // namespace corvel
