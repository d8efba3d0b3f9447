#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

#include "models/account_records.h"

// What the certificate pill shows for a company's A1 certificate.
struct CertificateStatus {
    enum class Tone { Valid, Warning, Danger, None };

    Tone tone = Tone::None;
    QString label;
    QString tooltip;

    QColor background() const;
    QColor foreground() const;

    friend bool operator==(const CertificateStatus&, const CertificateStatus&) = default;
};

namespace CertificateDates {

// A validity text as a local date-time: a bare yyyy-MM-dd means that day at 23:59:59 (month
// and day roll over past the calendar's end), other texts are read as ISO-8601 with the first
// blank as "T" (a zone converts to local time). Blank, zero or unreadable texts give none.
std::optional<QDateTime> parse(const QString& text);
QString shortDate(const QDateTime& time);      // dd/MM/yyyy
QString timeLabel(const QDateTime& time);      // HH:mm
QString dateTimeLabel(const QDateTime& time);  // dd/MM/yyyy HH:mm

}  // namespace CertificateDates

// The status of the company's certificate as seen at `now` (local time).
CertificateStatus certificateStatus(const PradelsoCompany& company, const QDateTime& now);
