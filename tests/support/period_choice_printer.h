#pragma once

#include <ostream>

#include "models/period_rules.h"

// A failed expectation on a period filter shows its stored code instead of raw bytes.
inline void PrintTo(PeriodChoice choice, std::ostream* out) {
    *out << "PeriodChoice{" << PeriodRules::periodCode(choice).toStdString() << '}';
}
