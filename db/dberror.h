#pragma once

#include "error.h"

namespace vellacor {

// A failure of the database or of the data layer, carrying the message shown
// to the user (the driver's own text where there is one).
class DbError : public Error {
public:
    using Error::Error;
};

} // namespace vellacor
