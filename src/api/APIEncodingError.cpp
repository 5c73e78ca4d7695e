/*
 * Keeps the description as text together with a UTF-8 copy made at construction.
 */
#include "api/APIEncodingError.h"

#include <utility>

namespace corvel {

APIEncodingError::APIEncodingError(QString description)
    : description_(std::move(description))
    , utf8_(description_.toStdString()) {}

} // namespace corvel
