/*
 * Tests the Windows file name helpers: windowsSafeName under three WindowsNameRule settings,
 * fitNameBytes and nameWithSuffix against the byte limit kMaxNameBytes, windowsSafeNameEndingWith
 * for names whose end must survive, safeFilename for names taken from outside text, and
 * safeNamePart for pieces of a name. The rules differ in what replaces forbidden characters,
 * whether blanks are trimmed and collapsed, and whether leading dots go. Generated names must come
 * out as components that expectSafeComponent accepts. The last test writes a name at the limit
 * through QSaveFile and ZipWriter.
 */
#include "platform/windows_file_names.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "hostile_names.h"
#include "platform/zip/zip_archive.h"

namespace {

// The default rule: as the tables below show, a run of forbidden characters becomes one '_',
// blanks are trimmed and collapsed, and leading dots stay.
const WindowsNameRule underscore{};
// As the tables below show, this rule replaces forbidden runs with a blank, trims and collapses
// blanks and drops leading dots, so " ? " comes out empty.
const WindowsNameRule legacyName{u' ', true, true};
// As the tables below show, this rule also replaces with a blank but keeps leading and inner
// blanks and leading dots; only trailing dots and blanks go.
const WindowsNameRule segmentOnly{u' ', false, false};

TEST(WindowsFileNames, EveryDeviceNameInAnyCaseAndWithAnyExtensionGetsASuffix) {
    const QStringList devices = windowsDeviceNames();
    ASSERT_EQ(devices.size(), 32);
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
        // The suffix goes right after the device stem: "CON .txt" gives "CON_ .txt", and "CON. . "
        // first loses its trailing dots and blanks, leaving "CON", which gives "CON_".
        for (const auto& [name, safe] : cases) {
            EXPECT_EQ(windowsSafeName(name), safe) << name.toStdString();
            EXPECT_EQ(windowsSafeName(name, legacyName), safe) << name.toStdString();
        }
    }
}

TEST(WindowsFileNames, NamesThatOnlyLookLikeDevicesAreKept) {
    for (const char* name : {"CONSOLE.xml", "COM10", "LPT", "xNUL", "NUL-1.xml", "AUX_", ".CON", "NULL.txt",
                             "CO.N", "COM\xc2\xb4", "CONIN", "CONOUT$$", "CONIN$x.txt", "$CONOUT$"}) {
        // Each of these differs from a device name by a prefix, a suffix or a number beyond the
        // device's, so it is returned unchanged.
        EXPECT_EQ(windowsSafeName(QString::fromUtf8(name)), QString::fromUtf8(name)) << name;
    }
}

TEST(WindowsFileNames, EveryForbiddenAndControlCharacterBecomesTheReplacement) {
    QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (char16_t control = 0; control < 0x20; ++control)
        forbidden.append(QChar(control));
    // Nine printable forbidden characters plus the 32 controls from 0 to 31 make 41.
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
    // Under legacyName the blanks around the run merge with its replacement blank, leaving one.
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
    // Worked example for "a?. ": '?' becomes '_' under the default rule, and trailing dot and
    // blank go, giving "a_"; under the other rules '?' becomes a blank that is itself trailing,
    // leaving "a".
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(windowsSafeName(name), QString::fromUtf8(c.underscore)) << c.name;
        EXPECT_EQ(windowsSafeName(name, legacyName), QString::fromUtf8(c.legacy)) << c.name;
        EXPECT_EQ(windowsSafeName(name, segmentOnly), QString::fromUtf8(c.segment)) << c.name;
    }
}

// Counts UTF-8 bytes, the unit kMaxNameBytes is measured in, whereas QString::size counts UTF-16
// units.
qsizetype utf8Size(const QString& text) {
    return text.toUtf8().size();
}

