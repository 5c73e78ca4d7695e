#pragma once

#include "WindowShellFixture.h"

#include "foundation/LocalizationSupport.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notes/MarkdownSink.h"
#include "notes/TranscriptPayload.h"
#include "recording/RecordingSession.h"
#include "transcription/RecordingTranscriptModel.h"
#include "ui/window/MeetingNoteDetailContent.h"

#include <QFile>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>

namespace corvel::test {

// The notes window with its placed views: a local note with a summary, three timed turns and its
// audio file, a pending meeting of a recording in progress, the live-transcript state.
class WindowPlacedViewsFixture : public WindowShellFixture {
protected:
    using Page = MeetingNotesDetailPage::Kind;

    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
    }

    MeetingNotesWindowEnvironment placedEnvironment(bool withAccount = true) {
        MeetingNotesWindowEnvironment env = environment(false);
        env.recordingTranscript = &transcript_;
        env.localPlaybackEngines = [this] {
            auto engine = std::make_unique<FakeNotePlaybackEngine>();
            engine->length = engineLength_;
            return engine;
        };
        if (!withAccount) {
            // The account not started yet: the window shows its panes without AI features.
            env.account = nullptr;
        }
        return env;
    }

    MeetingNotesView& openPlaced(bool signedIn = true, QSize size = QSize(1200, 760)) {
        if (signedIn) {
            seedSignedInSession();
        }
        const MeetingNotesWindowEnvironment env = placedEnvironment(signedIn);
        view_ = std::make_unique<MeetingNotesView>(
            std::make_unique<MeetingNotesWindowSession>(env.sessionServices()), env);
        view_->resize(size);
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        if (signedIn) {
            EXPECT_TRUE(waitForSignedIn());
        }
        EXPECT_TRUE(spinUntil([this] { return !view_->notesModel().isLoading(); }));
        return *view_;
    }

    // A note as the recorder writes it: summary with one evidence link at 125 s, turns at 0, 60
    // and 120 s, and its audio beside it.
    QString writeSummarizedNote(const QString& name = QStringLiteral("review.md"),
                                const QString& title = QStringLiteral("Quarterly review")) {
        const QString audio = recordings_ + QLatin1Char('/') + name + QStringLiteral(".wav");
        QFile(audio).open(QIODevice::WriteOnly);
        TranscriptPayload payload;
        payload.title = title;
        payload.startedAt = QDateTime(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());
        payload.duration = 600;
        payload.outputDeviceName = QStringLiteral("Speakers");
        payload.micDeviceName = QStringLiteral("Microphone");
        payload.sourceAudioURL = QUrl::fromLocalFile(audio);
        payload.speakerTurns = {
            SpeakerTurn{QStringLiteral("Ana"), QStringLiteral("Welcome, let us start with the numbers."), 0.0,
                        55.0},
            SpeakerTurn{QStringLiteral("Ben"), QStringLiteral("Revenue grew in every region."), 60.0, 115.0},
            SpeakerTurn{QStringLiteral("Ana"), QStringLiteral("The budget for next year is approved."), 120.0,
                        175.0}};
        for (const SpeakerTurn& turn : payload.speakerTurns) {
            payload.transcript += turn.speaker + QStringLiteral(": ") + turn.text + QLatin1Char('\n');
        }
        payload.summary = QStringLiteral("- Revenue grew in every region.\n"
                                         "- [The budget is approved](corvel://transcript?t=125)\n");
        const QString file = recordings_ + QLatin1Char('/') + name;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(MarkdownSink::renderMarkdown(payload).toUtf8());
        return file;
    }

    // Opens a note and waits for its page.
    bool openNotePage(MeetingNotesView& view, const QString& note) {
        view.openNote(note, true);
        return spinUntil([&view] { return view.detailPage() == Page::note; });
    }

    MeetingNoteDetailContent* noteContent() const {
        return view_->pageWidget(Page::note)->findChild<MeetingNoteDetailContent*>();
    }

    // A recording of this computer, in progress, selected in the window.
    QUuid recordMeeting(const QString& name = QStringLiteral("live.wav")) {
        RecordingSession session;
        session.startedAt = clock_->now();
        session.recordURL = path(name);
        session.finalAudioURL = session.recordURL;
        return pending_->createMeeting(session);
    }

    RecordingTranscriptModel transcript_;
    // The length of every audio file the window plays from now on.
    double engineLength_ = 600;
};

} // namespace corvel::test
