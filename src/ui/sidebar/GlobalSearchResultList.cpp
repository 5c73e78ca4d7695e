#include "ui/sidebar/GlobalSearchResultList.h"

#include "ui/sidebar/GlobalSearchResultRow.h"

#include <QAccessibleWidget>
#include <QVBoxLayout>

namespace corvel {

namespace {

// A result row is a list item of its section: named by its title, described by its subtitle line,
// opened by its default action as a click or Return opens it.
class ResultRowAccessible : public QAccessibleWidget {
public:
    explicit ResultRowAccessible(GlobalSearchResultRow* row)
        : QAccessibleWidget(row, QAccessible::ListItem) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            static_cast<GlobalSearchResultRow*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* resultAccessibleFactory(const QString&, QObject* object) {
    if (auto* row = qobject_cast<GlobalSearchResultRow*>(object)) {
        return new ResultRowAccessible(row);
    }
    if (auto* list = qobject_cast<GlobalSearchResultList*>(object)) {
        return new QAccessibleWidget(list, QAccessible::List);
    }
    return nullptr;
}

} // namespace

GlobalSearchResultList::GlobalSearchResultList(const QString& section, QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this)) {
    installAccessibility();
    setAccessibleName(section);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(7);
}

void GlobalSearchResultList::addRow(GlobalSearchResultRow* row) {
    layout_->addWidget(row);
}

void GlobalSearchResultList::installAccessibility() {
    // Qt keeps factories for the process; this one answers only the search's lists and rows.
    static const bool installed = [] {
        QAccessible::installFactory(&resultAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace corvel
