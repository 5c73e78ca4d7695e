#pragma once

#include "notices/AppIconStyle.h"

#include <QList>
#include <QWidget>

class QAbstractButton;

namespace corvel {

class UserDefaults;

// The app-icon choice: one tile per style (its preview, or a muted tile when the picture does not
// load), a check mark on the chosen one, the style's name below. Each tile is a radio button named
// after its style and checked when chosen; the row is one group named by the caller, one Tab stop
// whose arrow keys move between the tiles, choosing as they go from the chosen one. Main thread.
class AppIconStylePicker : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTileSide = 44;

    AppIconStylePicker(AppIconStyle selection, const UserDefaults& defaults, QWidget* parent = nullptr);

    AppIconStyle selection() const { return selection_; }
    void setSelection(AppIconStyle style);
    QAbstractButton* tile(AppIconStyle style) const;
    void retranslate();

Q_SIGNALS:
    // A tile was chosen (also the one already chosen).
    void chosen(AppIconStyle style);

private:
    const UserDefaults& defaults_;
    AppIconStyle selection_;
    QList<QAbstractButton*> tiles_;
};

} // namespace corvel