TEST(WindowsFileNames, LongNamesAreCutAtACharacterBeforeTheirExtension) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units, four bytes
    const struct {
        const char* name;
        QString text;
        QString start;      // what the result starts with
        QString extension;  // what it ends with
    } cases[] = {
        {"ASCII", QString(300, u'a') + QStringLiteral(".xml"), QStringLiteral("aaa"),
         QStringLiteral("a.xml")},
        {"two-byte letters", QString(200, u'\u00E7') + QStringLiteral(".xml"), QStringLiteral("\u00E7"),
         QStringLiteral("\u00E7.xml")},
        {"three-byte signs", QString(100, u'\u20AC'), QStringLiteral("\u20AC"), QStringLiteral("\u20AC")},
        {"pairs", emoji.repeated(80) + QStringLiteral(".pdf"), emoji, emoji + QStringLiteral(".pdf")},
        {"a cut that falls on the second half of a pair", QStringLiteral("a") + emoji.repeated(80),
         QStringLiteral("a"), emoji},
        {"company folder", QStringLiteral("11222333000181 - ") + QString(300, u'\u00E3'),
         QStringLiteral("11222333000181 - \u00E3"), QStringLiteral("\u00E3")},
        {"no extension past ten letters", QString(300, u'b') + QStringLiteral(".abcdefghijk"),
         QStringLiteral("bbb"), QStringLiteral("bbb")},
        {"a cut before dots and blanks", QString(223, u'c') + QStringLiteral(". . . . x"), QString(223, u'c'),
         QString(223, u'c')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const WindowsNameRule& rule : {underscore, legacyName, segmentOnly}) {
            const QString safe = windowsSafeName(c.text, rule);
            expectSafeComponent(safe, c.text);
            // A character takes at most four UTF-8 bytes, so a result longer than kMaxNameBytes -
            // 4 bytes shows the cut stopped within one character of the limit.
            EXPECT_GT(utf8Size(safe), kMaxNameBytes - 4) << "no more is cut than needed";
            EXPECT_TRUE(safe.startsWith(c.start)) << safe.toStdString();
            // An extension longer than ten letters is not kept apart, so that case ends in the
            // stem's own letters; a cut landing in ". . . . x" loses the trailing dots and blanks,
            // leaving only the c's.
            EXPECT_TRUE(safe.endsWith(c.extension)) << safe.toStdString();
        }
    }
    // Up to the limit a name is kept whole.
    const QString longest = QString(kMaxNameBytes - 4, u'n') + QStringLiteral(".xml");
    // A name of exactly kMaxNameBytes bytes is kept whole, and a trailing dot that pushes it past
    // the limit is removed rather than causing a cut.
    EXPECT_EQ(windowsSafeName(longest), longest);
    EXPECT_EQ(windowsSafeName(longest + QStringLiteral(".")), longest);
}

// A cut that ends the stem in a device name, before an extension: the device rule still holds.
TEST(WindowsFileNames, ACutThatLeavesADeviceNameGetsTheSuffix) {
    // Under segmentOnly the blanks are kept, so the name is too long; cutting the stem before
    // ".xml" and dropping trailing blanks leaves "CON", which is a device name and gets its
    // suffix.
    const QString name = QStringLiteral("CON") + QString(300, u' ') + QStringLiteral("x.xml");
    const QString safe = windowsSafeName(name, segmentOnly);
    EXPECT_EQ(safe, QStringLiteral("CON_.xml"));
    const QString dotted = QStringLiteral("aux.") + QString(300, u'z');
    // "aux." before 300 letters is still the device with an extension, so the suffix goes after
    // "aux".
    EXPECT_TRUE(windowsSafeName(dotted).startsWith(QStringLiteral("aux_.zzz")));
    expectSafeComponent(windowsSafeName(dotted), dotted);
}

TEST(WindowsFileNames, FittingKeepsTheEndThatTellsNamesApart) {
    const QString key = QStringLiteral("-35250100000000000000550010000000011000000010.xml");
    const QString name = QStringLiteral("NFE-") + QString(300, u'9') + key;
    // The second argument is how many characters at the end must survive; the head is cut so the
    // whole name is exactly kMaxNameBytes bytes.
    const QString fitted = fitNameBytes(name, key.size());
    EXPECT_EQ(utf8Size(fitted), kMaxNameBytes);
    EXPECT_TRUE(fitted.startsWith(QStringLiteral("NFE-999")));
    EXPECT_TRUE(fitted.endsWith(key));
    // A short name stays; a kept end longer than the limit keeps its own end.
    EXPECT_EQ(fitNameBytes(QStringLiteral("a-b.xml"), 4), QStringLiteral("a-b.xml"));
    const QString tail = QString(300, u'k') + QStringLiteral("-2.xml");
    // The kept end is itself longer than the limit, so its start is cut instead and the result
    // still ends in "kkk-2.xml".
    const QString kept = fitNameBytes(QStringLiteral("head") + tail, tail.size());
    EXPECT_EQ(utf8Size(kept), kMaxNameBytes);
    EXPECT_TRUE(kept.endsWith(QStringLiteral("kkk-2.xml")));

    const struct {
        QString name, suffix, expected;
    } suffixes[] = {
        {QStringLiteral("nota.xml"), QStringLiteral("-7"), QStringLiteral("nota-7.xml")},
        {QStringLiteral("nota"), QStringLiteral("-7"), QStringLiteral("nota-7")},
        {QStringLiteral(".oculto"), QStringLiteral("-2"), QStringLiteral(".oculto-2")},
        {QStringLiteral("a.tar.gz"), QStringLiteral("-2"), QStringLiteral("a.tar-2.gz")},
    };
    // The suffix goes before the last extension, so "a.tar.gz" gives "a.tar-2.gz", while a name
    // whose only dot leads it takes the suffix at its end.
    for (const auto& c : suffixes)
        EXPECT_EQ(nameWithSuffix(c.name, c.suffix), c.expected) << c.name.toStdString();
    const QString suffixed =
        nameWithSuffix(QString(kMaxNameBytes - 4, u'x') + QStringLiteral(".xml"), QStringLiteral("-7 1-2"));
    // On a name already at the limit the stem shrinks so that stem, suffix and extension fill
    // exactly kMaxNameBytes bytes.
    EXPECT_EQ(utf8Size(suffixed), kMaxNameBytes);
    EXPECT_TRUE(suffixed.endsWith(QStringLiteral("x-7 1-2.xml")));
}

