#pragma once

#include <QWidget>

namespace corvel {

class UserDefaults;

// What a window of the app shows where its own page is not built yet: the product's mark and a line
// saying what will be there, on the window's canvas. Texts from the app table in the language of
// `defaults`, which the composition root keeps alive longer than the page. Main thread.
class ShellPlaceholderPage final : public QWidget {
    Q_OBJECT

public:
    // `messageKey` names the line in the app table.
    ShellPlaceholderPage(const UserDefaults& defaults, const QString& messageKey, QWidget* parent = nullptr);
};

} // namespace corvel
