/*
 * Checks how legacy document rows and their XML become the legacy fiscal report. It covers
 * numbering groups per model, environment and series, each document's figures and side, the
 * report's totals and groupings, issues for missing or unreadable XML, and the labels and company
 * the report shows. Small helpers build rows with a fixed protocol and key, and minimal NF-e
 * documents from det, icms00 and nfe. analyse passes these to
 * LegacyFiscalReportData::fromDocuments with company 7 and one warning, while noteOf runs a single
 * document through parseLegacyXmlMetrics and LegacyFiscalReportNote::fromMetrics. A last test
 * compares real sample files' figures with their ICMSTot values, read by a separate
 * QXmlStreamReader walk.
 */
#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "fiscal_xml/xml_bytes.h"
#include "real_nfe_samples.h"
#include "screens/legacy_systems_screen/legacy_systems_state.h"

using namespace LegacyReport;

namespace {

// An authorized production NF-e of series 1 with XML present, a protocol, an access key and total
// 10; each test changes only the fields it examines.
LegacyNoteRow noteRow(const QString& id, qint64 number, const QString& status = QStringLiteral("Autorizada"),
                      const QString& model = QStringLiteral("NF-e")) {
    LegacyNoteRow row;
    row.id = id;
    row.model = model;
    row.series = QStringLiteral("1");
    row.number = number;
    row.status = status;
    row.environment = QStringLiteral("1");
    row.hasXml = true;
    row.protocol = QStringLiteral("135250000000001");
    row.accessKey = QStringLiteral("35250100000000000000550010000000011000000010");
    row.total = 10;
    return row;
}

// One item with product code A and vProd 100.00. An empty cfop leaves the CFOP tag out, and
// extraProd lands inside prod after vProd.
QString det(const QString& cfop, const QString& icms, const QString& extraProd = QString()) {
    const QString cfopTag = cfop.isEmpty() ? QString() : QStringLiteral("<CFOP>%1</CFOP>").arg(cfop);
    return QStringLiteral(
               "<det nItem=\"1\"><prod><cProd>A</cProd><xProd>Item</xProd>%1<vProd>100.00</vProd>%2</prod>"
               "<imposto>%3</imposto></det>")
        .arg(cfopTag, extraProd, icms);
}

QString icms00(const QString& value = QStringLiteral("18.00")) {
    return QStringLiteral("<ICMS><ICMS00><CST>00</CST><vICMS>%1</vICMS></ICMS00></ICMS>").arg(value);
}

// Wraps the items and an optional total block in an nfeProc of the NF-e namespace.
QString nfe(const QString& items, const QString& total = QString()) {
    return QStringLiteral(
               "<nfeProc "
               "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe>%1<total>%2</total></infNFe>"
               "</NFe></nfeProc>")
        .arg(items, total);
}

LegacyFiscalReportData analyse(const QList<LegacyNoteRow>& rows, const QHash<QString, QString>& xml) {
    PradelsoCompany company;
    company.id = 7;
    company.name = QStringLiteral("Loja A");
    return LegacyFiscalReportData::fromDocuments(company, rows, QStringLiteral("filtros"),
                                                 QStringLiteral("301"), {QStringLiteral("aviso")}, xml);
}

// Uses EXPECT because a gtest ASSERT cannot sit in a function that returns a value; if parsing
// fails, the note is built from empty metrics instead.
LegacyFiscalReportNote noteOf(const QString& xml) {
    const auto metrics = parseLegacyXmlMetrics(xml, noteRow(QStringLiteral("1"), 1));
    EXPECT_TRUE(metrics.has_value());
    return LegacyFiscalReportNote::fromMetrics(noteRow(QStringLiteral("1"), 1),
                                               metrics.value_or(FiscalXmlMetrics{}));
}

}  // namespace

