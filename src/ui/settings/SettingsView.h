#pragma once

#include "meetingnotes/SettingsCategory.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"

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
// opening again. Owns none of the models it is handed. Main thread.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaximumWidth = 1080;
    static constexpr int kSidebarWidth = 220;
    static constexpr int kDetailMaximumWidth = 640;

    SettingsView(const MeetingNotesWindowEnvironment& environment, SettingsCategory initialCategory,
                 QWidget* parent = nullptr);

    SettingsCategory selectedCategory() const { return selected_; }
    // Switches the page; choosing the category already shown changes and records nothing.
    void selectCategory(SettingsCategory category);

    SettingsNavigationRow* row(SettingsCategory category) const;
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QScrollArea* detailScroll() const { return scroll_; }
    // The cards of the page shown, top to bottom.
    const QList<QWidget*>& cards() const { return cards_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildDetail();
    void rebuildPage();
    QWidget* card(QWidget* section);
    void retranslate();
    void recordSelectedSection();

    MeetingNotesWindowEnvironment environment_;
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
};

} // namespace corvel
