#pragma once

#include "meetingnotes/SettingsCategory.h"
#include "ui/settings/SettingsEnvironment.h"
#include "ui/settings/SettingsSections.h"

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvel {

class CorvelSectionLabel;
class SettingsNavigationRow;

// The settings page inside the notes window: a fixed sidebar of the offered categories and a scrolling
// column with the chosen category's title, subtitle and its sections, one card each. The window builds
// a new page for every request naming a category, so each starts at that category and records its
// opening again. The first cards are built with the page, the rest one per turn of the event loop, so
// that no turn holds the loop for the whole page. Owns none of the models it is handed. Main thread.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaximumWidth = 1080;
    static constexpr int kSidebarWidth = 220;
    static constexpr int kDetailMaximumWidth = 640;
    // Cards built with the page (what a first screen shows); the others follow one per turn.
    static constexpr int kCardsAtOnce = 2;

    SettingsView(const SettingsEnvironment& environment, SettingsCategory initialCategory,
                 QWidget* parent = nullptr);

    SettingsCategory selectedCategory() const { return selected_; }
    // Switches the page; choosing the category already shown changes and records nothing.
    void selectCategory(SettingsCategory category);

    SettingsNavigationRow* row(SettingsCategory category) const;
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QScrollArea* detailScroll() const { return scroll_; }
    // The cards of the page shown, top to bottom, as far as they are built.
    const QList<QWidget*>& cards() const { return cards_; }
    // Whether every card of the page shown is built.
    bool isBuilt() const { return pending_.isEmpty(); }

Q_SIGNALS:
    // The last card of the page shown has been built.
    void pageBuilt();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildDetail();
    void rebuildPage();
    void addNextCard();
    void buildLaterCards(quint64 generation);
    QWidget* card(QWidget* section);
    void retranslate();
    void recordSelectedSection();

    SettingsEnvironment environment_;
    SettingsCategory selected_;
    bool appeared_ = false;
    CorvelSectionLabel* sidebarLabel_ = nullptr;
    QList<SettingsNavigationRow*> rows_;
    QScrollArea* scroll_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QList<QWidget*> cards_;
    // The builders of the cards still to come, and the page they belong to.
    QList<SettingsSections::Builder> pending_;
    quint64 pageGeneration_ = 0;
};

} // namespace corvel