// Number 0 is left out of the range, so 1, 2 and 5 span 1 to 5 with 3 and 4 missing: two gaps and
// three authorized.
TEST(LegacyNumberingTest, GapsInvalidatedAndNumberZero) {
    QList<LegacyNoteRow> rows{noteRow("a", 1), noteRow("b", 5), noteRow("c", 2), noteRow("z", 0)};
    auto groups = LegacyNumberingGroup::fromDocuments(rows);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].firstNumber, 1);
    EXPECT_EQ(groups[0].lastNumber, 5);
    EXPECT_EQ(groups[0].gapTotal, 2);
    EXPECT_EQ(groups[0].authorizedTotal, 3);
    EXPECT_EQ(groups[0].series, QStringLiteral("1"));
    EXPECT_EQ(groups[0].environment, QStringLiteral("Producao"));

    // An invalidated row covers number to rangeEnd, here 3 to 4, which fills both gaps and counts
    // two invalidated.
    LegacyNoteRow invalidated = noteRow("d", 3, QStringLiteral("Inutilizada"));
    invalidated.rangeEnd = 4;
    rows.append(invalidated);
    groups = LegacyNumberingGroup::fromDocuments(rows);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].gapTotal, 0);
    EXPECT_EQ(groups[0].invalidatedTotal, 2);
    EXPECT_EQ(groups[0].lastNumber, 5);
}

TEST(LegacyNumberingTest, AllInvalidatedTakeTheirOwnRangeAndHugeRangesStayCheap) {
    // Status is matched regardless of case. 10 to 12 plus 20 alone make four invalidated numbers,
    // and the span 10 to 20 holds 11, so 11 - 4 = 7 gaps.
    LegacyNoteRow first = noteRow("a", 10, QStringLiteral("inutilizada"));
    first.rangeEnd = 12;
    LegacyNoteRow second = noteRow("b", 20, QStringLiteral("INUTILIZADA"));
    auto groups = LegacyNumberingGroup::fromDocuments({first, second});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].firstNumber, 10);
    EXPECT_EQ(groups[0].lastNumber, 20);
    EXPECT_EQ(groups[0].gapTotal, 7);
    EXPECT_EQ(groups[0].invalidatedTotal, 4);

    // Two billion numbers: merged as intervals, each count capped at one million.
    LegacyNoteRow huge = noteRow("h", 1, QStringLiteral("Cancelada"));
    // A cancelled range of two billion leaves no gap and counts at most one million cancelled. The
    // pending row inside it still counts once under other.
    huge.rangeEnd = 2000000000;
    LegacyNoteRow inside = noteRow("i", 500, QStringLiteral("Pendente"));
    groups = LegacyNumberingGroup::fromDocuments({huge, inside});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].lastNumber, 2000000000);
    EXPECT_EQ(groups[0].gapTotal, 0);
    EXPECT_EQ(groups[0].cancelledTotal, 1000000);
    EXPECT_EQ(groups[0].otherTotal, 1);
}

TEST(LegacyNumberingTest, GroupsSplitByModelEnvironmentSeriesAndSortByModelThenSeries) {
    // Gives four groups: NF-e without series (shown as -) sorts first, then NF-e series 1 in
    // homologation and in production, then NFC-e.
    LegacyNoteRow nfce = noteRow("a", 3, QStringLiteral("Autorizada"), QStringLiteral("NFC-e"));
    LegacyNoteRow homolog = noteRow("b", 1);
    homolog.environment = QStringLiteral("HOMOLOG.");
    LegacyNoteRow noSeries = noteRow("c", 1);
    noSeries.series.clear();
    const auto groups = LegacyNumberingGroup::fromDocuments({nfce, homolog, noteRow("d", 9), noSeries});
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].model, QStringLiteral("NF-e"));
    EXPECT_EQ(groups[0].series, QStringLiteral("-"));
    EXPECT_EQ(groups[1].environment, QStringLiteral("Homologacao"));
    EXPECT_EQ(groups[2].firstNumber, 9);
    EXPECT_EQ(groups[3].model, QStringLiteral("NFC-e"));
}

