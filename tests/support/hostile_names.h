#pragma once

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include "platform/windows_file_names.h"

// Names built at random from what a hostile server may send: device stems, forbidden and
// control characters, dots, blanks of every kind, letters of one to four UTF-8 bytes; one in
// three is long enough to need a cut. The same seed gives the same names.
inline QStringList hostileNames(int count, quint32 seed = 1351) {
    static const QStringList pieces = {
        QStringLiteral("CON"),       QStringLiteral("conin$"), QStringLiteral("CONOUT$"),
        QStringLiteral("LPT\u00B9"), QStringLiteral("nul"),    QStringLiteral("."),
        QStringLiteral(".."),        QStringLiteral(" "),      QStringLiteral("\u00A0"),
        QStringLiteral("\u3000"),    QStringLiteral("\t"),     QStringLiteral("\x01"),
        QStringLiteral("\x1F"),      QStringLiteral("<"),      QStringLiteral(">"),
        QStringLiteral(":"),         QStringLiteral("\""),     QStringLiteral("/"),
        QStringLiteral("\\"),        QStringLiteral("|"),      QStringLiteral("?"),
        QStringLiteral("*"),         QStringLiteral("a"),      QStringLiteral("Z9"),
        QStringLiteral("\u00E7"),    QStringLiteral("\u20AC"), QString::fromUtf8("\xF0\x9F\x98\x80"),
        QStringLiteral(".xml"),      QStringLiteral("-"),      QStringLiteral("$"),
    };
    QRandomGenerator random(seed);
    QStringList names;
    for (int round = 0; round < count; ++round) {
        QString name;
        const int length = random.bounded(1, round % 3 == 0 ? 300 : 12);
        for (int i = 0; i < length; ++i)
            name += pieces[random.bounded(int(pieces.size()))];
        names << name;
    }
    return names;
}

// The Windows device names, in upper case: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT
// with a digit or a superscript 1-3.
inline QStringList windowsDeviceNames() {
    QStringList names = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                         QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    for (const QString& port : {QStringLiteral("COM"), QStringLiteral("LPT")}) {
        for (char digit = '0'; digit <= '9'; ++digit)
            names.append(port + QLatin1Char(digit));
        for (const QChar superscript : {QChar(0xB9), QChar(0xB2), QChar(0xB3)})
            names.append(port + superscript);
    }
    return names;
}

// What every file or folder name made from outside text must be: within the name limit, whole
// characters, nothing Windows refuses, no dot or blank at the end, no device name.
inline void expectSafeComponent(const QString& safe, const QString& from) {
    SCOPED_TRACE(from.toStdString());
    EXPECT_LE(safe.toUtf8().size(), kMaxNameBytes) << safe.toStdString();
    // A cut never leaves half a character: the name goes through UTF-8 and back unchanged.
    EXPECT_EQ(QString::fromUtf8(safe.toUtf8()), safe);
    for (const QChar c : safe) {
        EXPECT_GE(c.unicode(), 0x20) << safe.toStdString();
        EXPECT_FALSE(QStringLiteral("<>:\"/\\|?*").contains(c)) << safe.toStdString();
    }
    if (safe.isEmpty())
        return;
    EXPECT_FALSE(safe.back() == u'.' || safe.back().isSpace()) << safe.toStdString();
    QString stem = safe.left(safe.indexOf(u'.') < 0 ? safe.size() : safe.indexOf(u'.'));
    while (!stem.isEmpty() && stem.back().isSpace())
        stem.chop(1);
    EXPECT_FALSE(windowsDeviceNames().contains(stem.toUpper())) << safe.toStdString();
}

// expectSafeComponent for each component of a "/"-joined path, none of them empty.
inline void expectSafePath(const QString& path, const QString& from) {
    for (const QString& component : path.split(u'/')) {
        EXPECT_FALSE(component.isEmpty()) << path.toStdString();
        expectSafeComponent(component, from);
    }
}
