#pragma once

#include "assistant/SummaryEvidenceTarget.h"
#include "transcription/SpeakerTurn.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

namespace corvel {

class ExternalURLOpener;

// Where a link drawn from model or service text may go. Links of the app's own "corvel" scheme are
// internal (drawn as such); only an evidence link into the transcript ever reaches the caller's
// handler, and any other one does nothing. http, https and mailto go to the desktop; anything else, a
// link without a scheme included, does nothing, since the desktop would open a local file or start a
// program for it. Main thread.
namespace MarkdownLinkRouting {

// Called with an evidence link; its result is not consulted.
using InternalURLHandler = std::function<bool(const QUrl&)>;

enum class Route { internal, external, ignored };

Route routeOf(const QUrl& url);
// A link of the app's own scheme, whatever it names.
bool isInternal(const QUrl& url);

// A mail link less every query item a mail client would attach a file for ("attach", "attachment",
// any name starting "attach", in any case): a link from model text must not mail out local files.
QUrl withoutAttachments(const QUrl& url);

// Routes `url`: to `internal` when set (an internal link goes nowhere else, handler or not), or to
// `opener` when set, mail links without attachments. Returns the route taken.
Route open(const QUrl& url, const InternalURLHandler& internal, ExternalURLOpener* opener);

// A handler that opens the transcript only at a moment the note holds: the link's time must validate
// against the turns and duration the note has when the link is opened; `openTarget` then gets a new
// target for it. Any other link does nothing.
InternalURLHandler transcriptLinkHandler(std::function<QList<SpeakerTurn>()> speakerTurns,
                                         std::function<std::optional<double>()> duration,
                                         std::function<void(const SummaryEvidenceTarget&)> openTarget);

} // namespace MarkdownLinkRouting

} // namespace corvel