TEST(LegacyAnalysisTest, ExcludedRowsGiveNoNoteNoIssueButCountInNumbering) {
    // None of these rows reaches the analysis: the cancelled, invalidated, error and open
    // statuses, the lowercase nfe model and CT-e. They still form numbering groups by model: 1 to
    // 4 for NF-e and one number each for nfe and CT-e, six in all.
    const QList<LegacyNoteRow> rows{noteRow("1", 1, QStringLiteral("Cancelada")),
                                    noteRow("2", 2, QStringLiteral("Inutilizada")),
                                    noteRow("3", 3, QStringLiteral("ERRO")),
                                    noteRow("4", 4, QStringLiteral("Aberta")),
                                    noteRow("5", 5, QStringLiteral("Autorizada"), QStringLiteral("nfe")),
                                    noteRow("6", 6, QStringLiteral("Autorizada"), QStringLiteral("CT-e"))};
    const auto data = analyse(rows, {});
    EXPECT_TRUE(data.notes.empty());
    EXPECT_TRUE(data.issues.isEmpty());
    EXPECT_EQ(data.totals.documentCount, 0);
    qint64 numbered = 0;
    for (const auto& group : data.numberingGroups)
        numbered += group.lastNumber - group.firstNumber + 1;
    EXPECT_EQ(data.numberingGroups.size(), 3u);  // NF-e, nfe, CT-e
    EXPECT_EQ(numbered, 6);
    EXPECT_EQ(data.warnings, QStringList{QStringLiteral("aviso")});
    EXPECT_TRUE(data.pdfPath.isEmpty());
    // copyWith sets the PDF path on the copy it returns.
    EXPECT_EQ(data.copyWith(QStringLiteral("/tmp/r.pdf")).pdfPath, QStringLiteral("/tmp/r.pdf"));
}

TEST(LegacyAnalysisTest, DirectionComesFromTheItemsCfops) {
    struct Case {
        const char* name;
        QString items;
        const char* label;
    } cases[] = {
        {"all entries", det("1102", icms00()) + det("2.102", icms00()) + det("3102", icms00()),
         "Credito/entradas"},
        {"mixed", det("1102", icms00()) + det("5102", icms00()), "Debito/saidas"},
        {"no cfop", det(QString(), icms00()), "Debito/saidas"},
        {"no items", QString(), "Debito/saidas"},
    };
    // Credit needs every item's CFOP to start with 1, 2 or 3 once dots are dropped. A single other
    // item, an item without CFOP, or no items at all makes the note a debit.
    for (const Case& c : cases) {
        const auto note = noteOf(nfe(c.items));
        EXPECT_EQ(note.directionLabel, QString::fromLatin1(c.label)) << c.name;
        // The short label follows the long one: Cred. for credit, Deb. otherwise.
        EXPECT_EQ(note.directionShort, QString::fromLatin1(c.label).startsWith(u'C') ? QStringLiteral("Cred.")
                                                                                     : QStringLiteral("Deb."))
            << c.name;
    }
}

TEST(LegacyAnalysisTest, ItemRulesUseTheItemsOwnSideAndCst) {
    // Debit side without CFOP, CST 00, ICMS above 0.
    auto note = noteOf(nfe(det(QString(), icms00()) + det("5102", icms00())));
    // Each item keeps its own side. The item without CFOP shows - and is flagged for review, and
    // only the 5102 item adds to icmsDebit, so it is 18.0 rather than 36.0.
    ASSERT_EQ(note.figures.itemGroups.size(), 2u);
    EXPECT_EQ(note.figures.itemGroups[0].cfop, QStringLiteral("-"));
    EXPECT_EQ(note.figures.itemGroups[0].direction, QStringLiteral("Deb."));
    EXPECT_EQ(note.figures.itemGroups[0].ruleLabel, QStringLiteral("Revisar debito - CFOP nao e saida"));
    EXPECT_EQ(note.figures.itemGroups[1].ruleLabel, QStringLiteral("Debito ICMS indicativo"));
    EXPECT_DOUBLE_EQ(note.figures.icmsDebit, 18.0);

    // Credit 1551 with CST 00.
    note = noteOf(nfe(det("1551", icms00())));
    // CFOP 1551 with CST 00 is credit but falls under the special review rule, and its product
    // group takes the same side.
    ASSERT_EQ(note.figures.itemGroups.size(), 1u);
    EXPECT_EQ(note.figures.itemGroups[0].direction, QStringLiteral("Cred."));
    EXPECT_EQ(note.figures.itemGroups[0].ruleLabel, QStringLiteral("Revisar credito - CFOP/CST especial"));
    EXPECT_EQ(note.figures.productGroups[0].direction, QStringLiteral("Cred."));

    // No ICMS group: CST "-" (no fallback to a CST elsewhere under imposto).
    note = noteOf(nfe(det("5933", QStringLiteral("<ISSQN><CST>99</CST></ISSQN>"))));
    // CST is read from the ICMS group only, so the ISSQN CST 99 is ignored and the cell shows -.
    EXPECT_EQ(note.figures.itemGroups[0].cst, QStringLiteral("-"));
    // CSOSN when no child carries a CST.
    note = noteOf(nfe(det("5102", QStringLiteral("<ICMS><ICMSSN102><CSOSN>102</CSOSN></ICMSSN102></ICMS>"))));
    EXPECT_EQ(note.figures.itemGroups[0].cst, QStringLiteral("102"));
}