// The name of a file written from outside text (a download, a viewer's copy): nothing left
// takes the caller's fallback, never the folder itself.
TEST(WindowsFileNames, SafeFilenameFallsBackOnlyWhenNothingIsLeft) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"a:b/c", "a_b_c"},
        {"a:b\\c.pdf", "a_b_c.pdf"},
        {"evento/1.pdf", "evento_1.pdf"},
        {"  r<>|?*x.pdf ", "r_x.pdf"},
        {"a\tb\x01"
         "c.pdf",
         "a_b_c.pdf"},
        {"a \xc2\xa0 b.pdf", "a b.pdf"},
        {"  nota   fiscal.xml ", "nota fiscal.xml"},
        {"", "arquivo.bin"},
        {"   ", "arquivo.bin"},
        {".", "arquivo.bin"},
        {"..", "arquivo.bin"},
        {"../..", ".._"},
        {"nota. ", "nota"},
        {"x. . .", "x"},
        // Only a name empty after trimming falls back: forbidden characters alone give "_".
        {"<>:|?*", "_"},
        // Windows opens the device for these names, with any extension.
        {"CON.xml", "CON_.xml"},
        {"nul.txt", "nul_.txt"},
        {"COM1", "COM1_"},
        {"lpt1", "lpt1_"},
        {"LPT9.xml", "LPT9_.xml"},
        {"aux. ", "aux_"},
    };
    // Worked example for "../..": the slash becomes '_', giving ".._..", and the trailing dots go,
    // leaving ".._", which is not empty and so keeps no fallback.
    for (const auto& c : cases)
        EXPECT_EQ(safeFilename(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe)) << c.name;
    // The second argument replaces the default fallback name.
    EXPECT_EQ(safeFilename("..", "documento.xml"), "documento.xml");
    EXPECT_EQ(safeFilename(" ", "arquivo.pdf"), "arquivo.pdf");
}

// The whole name is made safe at once: the head's end is no end of the name, and the end that
// tells files apart is never cut.
TEST(WindowsFileNames, ANameEndingWithASafeEndIsMadeSafeWhole) {
    const struct {
        const char* head;
        const char* end;
        const char* legacy;
    } cases[] = {
        {"relatorio_legado_12/", "_2025-03-01_2025-03-31.pdf",
         "relatorio_legado_12 _2025-03-01_2025-03-31.pdf"},
        {"relatorio_legado_12.", "_x.pdf", "relatorio_legado_12._x.pdf"},
        {"relatorio_legado_12 ", "_x.pdf", "relatorio_legado_12 _x.pdf"},
        {"relatorio_legado_12/3.", "_x.pdf", "relatorio_legado_12 3._x.pdf"},
        {"xmls_legado_a?*b", "_2025-03-07.zip", "xmls_legado_a b_2025-03-07.zip"},
        {"", ".zip", "zip"},
    };
    for (const auto& c : cases) {
        // Head and end are judged as one name: in the first case the head's slash becomes a blank
        // in the middle, and in the last the leading dot of ".zip" is dropped under legacyName,
        // giving "zip".
        EXPECT_EQ(windowsSafeNameEndingWith(QString::fromUtf8(c.head), QString::fromUtf8(c.end), legacyName),
                  QString::fromUtf8(c.legacy))
            << c.head;
    }
    const QString end = QStringLiteral("_2025-03-01_2025-03-31.pdf");
    // Three hundred two-byte letters are too long, so the head is cut while the end is kept whole.
    const QString cut =
        windowsSafeNameEndingWith(QString(300, u'\u00E7') + QStringLiteral("/"), end, legacyName);
    EXPECT_LE(utf8Size(cut), kMaxNameBytes);
    EXPECT_TRUE(cut.endsWith(end)) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith(u'\u00E7')) << cut.toStdString();
    // Under the default rule "CON" joined to ".zip" is a device name with an extension, so it gets
    // the suffix.
    EXPECT_EQ(windowsSafeNameEndingWith(QStringLiteral("CON"), QStringLiteral(".zip")),
              QStringLiteral("CON_.zip"));
}

