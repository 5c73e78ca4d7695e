/*
 * Copies a recording to a place the person picks. saveCopy builds a suggested name, asks for a
 * destination through the prompts, hands copyReplacing to a worker and awaits its result code,
 * where 0 means success. Errors travel as numbers rather than exceptions, and only saveCopy turns
 * them into a log line and a message. The prompts are plain functions, so the flow itself does not
 * depend on real dialogs.
 */
#include "audio/AudioExport.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFileWriter.h"
#include "foundation/SerialWorker.h"
#include "notices/LocalizedText.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>

#include <sys/stat.h>

namespace corvel {

namespace {

// Compares device and inode, which stat reads after following links, so two different paths to one
// file match. If either path can't be read, such as a destination that does not exist yet, the
// answer is no.
bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

QString nameFilterFor(const QString& sourcePath) {
    // Judged by the file name alone, without reading the content. An unknown extension yields the
    // default type, for which no filter is offered.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(sourcePath, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return {};
    }
    return type.filterString();
}

} // namespace

AudioExport::Prompts AudioExport::Prompts::dialogs(QWidget* parent) {
    // The callbacks may run long after this call, the failure alert only once the copy has ended.
    // The guarded pointer turns null if the widget is gone by then, and the dialog opens without a
    // parent.
    const QPointer<QWidget> owner(parent);
    return {
        [owner](const QString& suggestedName, const QString& nameFilter) -> std::optional<QString> {
            QFileDialog dialog(owner);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.selectFile(suggestedName);
            if (!nameFilter.isEmpty()) {
                dialog.setNameFilter(nameFilter);
            }
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::nullopt;
            }
            return dialog.selectedFiles().constFirst();
        },
        [owner](const QString& message) {
            QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::Ok, owner);
            // Keeps markup characters in the message from being read as rich text.
            box.setTextFormat(Qt::PlainText);
            box.exec();
        },
    };
}

// Separators are replaced before the blank check, so "Q1/Q2: plan " with "wav" gives "Q1-Q2-
// plan.wav", and a title of only slashes becomes dashes, not the default name.
QString AudioExport::fileName(const QString& title, const QString& extension, const UserDefaults& defaults) {
    QString name = title;
    for (QChar& c : name) {
        if (c == u'/' || c == u':' || c == u'\\') {
            c = u'-';
        }
    }
    name = name.trimmed();
    if (name.isEmpty()) {
        name = localizedText(defaults, QStringLiteral("save_audio_default_name"));
    }
    if (!extension.isEmpty()) {
        name += u'.' + extension;
    }
    return name;
}

QCoro::Task<void> AudioExport::saveCopy(QString sourcePath, QString meetingTitle, Prompts prompts,
                                        std::shared_ptr<const UserDefaults> defaults) {
    const QString suggested = fileName(meetingTitle, QFileInfo(sourcePath).suffix(), *defaults);
    const auto destination = prompts.chooseDestination(suggested, nameFilterFor(sourcePath));
    if (!destination || destination->isEmpty()) {
        co_return;
    }
    SerialWorker worker(QStringLiteral("Corvel.AudioExport"));
    // Holds its own copies of both paths, so the worker shares no strings with the coroutine.
    auto copy = [sourcePath, target = *destination] { return copyReplacing(sourcePath, target); };
    const int error = co_await worker.run(std::move(copy));
    if (error != 0) {
        AppLogger::ui().error(QStringLiteral("audio_export.failed error=") + QString::number(error));
        prompts.showFailure(localizedText(*defaults, QStringLiteral("save_audio_failed")));
    }
}

int AudioExport::copyReplacing(const QString& source, const QString& destination) {
    // Without this check, saving onto the recording would replace it with a copy of itself; it
    // counts as success.
    if (sameFile(source, destination)) {
        return 0;
    }
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        return static_cast<int>(input.error());
    }
    AtomicFileWriter output(destination);
    if (!output.open()) {
        return static_cast<int>(output.failure().error);
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (true) {
        // Reads up to 1 MiB at a time. Only the first n bytes are valid, since the buffer starts
        // uninitialized; a negative n is an error and 0 is the end of the input.
        const qint64 n = input.read(buffer.data(), buffer.size());
        if (n < 0) {
            output.cancel();
            return static_cast<int>(input.error());
        }
        if (n == 0) {
            break;
        }
        if (!output.write(QByteArrayView(buffer.constData(), n))) {
            return static_cast<int>(output.failure().error);
        }
    }
    // The copy counts as done only once the commit succeeds, so its failure is reported like a
    // failed write.
    if (!output.commit()) {
        return static_cast<int>(output.failure().error);
    }
    return 0;
}

} // namespace corvel