TEST(LegacyAnalysisTest, TotalsByPrefixFreeLocalNameAndNoItemCountFallback) {
    // Elements are matched by local name, so the n: prefix makes no difference.
    const QString xml = QStringLiteral(
        "<n:nfeProc xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"><n:NFe><n:infNFe><n:total><n:ICMSTot>"
        "<n:vProd>50.00</n:vProd><n:vNF>55.00</n:vNF><n:vICMS>9.00</n:vICMS></n:ICMSTot>"
        "<n:IBSCBSTot><n:vIBS>1.50</n:vIBS><n:gIBS><n:vIBS>9.99</n:vIBS></n:gIBS></n:IBSCBSTot>"
        "</n:total></n:infNFe></n:NFe></n:nfeProc>");
    const auto metrics = parseLegacyXmlMetrics(xml, noteRow("1", 1));
    ASSERT_TRUE(metrics.has_value());
    EXPECT_DOUBLE_EQ(metrics->productsTotal, 50.0);
    EXPECT_DOUBLE_EQ(metrics->invoiceTotal, 55.0);
    EXPECT_DOUBLE_EQ(metrics->icmsTotal, 9.0);
    EXPECT_DOUBLE_EQ(metrics->ibsTotal, 1.5);  // the direct child, not the nested one
    // Totals alone give no items: without det the count stays 0 and is not taken from the totals.
    EXPECT_EQ(metrics->itemCount, 0);
}

TEST(LegacyAnalysisTest, IssuesForMissingAndUnreadableXml) {
    // Row 1 has XML in the hash but hasXml false, so it is reported as not loaded. Row 2 has an
    // empty status and text that is no XML, and row 3 holds only spaces.
    LegacyNoteRow notLoaded = noteRow("1", 1);
    notLoaded.hasXml = false;
    notLoaded.protocol.clear();
    notLoaded.accessKey.clear();
    LegacyNoteRow broken = noteRow("2", 2, QString());
    LegacyNoteRow blank = noteRow("3", 3);
    const auto data =
        analyse({notLoaded, broken, blank}, {{QStringLiteral("1"), nfe(det("5102", icms00()))},
                                             {QStringLiteral("2"), QStringLiteral("isto nao e xml")},
                                             {QStringLiteral("3"), QStringLiteral("   ")}});
    EXPECT_TRUE(data.notes.empty());
    ASSERT_EQ(data.issues.size(), 3);
    // Issues keep row order. The message joins status, protocol and key, writing ausente for the
    // empty ones.
    EXPECT_EQ(data.issues[0].errorMessage,
              QStringLiteral(
                  "Status: Autorizada | Protocolo: ausente | Chave: ausente | XML nao foi carregado pelo "
                  "servidor."));
    EXPECT_FALSE(data.issues[0].normalizedAttempt);
    EXPECT_TRUE(data.issues[0].rawSnippet.isEmpty());
    EXPECT_EQ(data.issues[0].source, QStringLiteral("sistema_antigo"));
    EXPECT_EQ(data.issues[0].companyId, 7);
    // documentLabel is series/number.
    EXPECT_EQ(data.issues[0].documentLabel, QStringLiteral("1/1"));

    // Only unreadable content counts as a parse attempt. The empty status leaves the Status part
    // out, and the raw text is kept as the snippet.
    EXPECT_TRUE(data.issues[1].normalizedAttempt);
    EXPECT_TRUE(data.issues[1].errorMessage.startsWith(QStringLiteral("Protocolo: 135250000000001 | ")))
        << qPrintable(data.issues[1].errorMessage);
    EXPECT_EQ(data.issues[1].rawSnippet, QStringLiteral("isto nao e xml"));
    // Blank XML is treated like XML that never arrived, so no parse was attempted.
    EXPECT_FALSE(data.issues[2].normalizedAttempt);
}

