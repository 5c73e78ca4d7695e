/*
 * Builds three rows, each with a title and description beside a control, and ties the controls to
 * the preferences model in both directions. A user's choice is written to the model, and the
 * model's change signals run showModel(), which sets all controls from the model again. Texts take
 * a separate path: the constructor leaves labels and menu entries blank, and retranslate() fills
 * them at the start and after a language change. Titles, descriptions and controls belong together
 * by position alone.
 */
#include "ui/settings/AppearanceSettingsSection.h"

#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "notices/AppPreferencesModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/AppearanceOptionCard.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/settings/AppIconStylePicker.h"
#include "ui/settings/SettingsText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace corvel {

namespace {

struct RowKeys {
    const char* title;
    const char* description;
};

// The order must match the controls array in the constructor and the accessible names set in
// retranslate(): language, appearance, icon.
constexpr std::array<RowKeys, 3> kRows{{
    {"settings_language", "settings_language_description"},
    {"settings_appearance", "settings_appearance_description"},
    {"settings_app_icon", "settings_app_icon_description"},
}};

} // namespace

AppearanceSettingsSection::AppearanceSettingsSection(AppPreferencesModel& preferences,
                                                     const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , preferences_(preferences)
    , defaults_(defaults) {
    setObjectName(QStringLiteral("AppearanceSettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    heading_ = corvelLabel(QString(), CorvelTextRole::heading, this, {.wrap = true, .inheritColor = true});
    column->addWidget(heading_);

    language_ = new QComboBox(this);
    language_->setObjectName(QStringLiteral("LanguageMenu"));
    CorvelAccessibility::nameByLabel(language_);
    KeyboardFocusRing::attach(language_, 6);
    language_->setFixedWidth(kLanguageMenuWidth);
    language_->setFont(textRoleFont(CorvelTextRole::title));
    // The raw value stored with each entry identifies the language, so the choice does not depend
    // on the displayed text, which changes with the language.
    for (const AppLanguage language : AppLanguage::allCases()) {
        language_->addItem(QString(), language.rawValue());
    }
    // QComboBox emits activated only for a user's choice, not when showModel() moves the index, so
    // showing the model does not write back to it. An entry whose data matches no language is
    // ignored.
    connect(language_, &QComboBox::activated, this, [this](int index) {
        if (const std::optional<AppLanguage> chosen =
                AppLanguage::fromRawValue(language_->itemData(index).toString())) {
            preferences_.setAppLanguage(*chosen);
        }
    });

    appearanceGroup_ = new QWidget(this);
    appearanceGroup_->setFixedWidth(kAppearanceGroupWidth);
    auto* cards = new QHBoxLayout(appearanceGroup_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(6);
    for (const AppAppearance appearance : allAppAppearances()) {
        auto* card = new AppearanceOptionCard(appearance, false, AppearanceOptionCard::Size::compact,
                                              defaults_, appearanceGroup_);
        // Writes to the model only; which card looks selected is decided in showModel().
        connect(card, &QAbstractButton::clicked, this,
                [this, appearance] { preferences_.setAppearance(appearance); });
        cards_.append(card);
        cards->addWidget(card);
    }

    icons_ = new AppIconStylePicker(preferences_.appIconStyle(), defaults_, this);
    connect(icons_, &AppIconStylePicker::chosen, this,
            [this](AppIconStyle style) { preferences_.setAppIconStyle(style); });

    const std::array<QWidget*, 3> controls{language_, appearanceGroup_, icons_};
    // The index picks the keys and the control together, and the labels are appended in the same
    // order, so position 1 means appearance in all of these lists.
    for (std::size_t index = 0; index < kRows.size(); ++index) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* const title =
            corvelLabel(QString(), CorvelTextRole::title, this, {.wrap = true, .inheritColor = true});
        QLabel* const description = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
        texts->addWidget(title);
        texts->addWidget(description);
        // Takes up spare height below the texts, so they stay at the top of a row whose control is
        // taller.
        texts->addStretch(1);
        rowTitles_.append(title);
        rowDescriptions_.append(description);
        row->addLayout(texts, 1);
        // The texts get all spare width, 1 against 0. Only the language menu is centred
        // vertically; the other two controls start level with the title.
        row->addWidget(controls[index], 0, index == 0 ? Qt::AlignVCenter : Qt::AlignTop);
        title->setBuddy(controls[index]);
        column->addLayout(row);
    }

    connect(&preferences_, &AppPreferencesModel::appearanceChanged, this,
            &AppearanceSettingsSection::showModel);
    connect(&preferences_, &AppPreferencesModel::appIconStyleChanged, this,
            &AppearanceSettingsSection::showModel);
    connect(&preferences_, &AppPreferencesModel::appLanguageChanged, this,
            &AppearanceSettingsSection::showModel);
    // A language change needs both hooks: the model signal above moves the menu to the right
    // entry, and this one renews the texts.
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    retranslate();
    showModel();
}

// Replaces texts only: setItemText() leaves the entry's data and the current index alone, so the
// menu keeps its selection.
void AppearanceSettingsSection::retranslate() {
    heading_->setText(SettingsText::localized("settings_appearance", defaults_));
    for (std::size_t index = 0; index < kRows.size(); ++index) {
        const auto row = static_cast<qsizetype>(index);
        rowTitles_[row]->setText(SettingsText::localized(kRows[index].title, defaults_));
        rowDescriptions_[row]->setText(SettingsText::localized(kRows[index].description, defaults_));
    }
    const QList<AppLanguage> languages = AppLanguage::allCases();
    // Goes by index, which works because the constructor added the entries in the order of
    // allCases().
    for (qsizetype index = 0; index < languages.size(); ++index) {
        language_->setItemText(static_cast<int>(index), languages[index].displayName(defaults_));
    }
    // Copied from the row titles, so this has to follow the loop that translates them.
    language_->setAccessibleName(rowTitles_[0]->text());
    appearanceGroup_->setAccessibleName(rowTitles_[1]->text());
    icons_->setAccessibleName(rowTitles_[2]->text());
    // The picker does not follow the language by itself; its tiles are renamed from here.
    icons_->retranslate();
}

// Sets all three controls whichever preference changed, so one slot is enough and running it twice
// does no harm. If the model's language is not among the entries, the menu keeps its current one.
void AppearanceSettingsSection::showModel() {
    const QList<AppLanguage> languages = AppLanguage::allCases();
    for (qsizetype index = 0; index < languages.size(); ++index) {
        if (languages[index] == preferences_.appLanguage()) {
            language_->setCurrentIndex(static_cast<int>(index));
        }
    }
    for (AppearanceOptionCard* card : std::as_const(cards_)) {
        card->setSelected(card->appearance() == preferences_.appearance());
    }
    // Does not come back as a choice: the picker drops toggles that match the selection being set.
    icons_->setSelection(preferences_.appIconStyle());
}

} // namespace corvel