TEST(WindowsFileNames, HostileNamesComeOutSafeUnderEveryRule) {
    // Every generated name must come out as a safe component from every helper and every rule.
    for (const QString& name : hostileNames(1500)) {
        for (const WindowsNameRule& rule : {underscore, legacyName, segmentOnly}) {
            expectSafeComponent(windowsSafeName(name, rule), name);
            expectSafeComponent(windowsSafeNameEndingWith(name, QStringLiteral("_2025-03-07.zip"), rule),
                                name);
        }
        expectSafeComponent(safeFilename(name), name);
    }
}

// The three kinds of name pieces made from a company's document: the breaks report's keeps its
// blanks' places, the fiscal report's joins and trims its "_", the tax review's keeps dots and
// accents.
TEST(WindowsFileNames, NamePartsKeepTheirKindsCharacters) {
    const NamePartRule breaks{.keeps = NamePartRule::Keeps::AsciiWordCharacters, .fallback = "documento"};
    const NamePartRule report{
        .keeps = NamePartRule::Keeps::AsciiWordCharacters, .joinUnderscores = true, .fallback = "empresa"};
    const NamePartRule review{
        .keeps = NamePartRule::Keeps::WindowsNameCharacters, .blanksToUnderscore = true, .fallback = "vazio"};
    struct Case {
        const NamePartRule* rule;
        const char* text;
        const char* part;
    };
    // Worked examples: under breaks each run of other characters becomes one '_', so "ação" gives
    // "a_o"; report also trims and merges underscores, so "./" leaves nothing and takes its
    // fallback; review keeps dots and accents and turns blanks into '_'.
    const Case cases[] = {
        {&breaks, "12.345.678/0001-90", "12_345_678_0001-90"},
        {&breaks, "./", "_"},
        {&breaks, "", "documento"},
        {&breaks, " 12 ", "_12_"},
        {&breaks, "../../etc/passwd", "_etc_passwd"},
        {&breaks, "AB_cd-9", "AB_cd-9"},
        {&breaks, "ação", "a_o"},
        {&report, "12.345.678/0001-90", "12_345_678_0001-90"},
        {&report, " 12ABC34501DE35 ", "12ABC34501DE35"},
        {&report, "__a__b__", "a_b"},
        {&report, "./-", "-"},
        {&report, "./", "empresa"},
        {&report, " \t", "empresa"},
        {&review, "12.345.678/0001-90", "12.345.678_0001-90"},
        {&review, "Açaí  Pão\t1 ", "Açaí_Pão_1"},
        {&review, "a<>:\"b|?*c\\d", "a_b_c_d"},
        {&review, " \u00a0 ", "vazio"},
        {&review, "..", ".."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeNamePart(QString::fromUtf8(c.text), *c.rule), QString::fromUtf8(c.part)) << c.text;
}

// The limit leaves room for the temporary names files are written under beside their own:
// a name at the limit is written whole by QSaveFile and by the ZIP writer, and a download may
// still add " (2)" and ".part" to it.
TEST(WindowsFileNames, ANameAtTheLimitCanBeWrittenWhole) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString made = QString(kMaxNameBytes - 4, u'n') + QStringLiteral(".zip");
    ASSERT_EQ(made.toUtf8().size(), kMaxNameBytes);
    // The path's file name is the stem of made plus " (2).zip.part", 13 bytes, so it is
    // kMaxNameBytes - 4 + 13 bytes, nine past the limit.
    const QString name = folder.filePath(QStringLiteral("%1 (2).zip.part").arg(made.chopped(4)));
    QSaveFile saved(name);
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly)) << saved.errorString().toStdString();
    saved.write("<a/>");
    ASSERT_TRUE(saved.commit()) << saved.errorString().toStdString();
    ASSERT_TRUE(QFile::remove(name));

    // The same long name, freed by removing the file QSaveFile wrote, must also be accepted by
    // ZipWriter.
    Result<ZipWriter> zip = ZipWriter::create(name);
    ASSERT_TRUE(zip) << zip.error().detail.toStdString();
    ASSERT_TRUE(zip->addBytes(made, "<a/>"));
    ASSERT_TRUE(zip->commit());
    EXPECT_TRUE(QFileInfo::exists(name));
}

}  // namespace