// Blank is one rule whether the XML came as text or as UTF-8 bytes: white space of any kind
// (a no-break or an ideographic space too) means no XML arrived; a broken byte is no blank.
TEST(LegacyAnalysisTest, BlankXmlIsOneRuleForTextAndBytes) {
    const QList<std::pair<QByteArray, bool>> cases = {
        {QByteArray("\xC2\xA0\xE3\x80\x80\x0A"), true},
        {QByteArray(" \t\r\n"), true},
        {QByteArray("\xEF\xBB\xBF "), true},
        {QByteArray("\xC2"), false},
        {QByteArray("\xE0\x80\xA0"), false},  // an overlong blank is no blank
    };
    PradelsoCompany company;
    company.id = 7;
    QList<LegacyNoteRow> rows;
    QHash<QString, QByteArray> bytes;
    QHash<QString, QString> texts;
    // Row ids start at 1, and the same cases go in once as bytes and once as decoded text.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString id = QString::number(i + 1);
        rows << noteRow(id, i + 1);
        bytes.insert(id, cases[i].first);
        texts.insert(id, QString::fromUtf8(cases[i].first));
    }
    const auto fromBytes = LegacyFiscalReportData::fromDocuments(company, rows, {}, {}, {}, bytes);
    const auto fromText = LegacyFiscalReportData::fromDocuments(company, rows, {}, {}, {}, texts);
    for (const LegacyFiscalReportData* data : {&fromBytes, &fromText}) {
        ASSERT_EQ(data->issues.size(), cases.size());
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const XmlAnalysisIssue& issue = data->issues[i];
            SCOPED_TRACE(cases[i].first.toHex().toStdString());
            // A blank case ends with the not-loaded message and is no parse attempt; every other
            // case is a parse attempt.
            EXPECT_EQ(issue.errorMessage.endsWith("| XML nao foi carregado pelo servidor."), cases[i].second)
                << issue.errorMessage.toStdString();
            EXPECT_EQ(issue.normalizedAttempt, !cases[i].second);
        }
    }
    // Blanks before the document are no reason to skip it.
    const QHash<QString, QByteArray> padded{{"1", "\xC2\xA0\n" + nfe(det("5102", icms00())).toUtf8()}};
    // White space before the document does not stop it from being read into a note.
    EXPECT_EQ(LegacyFiscalReportData::fromDocuments(company, {rows[0]}, {}, {}, {}, padded).notes.size(), 1u);
}

// A CFOP's digits are ASCII 0-9 for the item's side and for its ICMS rule alike, so the two
// never disagree on a CFOP written with other digits.
TEST(LegacyAnalysisTest, OneDigitRuleForTheSideAndTheIcmsRule) {
    const struct {
        QString cfop;
        const char* side;
        const char* rule;
    } cases[] = {
        {QStringLiteral("\u0663102"), "Cred.", "Credito ICMS indicativo"},
        {QStringLiteral("\u0665\u0661\u0660\u0662"), "Deb.", "Revisar debito - CFOP nao e saida"},
        {QStringLiteral("5.102"), "Deb.", "Debito ICMS indicativo"},
    };
    // Characters outside ASCII 0-9 are dropped before both the side and the rule are chosen. The
    // first case keeps 102 and is credit, the second keeps nothing and falls to the debit review
    // rule, and the dot in 5.102 is dropped too.
    for (const auto& c : cases) {
        const auto note = noteOf(nfe(det(c.cfop, icms00())));
        ASSERT_EQ(note.figures.itemGroups.size(), 1u);
        EXPECT_EQ(note.figures.itemGroups[0].direction, QString::fromLatin1(c.side)) << c.cfop.toStdString();
        EXPECT_EQ(note.figures.itemGroups[0].ruleLabel, QString::fromLatin1(c.rule)) << c.cfop.toStdString();
    }
}

