#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corvel {

class UserDefaults;

// Saving a copy of a recording under a name taken from the meeting's title.
class AudioExport {
public:
    // What the export asks of the person; the real ones are a save dialog and an alert.
    struct Prompts {
        // The chosen path, or nothing when cancelled.
        std::function<std::optional<QString>(const QString& suggestedName, const QString& nameFilter)>
            chooseDestination;
        std::function<void(const QString& message)> showFailure;

        static Prompts dialogs(QWidget* parent);
    };

    // "/", ":" and "\" become "-", the ends are trimmed, an empty result becomes the default name
    // in the app language current in `defaults`; a non-empty extension is appended after a dot.
    static QString fileName(const QString& title, const QString& extension, const UserDefaults& defaults);

    // Asks where to save, then copies there off the main thread. Failures are logged and shown, in
    // the app language current in `defaults` when the text is built; nothing is thrown. The
    // recording itself is never changed or removed.
    static QCoro::Task<void> saveCopy(QString sourcePath, QString meetingTitle, Prompts prompts,
                                      std::shared_ptr<const UserDefaults> defaults);

    // Copies `source` over `destination` through a temporary file renamed into place, so an
    // existing destination is replaced only by a complete copy. A destination that is the
    // source itself (by path, link or hard link) is left alone. Returns 0 or a QFileDevice error.
    static int copyReplacing(const QString& source, const QString& destination);
};

} // namespace corvel
