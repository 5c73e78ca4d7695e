#pragma once

#include "platform/ExternalURLOpener.h"

namespace corvel {

// Opens URLs with the desktop's default handler for their scheme (QDesktopServices).
class DesktopURLOpener final : public ExternalURLOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace corvel