TEST(LegacyAnalysisTest, TotalsGroupsAndStatusAsFifthKey) {
    // a and b share side, model, series and environment and differ only in status, which still
    // splits their group totals; c is a credit document in environment 2.
    LegacyNoteRow a = noteRow("1", 1);
    LegacyNoteRow b = noteRow("2", 2, QStringLiteral("Emitida"));
    LegacyNoteRow c = noteRow("3", 3);
    c.environment = QStringLiteral("2");
    const QString outgoing =
        nfe(det("5102", icms00()), QStringLiteral("<ICMSTot><vNF>100.00</vNF></ICMSTot>"));
    const QString incoming = nfe(det("1102", icms00()));
    const auto data = analyse(
        {a, b, c},
        {{QStringLiteral("1"), outgoing}, {QStringLiteral("2"), outgoing}, {QStringLiteral("3"), incoming}});
    // Credit sorts before debit in the direction totals, and the debit side holds a and b.
    ASSERT_EQ(data.notes.size(), 3u);
    EXPECT_EQ(data.totals.documentCount, 3);
    ASSERT_EQ(data.directionTotals.size(), 2u);
    EXPECT_EQ(data.directionTotals[0].label, QStringLiteral("Credito/entradas"));
    EXPECT_EQ(data.directionTotals[1].documentCount, 2);
    ASSERT_EQ(data.groupTotals.size(), 3u);
    // The group label joins the short side, model, series and status. Credit comes first, then
    // Autorizada before Emitida.
    EXPECT_EQ(data.groupTotals[0].label, QStringLiteral("Cred. NF-e 1 Autorizada"));
    EXPECT_EQ(data.groupTotals[0].environment, QStringLiteral("Homologacao"));
    EXPECT_EQ(data.groupTotals[1].type, QStringLiteral("Autorizada"));
    EXPECT_EQ(data.groupTotals[2].type, QStringLiteral("Emitida"));
    ASSERT_EQ(data.itemGroups.size(), 2u);
    // Item groups are keyed by side|CFOP|CST, so the two debit items from a and b merge into one.
    EXPECT_EQ(data.itemGroups[0].sortKey(), QStringLiteral("Cred.|1102|00"));
    EXPECT_EQ(data.itemGroups[1].itemCount, 2);
    ASSERT_EQ(data.productGroups.size(), 2u);
    // The first product group sums two 100.00 items to 200.0.
    EXPECT_DOUBLE_EQ(data.productGroups[0].productsTotal, 200.0);
}

