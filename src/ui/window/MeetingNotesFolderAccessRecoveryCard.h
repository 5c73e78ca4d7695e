#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

class CorvelButton;
class UserDefaults;

// Stands in for the note list while reading the recordings folder is refused: the problem, the
// folder's path (selectable, wrapping, never cut), what to check, and three ways out: show the
// nearest folder that exists in the file manager, choose another folder, try again. The card only
// asks; its host acts. Texts follow the app language. Main thread.
class MeetingNotesFolderAccessRecoveryCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 14;
    static constexpr int kSpacing = 12;
    static constexpr int kRadius = 12;

    MeetingNotesFolderAccessRecoveryCard(const QString& folderPath, const UserDefaults& defaults,
                                         QWidget* parent = nullptr);

    void setFolderPath(const QString& folderPath);
    const QString& folderPath() const { return folderPath_; }
    // The folder itself when it exists, else its closest existing parent; empty when none does.
    static QString nearestExistingFolder(const QString& folderPath);

    QLabel* pathLabel() const { return path_; }
    CorvelButton* showFolderButton() const { return showFolder_; }
    CorvelButton* changeFolderButton() const { return changeFolder_; }
    CorvelButton* retryButton() const { return retry_; }

    void retranslate();

Q_SIGNALS:
    void showFolderRequested(const QString& nearestFolder);
    void changeFolderRequested();
    void retryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const UserDefaults& defaults_;
    QString folderPath_;
    QLabel* title_;
    QLabel* message_;
    QLabel* pathCaption_;
    QLabel* path_;
    QLabel* instruction_;
    CorvelButton* showFolder_;
    CorvelButton* changeFolder_;
    CorvelButton* retry_;
};

} // namespace corvel
