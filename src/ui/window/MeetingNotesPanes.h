#pragma once

#include "ui/window/MeetingNotesPaneWidths.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace corvel {

class MeetingNotesPaneDivider;
class UserDefaults;

// The notes window's three panes side by side, laid out by MeetingNotesPaneWidths rather than a
// splitter: the sidebar with its divider, the detail page, and the assistant column with its divider.
// Keeps the two widths the user chose (250 and 370 in every new window, never stored) and answers the
// dividers: a drag resizes from the width shown when it started, a double click restores the default,
// a step moves 20 pixels. Main thread.
class MeetingNotesPanes : public QWidget {
    Q_OBJECT

public:
    MeetingNotesPanes(QWidget* sidebar, QWidget* detail, QWidget* assistant, const UserDefaults& defaults,
                      QWidget* parent = nullptr);

    int sidebarWidth() const { return sidebarWidth_; }
    int assistantWidth() const { return assistantWidth_; }
    void setSidebarWidth(int width);
    void setAssistantWidth(int width);
    bool isSidebarShown() const { return sidebarShown_; }
    bool isAssistantShown() const { return assistantShown_; }
    // Slides the sidebar in or out over 0.18 s when `animated`, else at once.
    void setSidebarShown(bool shown, bool animated = false);
    bool isSliding() const;
    void setAssistantShown(bool shown);

    // Widths as the panes show them now.
    int displayedSidebarWidth() const;
    int displayedAssistantWidth() const;
    MeetingNotesPaneWidths::Geometry paneGeometry() const;

    QWidget* sidebar() const { return sidebar_; }
    QWidget* detail() const { return detail_; }
    QWidget* assistant() const { return assistant_; }
    MeetingNotesPaneDivider* sidebarDivider() const { return sidebarDivider_; }
    MeetingNotesPaneDivider* assistantDivider() const { return assistantDivider_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // The controls Tab visits, in order: the sidebar's, its divider, the detail's, the assistant's
    // divider, the assistant's (each column's own in the window's focus order; hidden ones left out).
    QList<QWidget*> tabOrder() const;

Q_SIGNALS:
    void widthsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Tab and Shift+Tab go column by column, whenever each column's controls were made. Qt also asks
    // here when the focused control hides or turns disabled: its place is kept (FocusPlaceKeeper).
    bool focusNextPrevChild(bool next) override;

private:
    // The Tab order with `also` in its place even though it no longer takes the focus.
    QList<QWidget*> tabOrderWith(const QWidget* also) const;
    void relayout();
    void wireSidebarDivider();
    void wireAssistantDivider();

    QWidget* sidebar_;
    QWidget* detail_;
    QWidget* assistant_;
    MeetingNotesPaneDivider* sidebarDivider_;
    MeetingNotesPaneDivider* assistantDivider_;
    int sidebarWidth_ = MeetingNotesPaneWidths::kSidebarDefault;
    int assistantWidth_ = MeetingNotesPaneWidths::kAssistantDefault;
    std::optional<int> sidebarResizeStartWidth_;
    std::optional<int> assistantResizeStartWidth_;
    bool sidebarShown_ = true;
    // How much of the sidebar column is in view: 1 shown, 0 hidden, between while it slides.
    double sidebarReveal_ = 1;
    QVariantAnimation slide_;
    bool assistantShown_ = false;
};

} // namespace corvel
