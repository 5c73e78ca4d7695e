#pragma once

#include "ui/detail/EmptyStateCard.h"

namespace corvel {

// A whole pane's placeholder (the home page with nothing to list): the empty state in its pane look.
// Main thread.
class PlaceholderPane : public EmptyStateCard {
    Q_OBJECT

public:
    static constexpr int kSymbolSide = kPaneSymbolSide;

    PlaceholderPane(const QString& title, const QString& subtitle, const QString& symbolName,
                    QWidget* parent = nullptr)
        : EmptyStateCard(Look::pane, title, subtitle, symbolName, parent) {}
};

} // namespace corvel
