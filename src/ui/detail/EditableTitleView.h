#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLineEdit;
class QStackedLayout;

namespace corvel {

class CorvelIconButton;
class CorvelTextField;
class DesktopReduceMotion;
class UserDefaults;

// A note's title that can be edited in place. Reading, it is the title in the display face (accent
// under the pointer while enabled), a button spoken as "edit title". Activated, it turns into a field
// holding the current title, focused, with save and cancel buttons: Return or save stores the trimmed
// text when it is not empty and differs from the title (titleChanged, once), Escape or cancel leaves
// without a word. Losing focus does not end editing. An edit belongs to the note it began on: a new
// note key leaves editing without a callback. The view never changes its title itself; the placing page
// passes the new one back. Main thread.
class EditableTitleView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSpacing = 8;
    static constexpr qreal kTitleSize = 20;

    // `defaults` (the app language) outlives the view.
    EditableTitleView(const QString& noteKey, const QString& title, const UserDefaults& defaults,
                      QWidget* parent = nullptr);

    // The title of a note as it is now; a different note ends editing without saving.
    void setNote(const QString& noteKey, const QString& title);
    QString noteKey() const { return noteKey_; }
    QString title() const { return title_; }

    bool isEditing() const { return editing_; }
    QString editedTitle() const;
    void beginEditing();
    void saveTitle();
    void cancelEditing();

    QAbstractButton* titleButton() const { return titleButton_; }
    QLineEdit* field() const;
    CorvelIconButton* saveButton() const { return save_; }
    CorvelIconButton* cancelButton() const { return cancel_; }
    // The title's colour now: the accent while hovered and enabled, eased in over 0.12 s as the motion
    // setting allows.
    QColor titleColor() const;
    // The app's motion setting (may be null: the colour then changes at once); outlives the view.
    void setMotion(const DesktopReduceMotion* motion);
    bool isEasing() const;

Q_SIGNALS:
    void titleChanged(const QString& title);

private:
    void setEditing(bool editing);

    QString noteKey_;
    QString title_;
    bool editing_ = false;
    QStackedLayout* stack_;
    QAbstractButton* titleButton_;
    QWidget* editor_;
    CorvelTextField* field_;
    CorvelIconButton* save_;
    CorvelIconButton* cancel_;
};

} // namespace corvel
