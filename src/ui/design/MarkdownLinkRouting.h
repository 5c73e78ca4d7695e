#pragma once

#include <QUrl>

#include <functional>

namespace corvel {

class ExternalURLOpener;

// Where a link drawn from model or service text may go. Links of the app's own "corvel" scheme (an
// evidence link into the transcript) reach only the caller's handler; http, https and mailto go to
// the desktop; anything else, a link without a scheme included, does nothing, since the desktop
// would open a local file or start a program for it. Main thread.
namespace MarkdownLinkRouting {

// Called with an internal link; its result is not consulted.
using InternalURLHandler = std::function<bool(const QUrl&)>;

enum class Route { internal, external, ignored };

Route routeOf(const QUrl& url);
bool isInternal(const QUrl& url);

// Routes `url`: to `internal` when set (an internal link goes nowhere else, handler or not), or to
// `opener` when set. Returns the route taken.
Route open(const QUrl& url, const InternalURLHandler& internal, ExternalURLOpener* opener);

} // namespace MarkdownLinkRouting

} // namespace corvel
