/*
 * Tests the DownloadNames helpers that turn a company, a fiscal document row and the server's file
 * name into folder and file names for saved XML and PDF files. Single components are checked
 * first: folder names, month names, filename parts and a document's own download name. Then
 * xmlBatchRelativePath is checked; it joins the company folder, the year, a numbered month folder
 * and the file name with forward slashes. The last tests feed over-long texts, hostile texts and
 * every ISO-8601 date form. They pin that each component stays within kMaxNameBytes and that only
 * unreadable dates fall back to the given current day.
 */
#include "screens/notes_screen/download_names.h"

#include <gtest/gtest.h>

#include "hostile_names.h"
#include "platform/windows_file_names.h"

namespace {

// A 44-character access key of digits only, and one that also carries letters, used for the
// letters-in-CNPJ cases below.
const QString kKey = QStringLiteral("35250612345678000190650010000001231000001234");
const QString kLettersKey = QStringLiteral("26250612ABC34501DE35650010000008011000000057");

// Builds a row with only the fields the names use. sourceId 0 and DocumentSource::Other are the
// defaults, so a plain row has no source id to fall back on and gets no entry prefix.
FiscalDocumentRow row(QString seriesNumber, QString model, QString key, qint64 sourceId = 0,
                      DocumentSource sourceType = DocumentSource::Other) {
    FiscalDocumentRow r;
    r.seriesNumber = std::move(seriesNumber);
    r.model = std::move(model);
    r.accessKey = std::move(key);
    r.sourceId = sourceId;
    r.sourceType = sourceType;
    return r;
}

PradelsoCompany company(QString document, QString name) {
    PradelsoCompany c;
    c.document = std::move(document);
    c.name = std::move(name);
    return c;
}

TEST(DownloadNamesTest, SafeFolderNameFallsBackToPasta) {
    // Trailing dots and spaces are dropped and a colon becomes an underscore. When nothing is
    // left, as for " .. ", the fixed fallback name is used.
    EXPECT_EQ(DownloadNames::safeFolderName(" .. "), "pasta");
    EXPECT_EQ(DownloadNames::safeFolderName("Padaria Sol. . "), "Padaria Sol");
    EXPECT_EQ(DownloadNames::safeFolderName("a:b"), "a_b");
}

TEST(DownloadNamesTest, CompanyFolderJoinsDocumentAndName) {
    // The slash in the CNPJ becomes an underscore and the name's trailing dot is dropped. A lone
    // document is trimmed and upper-cased, a lone name is trimmed, and with neither the folder is
    // Empresa.
    EXPECT_EQ(DownloadNames::companyFolderName(company("12.345.678/0001-90", "Padaria Sol.")),
              "12.345.678_0001-90 - Padaria Sol");
    EXPECT_EQ(DownloadNames::companyFolderName(company(" ab.c ", "")), "AB.C");
    EXPECT_EQ(DownloadNames::companyFolderName(company("", " Loja ")), "Loja");
    EXPECT_EQ(DownloadNames::companyFolderName(company(" ", "")), "Empresa");
    // Once its dot is dropped, Prn. would end as the reserved Windows device name PRN, so it comes
    // out as Prn_ instead.
    EXPECT_EQ(DownloadNames::companyFolderName(company("", "Prn.")), "Prn_");
}

TEST(DownloadNamesTest, MonthNames) {
    // Month names are written without accents (Marco), and numbers outside 1 to 12 come back as
    // their own digits.
    EXPECT_EQ(DownloadNames::monthName(1), "Janeiro");
    EXPECT_EQ(DownloadNames::monthName(3), "Marco");
    EXPECT_EQ(DownloadNames::monthName(12), "Dezembro");
    EXPECT_EQ(DownloadNames::monthName(0), "0");
    EXPECT_EQ(DownloadNames::monthName(13), "13");
}

TEST(DownloadNamesTest, FilenamePart) {
    // Runs of spaces and slashes become one dash, and dashes at either end are dropped. A part
    // with nothing usable left, blank or only #, becomes 0.
    EXPECT_EQ(DownloadNames::filenamePart(" 1 "), "1");
    EXPECT_EQ(DownloadNames::filenamePart("a b//c"), "a-b-c");
    EXPECT_EQ(DownloadNames::filenamePart("--x--y--"), "x-y");
    EXPECT_EQ(DownloadNames::filenamePart("  "), "0");
    EXPECT_EQ(DownloadNames::filenamePart("###"), "0");
}

// Each case gives MODEL-series-number-key.extension. The model is upper-cased with its dash
// dropped, a PDF gets DANFE- in front, and the extension keeps its case. A missing key gives way
// to the row's sourceId, an empty series gives 0, and a purchase XML entry starts with Entrada-,
// its spaced and dotted key keeping only the digits.
TEST(DownloadNamesTest, DocumentDownloadFilenames) {
    const struct {
        FiscalDocumentRow row;
        const char* extension;
        QString name;
    } cases[] = {
        {row("1/123", "NFC-e", kKey), "xml", "NFCE-1-123-" + kKey + ".xml"},
        {row("1/123", "NFC-e", kKey), "pdf", "DANFE-NFCE-1-123-" + kKey + ".pdf"},
        {row("1/123", "NFC-e", kKey), "PDF", "DANFE-NFCE-1-123-" + kKey + ".PDF"},
        {row("000123", "NF-e", "", 987), "xml", "NFE-000123-987.xml"},
        {row("", "NF-e", "", 5), "xml", "NFE-0-5.xml"},
        {row("1/55", "nfe", "3525 0612.34", 0, DocumentSource::PurchaseXmlEntry), "xml",
         "Entrada-NFE-1-55-3525061234.xml"},
        // The key is its letters and digits (AccessKey), whatever else it is written with.
        {row("1/123", "NFC-e", "NFe" + kKey), "xml", "NFCE-1-123-NFE" + kKey + ".xml"},
        // An issuer's CNPJ of letters and digits keeps its letters, upper-cased.
        {row("1/801", "NFC-e", kLettersKey), "xml", "NFCE-1-801-" + kLettersKey + ".xml"},
        {row("1/801", "NFC-e", kLettersKey.toLower()), "pdf", "DANFE-NFCE-1-801-" + kLettersKey + ".pdf"},
        {row("1/801", "NFC-e", "2625.0612.ABC3.4501.DE35"), "xml", "NFCE-1-801-26250612ABC34501DE35.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadNames::documentDownloadFilename(c.row, c.extension), c.name);
}

TEST(DownloadNamesTest, BatchPathUsesTheWrittenDateAndSlashes) {
    const auto padaria = company("12.345.678/0001-90", "Padaria Sol.");
    const QString folder = "12.345.678_0001-90 - Padaria Sol/";
    // today only matters when the issue date cannot be read, as in the ontem case below.
    const QDate today(2026, 12, 14);
    DocumentXmlPayload payload;
    payload.filename = "servidor.xml";

    auto r = row("1/123", "NFC-e", kKey);
    r.issueDate = "2025-03-31T22:30:00-03:00";  // 01:30 UTC on 1 April: still March
    EXPECT_EQ(DownloadNames::xmlBatchRelativePath(padaria, r, payload, today),
              folder + "2025/03 - Marco/servidor.xml");

    // Spaces around a date-only value are ignored.
    r.issueDate = " 2025-03-05 ";
    EXPECT_EQ(DownloadNames::xmlBatchRelativePath(padaria, r, payload, today),
              folder + "2025/03 - Marco/servidor.xml");

    r.issueDate = "2025-11-02 08:00:00";
    // A server file name of .. leaves nothing usable, so the document's own download name is used
    // in its place.
    payload.filename = "..";
    EXPECT_EQ(DownloadNames::xmlBatchRelativePath(padaria, r, payload, today),
              folder + "2025/11 - Novembro/NFCE-1-123-" + kKey + ".xml");

    // An unreadable date files the XML under today's month, and the colon in the server's name
    // becomes an underscore.
    r.issueDate = "ontem";
    payload.filename = "a:b";
    EXPECT_EQ(DownloadNames::xmlBatchRelativePath(padaria, r, payload, today),
              folder + "2026/12 - Dezembro/a_b");

    // payload.filename still holds a:b here, yet the purchase entry is saved under its own
    // Entrada- name. The Z date stays in January.
    auto entry = row("1/55", "NF-e", kKey, 0, DocumentSource::PurchaseXmlEntry);
    entry.issueDate = "2025-01-10T10:00:00Z";
    EXPECT_EQ(DownloadNames::xmlBatchRelativePath(padaria, entry, payload, today),
              folder + "2025/01 - Janeiro/Entrada-NFE-1-55-" + kKey + ".xml");
}

// The server's texts may be of any length: every component stays within the name limit and
// keeps what tells it apart (the company's document, the access key, the extension).
TEST(DownloadNamesTest, LongTextsAreCutInEveryComponent) {
    // Each ã takes two bytes in UTF-8, so the 300-character name is 600 bytes, well past the limit
    // checked below.
    const QString longName = QString(300, u'\u00E3');
    const auto shop = company("12345678000190", longName);
    // A series and a number of 200 characters each make the document's own name longer than the
    // limit as well.
    auto r = row(QString(200, u'1') + "/" + QString(200, u'9'), "NF-e", kKey);
    r.issueDate = "2025-03-05";
    DocumentXmlPayload payload;
    // An empty server name falls back to the document's own name, while the 404-character one is
    // used and cut.
    for (const QString& filename : {QString(), QString(400, u'x') + ".xml"}) {
        payload.filename = filename;
        const QString path = DownloadNames::xmlBatchRelativePath(shop, r, payload, QDate(2025, 3, 7));
        const QStringList parts = path.split(u'/');
        // Four parts: the company folder, the year, the month folder and the file.
        ASSERT_EQ(parts.size(), 4) << path.toStdString();
        for (const QString& part : parts)
            EXPECT_LE(part.toUtf8().size(), kMaxNameBytes) << part.toStdString();
        EXPECT_TRUE(parts[0].startsWith("12345678000190 - \u00E3")) << parts[0].toStdString();
        EXPECT_TRUE(parts[3].endsWith(".xml")) << parts[3].toStdString();
    }
    // The cut own name fills exactly kMaxNameBytes yet keeps its model prefix, the start of the
    // series and the whole key with its extension, so the cut falls inside the series and number.
    const QString own = DownloadNames::documentDownloadFilename(r, "xml");
    EXPECT_EQ(own.toUtf8().size(), kMaxNameBytes);
    EXPECT_TRUE(own.startsWith("NFE-111")) << own.toStdString();
    EXPECT_TRUE(own.endsWith("-" + kKey + ".xml")) << own.toStdString();
}

// Every name the fiscal documents' saves make from the server's texts comes out safe, whatever
// the company's name and document, the series and number or the server's file name.
TEST(DownloadNamesTest, HostileTextsGiveSafeNamesInEveryComponent) {
    // Each text is paired with the next one as the company's document. The model alternates by
    // parity, and every third row, starting with the first, has no key.
    const QStringList names = hostileNames(600);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& text = names[i];
        const QString& other = names[(i + 1) % names.size()];
        const auto shop = company(other, text);
        auto r = row(text + "/" + other, i % 2 ? "NFC-e" : "NF-e", i % 3 ? kKey : QString());
        r.issueDate = "2025-03-05";
        expectSafeComponent(DownloadNames::companyFolderName(shop), text);
        expectSafeComponent(DownloadNames::documentDownloadFilename(r, "xml"), text);
        expectSafeComponent(DownloadNames::safeFolderName(text), text);
        DocumentXmlPayload payload;
        payload.filename = text;
        // The whole relative path is checked as well as each single component.
        expectSafePath(DownloadNames::xmlBatchRelativePath(shop, r, payload, QDate(2025, 3, 7)), text);
    }
}

// Every ISO-8601 form of the issue date files the XML under its own written month; only a
// value that is no ISO-8601 at all goes to the current month.
TEST(DownloadNamesTest, BatchPathReadsEveryIsoDateForm) {
    const auto shop = company("12345678000190", "Loja");
    const QDate today(2026, 12, 14);
    DocumentXmlPayload payload;
    payload.filename = "n.xml";
    // Worked examples: 2025-064 is day 64, which is 31 + 28 + 5, so 5 March. 2024060 is day 60 of
    // a leap year, so 29 February. 2025-W10-3 is the Wednesday of week 10, which starts on 3
    // March, so 5 March. 2026-W01 falls in December 2025 because that week begins on Monday 29
    // December. 2020-W53-7 is 3 January 2021. 2025-366 and 2025-W53-1 fail because 2025 has 365
    // days and 52 weeks, and 24:00 passes only with zero minutes.
    const struct {
        const char* issueDate;
        const char* folder;
    } cases[] = {
        {"2025-03-05", "2025/03 - Marco"},
        {"20250305", "2025/03 - Marco"},
        {"2025-03", "2025/03 - Marco"},
        {"2025-03-05T10:30:00-03", "2025/03 - Marco"},
        {"2025-03-31T22:30:00-0300", "2025/03 - Marco"},
        {"2025-03-05T10", "2025/03 - Marco"},
        {"2025-03-05T10Z", "2025/03 - Marco"},
        {"2025-03-05T10:30", "2025/03 - Marco"},
        {"2025-03-05 10:30:00,5", "2025/03 - Marco"},
        {"2025-03-05T10:30:00.123456+05:30", "2025/03 - Marco"},
        {"2025-03-05t10:30z", "2025/03 - Marco"},
        {"20250305T103000,25-03", "2025/03 - Marco"},
        {"2025-03-31T24:00", "2025/03 - Marco"},
        {"2025-064", "2025/03 - Marco"},
        {"2024060", "2024/02 - Fevereiro"},
        {"2025-W10-3", "2025/03 - Marco"},
        {"2025W103", "2025/03 - Marco"},
        {"2026-W01", "2025/12 - Dezembro"},
        {"2020-W53-7", "2021/01 - Janeiro"},
        // Not ISO-8601: the current month.
        {"05/03/2025", "2026/12 - Dezembro"},
        {"2025-13-01", "2026/12 - Dezembro"},
        {"2025-02-30", "2026/12 - Dezembro"},
        {"2025-03-05T25:00", "2026/12 - Dezembro"},
        {"2025-03-05T24:30", "2026/12 - Dezembro"},
        {"2025-03-05T10:61", "2026/12 - Dezembro"},
        {"2025-366", "2026/12 - Dezembro"},
        {"2025-W53-1", "2026/12 - Dezembro"},
        {"2025-03-05X", "2026/12 - Dezembro"},
        {"2025", "2026/12 - Dezembro"},
        {"", "2026/12 - Dezembro"},
    };
    // Every case expects the same n.xml name, so only the month folder tells the cases apart.
    for (const auto& c : cases) {
        auto r = row("1/9", "NF-e", kKey);
        r.issueDate = QString::fromLatin1(c.issueDate);
        EXPECT_EQ(DownloadNames::xmlBatchRelativePath(shop, r, payload, today),
                  QStringLiteral("12345678000190 - Loja/") + c.folder + "/n.xml")
            << c.issueDate;
    }
}

}  // namespace
