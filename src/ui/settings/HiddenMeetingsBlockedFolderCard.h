#pragma once

#include "ui/design/CorvelCard.h"

class QLabel;

namespace corvel {

class UserDefaults;

// Shown instead of the hidden meetings when the recordings folder may not be read: why, and the
// folder's path exactly as given, selectable. No action. Main thread.
class HiddenMeetingsBlockedFolderCard : public CorvelCard {
    Q_OBJECT

public:
    HiddenMeetingsBlockedFolderCard(const QString& folderPath, const UserDefaults& defaults,
                                    QWidget* parent = nullptr);

    QLabel* pathLabel() const { return path_; }

private:
    QLabel* path_ = nullptr;
};

} // namespace corvel
