#pragma once

#include <QWidget>

class QVBoxLayout;

namespace corvel {

class GlobalSearchResultRow;

// One section of the global search's results (the meetings, the settings pages) as assistive technology
// meets it: a list named after its section whose items are the section's rows, each a list item named by
// its title that opens its result when pressed. The rows stand 7 px apart. Main thread.
class GlobalSearchResultList : public QWidget {
    Q_OBJECT

public:
    GlobalSearchResultList(const QString& section, QWidget* parent);

    void addRow(GlobalSearchResultRow* row);

    // Makes Qt ask for the list and row interfaces here; the list and the row call it as they are made.
    static void installAccessibility();

private:
    QVBoxLayout* layout_;
};

} // namespace corvel
