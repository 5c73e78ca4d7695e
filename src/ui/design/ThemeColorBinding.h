#pragma once

#include "ui/design/CorvelTheme.h"
#include "ui/design/ThemeColor.h"

#include <QList>
#include <QObject>
#include <QPalette>

#include <utility>

class QWidget;

namespace corvel {

// Keeps palette colours of one widget set from colour roles: applied now and again on every palette
// change the widget gets (an appearance switch, a new parent), resolved against the palette the widget
// inherits. The binding owns the widget's own palette: every colour the widget sets for itself is one
// of its entries (a fixed colour where it must not follow the look), and all others follow the
// parent. Lives as a child of the widget; binding again replaces the earlier binding. Main thread.
class ThemeColorBinding : public QObject {
    Q_OBJECT

public:
    using Entries = QList<std::pair<QPalette::ColorRole, ThemeColor>>;

    static void bind(QWidget* widget, Entries entries);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeColorBinding(QWidget* widget, Entries entries);
    void apply();

    QWidget* widget_;
    Entries entries_;
};

} // namespace corvel
