/*
 * Tests certificateStatus and CertificateDates::parse. These turn a company's certificate flag and
 * validity text into a tone, a label, a tooltip and colours, measured against a fixed "now". The
 * cases walk the thresholds: nothing known, text that cannot be read, expired, expiring today,
 * within 30 days and beyond. The last test covers how plain dates, dates with times and dates with
 * zones are read.
 */
#include "screens/client_workspace_screen/certificate_status.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Builds a company with only the two certificate fields set; all other fields keep their defaults.
PradelsoCompany withCertificate(bool flag, QString validUntil) {
    PradelsoCompany company;
    company.hasCertificate = flag;
    company.certificateValidUntil = std::move(validUntil);
    return company;
}

// A local-time moment, with seconds zero unless given.
QDateTime at(int y, int m, int d, int h, int min, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

using Tone = CertificateStatus::Tone;

// Any non-empty validity text counts even with the flag off. "0000-00-00" without the flag is
// still a warning, not None, and a readable future date without the flag is Valid.
TEST(CertificateStatus, LabelAndToneAcrossTheThresholds) {
    const struct {
        const char* name;
        bool flag;
        QString validUntil;
        QDateTime now;
        Tone tone;
        QString label;
    } cases[] = {
        {"nothing known", false, "", at(2025, 1, 31, 10, 0), Tone::None, "A1 nao informado"},
        {"flag without date", true, "", at(2025, 1, 31, 10, 0), Tone::Warning, "A1 sem validade"},
        {"zero date, no flag", false, "0000-00-00", at(2025, 1, 31, 10, 0), Tone::Warning, "A1 sem validade"},
        {"zero date time", true, "0000-00-00 00:00:00", at(2025, 1, 31, 10, 0), Tone::Warning,
         "A1 sem validade"},
        {"a word", true, "amanha", at(2025, 1, 31, 10, 0), Tone::Warning, "A1 sem validade"},
        {"plain date today", true, "2025-01-31", at(2025, 1, 31, 23, 59, 58), Tone::Danger, "A1 vence hoje"},
        {"plain date yesterday", true, "2025-01-30", at(2025, 1, 31, 0, 0, 1), Tone::Danger, "A1 vencido"},
        {"earlier today", true, "2025-01-31 09:00:00", at(2025, 1, 31, 10, 0), Tone::Danger, "A1 vencido"},
        {"later today", true, "2025-01-31 11:00:00", at(2025, 1, 31, 10, 0), Tone::Danger, "A1 vence hoje"},
        {"next day across month", true, "2025-02-01", at(2025, 1, 31, 10, 0), Tone::Warning,
         "A1 vence em 1d"},
        {"next day across year", true, "2025-01-01 00:30:00", at(2024, 12, 31, 23, 30), Tone::Warning,
         "A1 vence em 1d"},
        {"30 days over February", true, "2025-03-02", at(2025, 1, 31, 10, 0), Tone::Warning,
         "A1 vence em 30d"},
        {"31 days", true, "2025-03-03", at(2025, 1, 31, 10, 0), Tone::Valid, "A1 ate 03/03/2025"},
        {"leap year February", true, "2024-03-01", at(2024, 1, 31, 10, 0), Tone::Warning, "A1 vence em 30d"},
        {"valid without flag", false, "2026-12-31", at(2025, 1, 31, 10, 0), Tone::Valid, "A1 ate 31/12/2026"},
    };
    // A plain date lasts to the end of its day, so "2025-01-31" at 23:59:58 the same day still
    // expires today. An explicit 09:00 at 10:00 has already expired. Days are counted by calendar:
    // 2025-01-31 to 2025-03-02 is 30 days over a 28-day February and stays a warning, while
    // 2025-03-03 is 31 and turns Valid.
    for (const auto& c : cases) {
        const CertificateStatus status = certificateStatus(withCertificate(c.flag, c.validUntil), c.now);
        EXPECT_EQ(status.tone, c.tone) << c.name;
        EXPECT_EQ(status.label, c.label) << c.name;
    }
}

// Tooltips show the expiry as dd/MM/yyyy HH:mm, and a plain date shows as 23:59. The text differs
// for upcoming, expired, today, valid and unknown.
TEST(CertificateStatus, TooltipsCarryTheExpiryDateAndTime) {
    const QDateTime now = at(2025, 1, 31, 10, 0);
    EXPECT_EQ(certificateStatus(withCertificate(true, "2025-03-02"), now).tooltip,
              "Certificado A1 vence em 30 dias (02/03/2025 23:59). Programe a renovacao.");
    EXPECT_EQ(certificateStatus(withCertificate(true, "2024-12-31"), now).tooltip,
              "Certificado A1 vencido em 31/12/2024 23:59. Isso pode impedir inutilizacao, cancelamento, "
              "consulta e "
              "emissao fiscal.");
    EXPECT_EQ(certificateStatus(withCertificate(true, "2025-01-31 14:30:00"), now).tooltip,
              "Certificado A1 vence hoje (31/01/2025 14:30). Atualize antes de executar rotinas fiscais.");
    EXPECT_EQ(certificateStatus(withCertificate(true, "2025-03-10 14:30:00"), now).tooltip,
              "Certificado A1 valido ate 10/03/2025 14:30.");
    EXPECT_EQ(certificateStatus(withCertificate(false, ""), now).tooltip,
              "Certificado A1 nao informado para este cliente.");
    EXPECT_EQ(certificateStatus(withCertificate(true, ""), now).tooltip,
              "Certificado A1 sem vencimento registrado.");
}

// The colours depend on the tone alone. A default-constructed status with only its tone set is
// enough for background() and foreground().
TEST(CertificateStatus, ColoursPerTone) {
    const struct {
        Tone tone;
        QRgb background, foreground;
    } cases[] = {{Tone::Valid, 0xE2F2EF, 0x0F766E},
                 {Tone::Warning, 0xFFF4CE, 0x9A6700},
                 {Tone::Danger, 0xFFE4DE, 0xB42318},
                 {Tone::None, 0xF4F6F8, 0x637381}};
    for (const auto& c : cases) {
        CertificateStatus status;
        status.tone = c.tone;
        EXPECT_EQ(status.background(), QColor(c.background));
        EXPECT_EQ(status.foreground(), QColor(c.foreground));
    }
}

// Plain dates are trimmed and rolled over rather than rejected, then set to 23:59:59. Month 13 of
// 2025 becomes January 2026; 30 February becomes 2 March, or 1 March in leap 2024; day 0 becomes
// the last day of the month before.
TEST(CertificateDates, PlainDatesRollOverAndZonesConvertToLocalTime) {
    const struct {
        QString text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {" 2025-03-10 ", at(2025, 3, 10, 23, 59, 59)},
        {"2025-13-01", at(2026, 1, 1, 23, 59, 59)},
        {"2025-02-30", at(2025, 3, 2, 23, 59, 59)},
        {"2024-02-30", at(2024, 3, 1, 23, 59, 59)},
        {"2025-03-00", at(2025, 2, 28, 23, 59, 59)},
        {"2025-03-10 14:30:00", at(2025, 3, 10, 14, 30)},
        {"2025-03-10T14:30", at(2025, 3, 10, 14, 30)},
        {"2025-03-10 14:30:00.500", at(2025, 3, 10, 14, 30).addMSecs(500)},
        {"2025-03-10T14:30:00Z",
         QDateTime(QDate(2025, 3, 10), QTime(14, 30), QTimeZone::utc()).toLocalTime()},
        {"2025-03-10 14:30:00-03:00",
         QDateTime(QDate(2025, 3, 10), QTime(17, 30), QTimeZone::utc()).toLocalTime()},
        {"", std::nullopt},
        {"0000-00-00", std::nullopt},
        {"10/03/2025", std::nullopt},
        {"2025-3-10", std::nullopt},
        {"vencido", std::nullopt},
    };
    // Times with Z or an offset are converted to local time: 14:30 at -03:00 is 17:30 UTC. Text in
    // any layout other than four-digit year with two-digit month and day, such as 10/03/2025 or
    // 2025-3-10, gives no value.
    for (const auto& c : cases) {
        const std::optional<QDateTime> parsed = CertificateDates::parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text.toStdString();
        if (parsed) {
            // Reached only when both sides have a value, since the ASSERT above stops a case whose
            // presence differs.
            EXPECT_EQ(*parsed, *c.expected)
                << c.text.toStdString() << " gave " << parsed->toString(Qt::ISODate).toStdString();
        }
    }
}

}  // namespace
