#pragma once

class QWidget;

namespace corvel {

// Qt leaves popup windows out of the application's accessibility tree: a screen reader hears the
// focus move into one, but cannot find it, its rows or its buttons by walking the tree (nor can the
// road's walk). A popup listed here is reported as one more child of the application while it is
// shown, after the ordinary windows, in the role and name it has. Main thread.
class PopupAccessibility {
public:
    PopupAccessibility() = delete;

    // Lists `popup` (a widget with the Qt::Popup window type) among the application's children.
    static void listInApplication(QWidget* popup);
    // Whether `popup` is listed.
    static bool isListed(const QWidget* popup);
};

} // namespace corvel
