/*
 * Stores the description twice, as given and as UTF-8 converted from it once at construction.
 */
#include "api/APIDecodingError.h"

#include <utility>

namespace corvel {

APIDecodingError::APIDecodingError(QString description)
    : description_(std::move(description))
    , utf8_(description_.toStdString()) {}

} // namespace corvel
