#pragma once

#include <ostream>

#include "models/filter_period.h"

// A failed expectation on a period filter shows its stored code and days instead of raw bytes.
inline void PrintTo(PeriodChoice choice, std::ostream* out) {
    *out << "PeriodChoice{" << PeriodRules::periodCode(choice).toStdString() << '}';
}

inline void PrintTo(const FilterPeriod& period, std::ostream* out) {
    *out << "FilterPeriod{" << PeriodRules::periodCode(period.choice).toStdString() << ' '
         << period.from.toString(Qt::ISODate).toStdString() << ".."
         << period.to.toString(Qt::ISODate).toStdString() << '}';
}
