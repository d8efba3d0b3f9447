#pragma once

#include <ostream>

#include "models/access_key.h"

// A failed expectation on an access key shows its text.
inline void PrintTo(const AccessKey& key, std::ostream* out) {
    *out << "AccessKey{" << key.text().toStdString() << '}';
}
