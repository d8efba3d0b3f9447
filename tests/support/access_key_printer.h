#pragma once

#include <ostream>

#include "models/access_key.h"

// A failed expectation on an access key shows its digits.
inline void PrintTo(const AccessKey& key, std::ostream* out) {
    *out << "AccessKey{" << key.digits().toStdString() << '}';
}
