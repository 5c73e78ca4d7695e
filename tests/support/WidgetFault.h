#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <ostream>

namespace corvel::test {

// A widget a check found at fault: where it sits under the checked root and what is wrong with it.
// gtest prints a list of them one per line, so `EXPECT_THAT(faults, ::testing::IsEmpty())` names each.
struct WidgetFault {
    // From the root down, each step the widget's class with "#objectName" when it has one, or with its
    // index among same-class siblings when there are several: "HomePage/QStackedWidget#pages/QLabel[1]".
    QString path;
    QString problem;
    QPointer<const QWidget> widget;

    // The path of `widget` under `root` (`widget` itself when it is the root).
    static QString pathOf(const QWidget& widget, const QWidget& root);

    friend void PrintTo(const WidgetFault& fault, std::ostream* os) {
        *os << "\n    " << fault.path.toStdString() << ": " << fault.problem.toStdString();
    }
};

} // namespace corvel::test
