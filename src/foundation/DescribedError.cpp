/*
 * Converts the text once, at construction, so what() can return a lasting pointer.
 */
#include "foundation/DescribedError.h"

#include <utility>

namespace corvel {

DescribedError::DescribedError(QString description)
    : description_(std::move(description))
    , utf8_(description_.toStdString()) {}

} // namespace corvel