TEST(LegacyLabelsTest, EnvironmentFiltersAndReportCompany) {
    // After trimming, HOMOLOG. or 2 mean homologation; 1 or empty mean production.
    EXPECT_EQ(legacyEnvironmentLabel(QStringLiteral("HOMOLOG.")), QStringLiteral("Homologacao"));
    EXPECT_EQ(legacyEnvironmentLabel(QStringLiteral(" 2 ")), QStringLiteral("Homologacao"));
    EXPECT_EQ(legacyEnvironmentLabel(QStringLiteral("1")), QStringLiteral("Producao"));
    EXPECT_EQ(legacyEnvironmentLabel(QString()), QStringLiteral("Producao"));

    EXPECT_EQ(legacyReportFiltersLabel(QStringLiteral("301"), PeriodChoice::All, {}, {}),
              QStringLiteral("Empresa do sistema antigo: 301 | Periodo: Todo periodo | Tipo: NF-e e NFC-e"));
    EXPECT_EQ(legacyReportFiltersLabel(QStringLiteral("301"), PeriodChoice::Month, QDate(2025, 3, 1),
                                       QDate(2025, 3, 31)),
              QStringLiteral(
                  "Empresa do sistema antigo: 301 | Periodo: 01/03/2025 a 31/03/2025 | Tipo: NF-e e NFC-e"));

    LegacyCompany named;
    named.id = QStringLiteral("301");
    named.document = QStringLiteral("12345678000199");
    named.name = QStringLiteral("Loja A");
    LegacyCompany unnamed;
    unnamed.id = QStringLiteral("302");
    const QList<LegacyCompany> companies{named, unnamed};

    // Without a workspace company or a matching document, a placeholder with id 0 and a fixed name
    // is built. A document matching a legacy company takes that company's name and document.
    PradelsoCompany company = legacyReportCompany(nullptr, companies, QString());
    EXPECT_EQ(company.id, 0);
    EXPECT_EQ(company.name, QStringLiteral("Sistema antigo Tolvar"));
    EXPECT_EQ(company.accessLevel, QStringLiteral("pradelso"));
    company = legacyReportCompany(nullptr, companies, QStringLiteral("12345678000199"));
    EXPECT_EQ(company.name, QStringLiteral("Loja A"));
    EXPECT_EQ(company.document, QStringLiteral("12345678000199"));
    // For a company without a name, or an unknown id, the display name is the id itself.
    EXPECT_EQ(legacyCompanyDisplayName(companies, QStringLiteral("302")), QStringLiteral("302"));
    EXPECT_EQ(legacyCompanyDisplayName(companies, QStringLiteral("999")), QStringLiteral("999"));

    PradelsoCompany workspace;
    workspace.id = 7;
    workspace.name = QStringLiteral("Cliente");
    // A workspace company is used as it is, whatever the legacy id.
    EXPECT_EQ(legacyReportCompany(&workspace, companies, QStringLiteral("301")).id, 7);
}

namespace {

// The ICMSTot values of a file, read without the application's reader.
QHash<QString, double> icmsTotOf(const QString& xml) {
    QHash<QString, double> values;
    QXmlStreamReader reader(xml);
    bool inside = false;
    // Collects the text of each element inside the first ICMSTot and stops at its end tag.
    // readElementText consumes each child's end tag, so only flat children are read.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("ICMSTot"))
            inside = true;
        else if (reader.isEndElement() && reader.name() == QLatin1String("ICMSTot"))
            break;
        else if (inside && reader.isStartElement())
            values.insert(reader.name().toString(), reader.readElementText().toDouble());
    }
    return values;
}

}  // namespace

TEST(LegacyAnalysisRealSamplesTest, NoteAmountsEqualTheFilesIcmsTot) {
    int checked = 0;
    for (const QString& name : realSampleNames()) {
        const QString xml = FiscalXml::decodeXmlBytes(realSampleBytes(name));
        const QHash<QString, double> expected = icmsTotOf(xml);
        // Only samples with a positive vNF and vProd are compared.
        if (!expected.contains(QStringLiteral("vNF")) || expected.value(QStringLiteral("vNF")) <= 0 ||
            expected.value(QStringLiteral("vProd")) <= 0)
            continue;
        const auto data = analyse({noteRow(name, 1)}, {{name, xml}});
        ASSERT_EQ(data.notes.size(), 1u) << qPrintable(name);
        const auto& figures = data.notes[0].figures;
        EXPECT_DOUBLE_EQ(figures.invoiceTotal, expected.value(QStringLiteral("vNF"))) << qPrintable(name);
        EXPECT_DOUBLE_EQ(figures.productsTotal, expected.value(QStringLiteral("vProd"))) << qPrintable(name);
        EXPECT_DOUBLE_EQ(figures.icmsTotal, expected.value(QStringLiteral("vICMS"))) << qPrintable(name);
        EXPECT_DOUBLE_EQ(figures.pisTotal, expected.value(QStringLiteral("vPIS"))) << qPrintable(name);
        EXPECT_DOUBLE_EQ(figures.cofinsTotal, expected.value(QStringLiteral("vCOFINS"))) << qPrintable(name);
        // The item count is expected to equal the number of item groups built for the note.
        EXPECT_EQ(figures.itemCount, static_cast<qint64>(figures.itemGroups.size()));
        ++checked;
    }
    // At least four samples must have been compared, so an empty or unreadable sample set cannot
    // pass.
    EXPECT_GT(checked, 3);
}
