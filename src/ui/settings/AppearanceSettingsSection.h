#pragma once

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace corvel {

class AppIconStylePicker;
class AppPreferencesModel;
class AppearanceOptionCard;
class UserDefaults;

// The appearance card of the general page: the app language (a menu), the look (system, light, dark
// cards) and the app icon (three tiles). Each control only assigns the preferences model, which
// stores, applies and reports the choice; every control shows the model's current value, so a choice
// made elsewhere shows at once. Main thread.
class AppearanceSettingsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLanguageMenuWidth = 170;
    static constexpr int kAppearanceGroupWidth = 186;

    // Not owned; both outlive the section.
    AppearanceSettingsSection(AppPreferencesModel& preferences, const UserDefaults& defaults,
                              QWidget* parent = nullptr);

    QComboBox* languageMenu() const { return language_; }
    AppearanceOptionCard* appearanceCard(int index) const { return cards_.value(index); }
    AppIconStylePicker* iconPicker() const { return icons_; }

private:
    void retranslate();
    void showModel();

    AppPreferencesModel& preferences_;
    const UserDefaults& defaults_;
    QLabel* heading_ = nullptr;
    QList<QLabel*> rowTitles_;
    QList<QLabel*> rowDescriptions_;
    QComboBox* language_ = nullptr;
    QWidget* appearanceGroup_ = nullptr;
    QList<AppearanceOptionCard*> cards_;
    AppIconStylePicker* icons_ = nullptr;
};

} // namespace corvel
