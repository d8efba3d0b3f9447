#include "platform/windows_file_names.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const WindowsNameRule underscore{};
const WindowsNameRule legacyName{u' ', true, true};
const WindowsNameRule segmentOnly{u' ', false, false};

QStringList deviceNames() {
    QStringList names = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                         QStringLiteral("NUL")};
    for (const QString& port : {QStringLiteral("COM"), QStringLiteral("LPT")}) {
        for (char digit = '0'; digit <= '9'; ++digit)
            names.append(port + QLatin1Char(digit));
        for (const char16_t superscript : {u'\u00B9', u'\u00B2', u'\u00B3'})
            names.append(port + QChar(superscript));
    }
    return names;
}

TEST(WindowsFileNames, EveryDeviceNameInAnyCaseAndWithAnyExtensionGetsASuffix) {
    const QStringList devices = deviceNames();
    ASSERT_EQ(devices.size(), 30);
    for (const QString& device : devices) {
        const struct {
            QString name;
            QString safe;
        } cases[] = {
            {device, device + QLatin1Char('_')},
            {device.toLower(), device.toLower() + QLatin1Char('_')},
            {device + QStringLiteral(".xml"), device + QStringLiteral("_.xml")},
            {device + QStringLiteral(".tar.gz"), device + QStringLiteral("_.tar.gz")},
            {device + QStringLiteral(" .txt"), device + QStringLiteral("_ .txt")},
            // A name that only becomes the device once its trailing dots and blanks go.
            {device + QStringLiteral(". . "), device + QLatin1Char('_')},
        };
        for (const auto& [name, safe] : cases) {
            EXPECT_EQ(windowsSafeName(name), safe) << name.toStdString();
            EXPECT_EQ(windowsSafeName(name, legacyName), safe) << name.toStdString();
        }
    }
}

TEST(WindowsFileNames, NamesThatOnlyLookLikeDevicesAreKept) {
    for (const char* name : {"CONSOLE.xml", "COM10", "LPT", "xNUL", "NUL-1.xml", "AUX_", ".CON", "NULL.txt",
                             "CO.N", "COM\xc2\xb4"}) {
        EXPECT_EQ(windowsSafeName(QString::fromUtf8(name)), QString::fromUtf8(name)) << name;
    }
}

TEST(WindowsFileNames, EveryForbiddenAndControlCharacterBecomesTheReplacement) {
    QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (char16_t control = 0; control < 0x20; ++control)
        forbidden.append(QChar(control));
    ASSERT_EQ(forbidden.size(), 41);
    for (const QChar c : forbidden) {
        const QString name = QStringLiteral("nota") + c + QStringLiteral("fiscal.xml");
        SCOPED_TRACE(static_cast<int>(c.unicode()));
        EXPECT_EQ(windowsSafeName(name), QStringLiteral("nota_fiscal.xml"));
        EXPECT_EQ(windowsSafeName(name, legacyName), QStringLiteral("nota fiscal.xml"));
        EXPECT_EQ(windowsSafeName(name, segmentOnly), QStringLiteral("nota fiscal.xml"));
    }
    // A run of them is one replacement.
    EXPECT_EQ(windowsSafeName(QStringLiteral("a") + forbidden + QStringLiteral("b")), QStringLiteral("a_b"));
    EXPECT_EQ(windowsSafeName(QStringLiteral("a ") + forbidden + QStringLiteral(" b"), legacyName),
              QStringLiteral("a b"));
}

TEST(WindowsFileNames, EachRuleTrimsAndTidiesItsWay) {
    const struct {
        const char* name;
        const char* underscore;
        const char* legacy;
        const char* segment;
    } cases[] = {
        // Names Windows already takes stay as they are under every rule.
        {"NFE-1-123-3525.xml", "NFE-1-123-3525.xml", "NFE-1-123-3525.xml", "NFE-1-123-3525.xml"},
        {"Relat\xc3\xb3rio Mar\xc3\xa7o.pdf", "Relat\xc3\xb3rio Mar\xc3\xa7o.pdf",
         "Relat\xc3\xb3rio Mar\xc3\xa7o.pdf", "Relat\xc3\xb3rio Mar\xc3\xa7o.pdf"},
        {"12.345.678_0001-90 - Padaria", "12.345.678_0001-90 - Padaria", "12.345.678_0001-90 - Padaria",
         "12.345.678_0001-90 - Padaria"},
        // Blanks: trimmed and collapsed, except where only Windows' own rules apply.
        {"  nota   fiscal.xml ", "nota fiscal.xml", "nota fiscal.xml", "  nota   fiscal.xml"},
        {"a\xc2\xa0\xc2\xa0"
         "b",
         "a b", "a b",
         "a\xc2\xa0\xc2\xa0"
         "b"},
        // Trailing dots and blanks go; leading dots only in the legacy names.
        {"nota. . .", "nota", "nota", "nota"},
        {"..nota", "..nota", "nota", "..nota"},
        {"a?. ", "a_", "a", "a"},
        {".", "", "", ""},
        {"..", "", "", ""},
        {" ? ", "_", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(windowsSafeName(name), QString::fromUtf8(c.underscore)) << c.name;
        EXPECT_EQ(windowsSafeName(name, legacyName), QString::fromUtf8(c.legacy)) << c.name;
        EXPECT_EQ(windowsSafeName(name, segmentOnly), QString::fromUtf8(c.segment)) << c.name;
    }
}

}  // namespace
