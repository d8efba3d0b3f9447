/*
 * Helpers behind the document error dialog. documentErrorSignature and
 * xmlItemFiscalProductSignature reduce an error text and an XML item to normalized strings, so
 * texts that differ only in case or spacing (and, for products, punctuation) compare equal.
 * xmlItemsForNumbers parses the XML and keeps the items an error names. itemContextFor reports
 * which of those were not found, while failedItemContext is used when loading failed. The
 * remaining functions build the dialog's title, item line, similar-document chips and buttons.
 */
#include "screens/notes_screen/error_diagnostics.h"

#include <QRegularExpression>
#include <algorithm>

#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_reading.h"
#include "screens/notes_screen/document_actions.h"

namespace ErrorDiagnostics {

namespace {

// Every run of white space (QChar::isSpace) becomes one blank.
QString collapseSpaces(const QString& text) {
    // "a \t\n b" gives "a b". A run of blanks at either end becomes one blank and is not removed.
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!inSpace)
                out.append(QLatin1Char(' '));
            inSpace = true;
        } else {
            out.append(c);
            inSpace = false;
        }
    }
    return out;
}

// Accepts only ASCII A–Z and 0–9. Because it runs after toUpper, "Ó" and other non-ASCII letters
// are dropped.
bool isSignatureCharacter(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

}  // namespace

QString ifEmpty(const QString& text, const QString& fallback) {
    return text.trimmed().isEmpty() ? fallback : text;
}

// "Cód. 12-a" becomes "CÓD. 12-A", then "CD12A".
QString normalizeFiscalSignatureToken(const QString& text) {
    const QString upper = collapseSpaces(text.trimmed().toUpper());
    QString out;
    out.reserve(upper.size());
    for (const QChar c : upper) {
        if (isSignatureCharacter(c))
            out.append(c);
    }
    return out;
}

QString xmlFieldLastValue(const FiscalXml::XmlFields& fields, const QStringList& names) {
    for (const FiscalXml::XmlFieldInfo& field : fields) {
        // Matches on the label's last dotted part with "@" removed, so "imposto.ICMS.ICMS00.CST"
        // gives "CST". The first matching field with a non-blank value, in the fields' order,
        // wins.
        const QString name = field.label.section(QLatin1Char('.'), -1).remove(QLatin1Char('@')).trimmed();
        if (!names.contains(name))
            continue;
        const QString value = field.value.trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString xmlItemFiscalProductSignature(const FiscalXml::XmlItemInfo& item) {
    // The order is fixed: code, description, NCM, CFOP, CST or CSOSN, then CEST. Blank values
    // leave no token.
    const QString values[] = {
        item.code,
        item.description,
        item.ncm,
        item.cfop,
        xmlFieldLastValue(item.taxFields, {QStringLiteral("CST"), QStringLiteral("CSOSN")}),
        xmlFieldLastValue(item.productFields, {QStringLiteral("CEST")}),
    };
    QStringList parts;
    for (const QString& value : values) {
        const QString token = normalizeFiscalSignatureToken(value);
        if (!token.isEmpty())
            parts << token;
    }
    // Code "12", description "Ab c" and NCM "2204.10" give "12|ABC|220410".
    return parts.join(QLatin1Char('|'));
}

QString documentErrorSignature(const FiscalDocumentRow& row) {
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    static const QRegularExpression leadingMarker(QStringLiteral("^\\[[0-9]+\\]"));
    QStringList lines;
    for (const QString& line : DocumentRules::documentErrorText(row).split(lineBreaks)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    if (lines.isEmpty())
        return {};
    QString chosen = lines.first();
    for (const QString& line : lines) {
        // The first line containing "rejei" in any case is chosen. Without one, the first
        // non-blank line is used.
        if (line.toLower().contains(QLatin1StringView("rejei"))) {
            chosen = line;
            break;
        }
    }
    QString signature = collapseSpaces(chosen.toLower());
    // A leading "[digits]" marker and the blanks after it are removed, so "[12]  abc" becomes
    // "abc".
    const QRegularExpressionMatch marker = leadingMarker.match(signature);
    if (marker.hasMatch()) {
        qsizetype end = marker.capturedEnd();
        while (end < signature.size() && signature.at(end).isSpace())
            ++end;
        signature.remove(0, end);
    }
    return signature.trimmed();
}

Result<std::vector<FiscalXml::XmlItemInfo>> xmlItemsForNumbers(const QString& xml,
                                                               const QStringList& itemNumbers) {
    std::vector<FiscalXml::XmlItemInfo> found;
    // An empty XML or an empty number list gives an empty success without parsing. A parse failure
    // returns the parser's error.
    if (xml.trimmed().isEmpty() || itemNumbers.isEmpty())
        return found;
    auto document = FiscalXml::FiscalXmlDocument::parse(xml);
    if (!document)
        return tl::unexpected(document.error());
    const pugi::xml_node root = document->root();
    std::vector<FiscalXml::XmlNodeInfo> nodes;
    FiscalXml::collectXmlNodes(root, FiscalXml::xmlLocalName(root), 0, nodes);
    for (FiscalXml::XmlItemInfo& item : FiscalXml::extractXmlItems(root, nodes)) {
        // Numbers compare as text, so "01" does not find item "1".
        if (itemNumbers.contains(item.number))
            found.push_back(std::move(item));
    }
    return found;
}

DocumentErrorItemContext itemContextFor(QStringList numbers, std::vector<FiscalXml::XmlItemInfo> items) {
    QStringList missing;
    for (const QString& number : numbers) {
        // Numbers without an item are listed in the given order. The message stays empty when all
        // are found.
        const bool present =
            std::any_of(items.cbegin(), items.cend(),
                        [&number](const FiscalXml::XmlItemInfo& item) { return item.number == number; });
        if (!present)
            missing << number;
    }
    DocumentErrorItemContext context;
    context.itemNumbers = std::move(numbers);
    context.items = std::move(items);
    if (!missing.isEmpty()) {
        context.message = QStringLiteral("Nao encontrei no XML os itens: ") +
                          missing.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    return context;
}

DocumentErrorItemContext failedItemContext(QStringList numbers, const QString& failure) {
    DocumentErrorItemContext context;
    context.itemNumbers = std::move(numbers);
    context.message =
        QStringLiteral("Nao foi possivel carregar o XML para detalhar o item do erro: ") + failure;
    return context;
}

QString errorDialogTitle(const FiscalDocumentRow& row) {
    return QStringLiteral("Erro da nota ") + row.seriesNumber;
}

QString itemReferenceLine(const QStringList& itemNumbers) {
    // Exactly one number uses the singular label. Any other count, zero included, uses the plural.
    if (itemNumbers.size() == 1)
        return QStringLiteral("Item apontado no erro: ") + itemNumbers.first();
    return QStringLiteral("Itens apontados no erro: ") + itemNumbers.join(QStringLiteral(", "));
}

QStringList similarChipTexts(const QList<FiscalDocumentRow>& similar) {
    QStringList chips;
    // If kMaxSimilarChips were 5, seven similar rows would give five "model series" chips followed
    // by "+2 nota(s)".
    const qsizetype shown = std::min<qsizetype>(similar.size(), kMaxSimilarChips);
    for (qsizetype i = 0; i < shown; ++i)
        chips << similar[i].model + QLatin1Char(' ') + similar[i].seriesNumber;
    if (similar.size() > kMaxSimilarChips)
        chips << QStringLiteral("+%1 nota(s)").arg(similar.size() - kMaxSimilarChips);
    return chips;
}

QList<ErrorDialogButton> errorDialogButtons(const FiscalDocumentRow& row, qsizetype similarCount,
                                            qsizetype regenerableCount, bool fixesAllowed) {
    using A = ErrorDialogAction;
    QList<ErrorDialogButton> buttons;
    // The select button needs more than one similar row, and the fix buttons need fixesAllowed. OK
    // is always appended last.
    if (similarCount > 1)
        buttons.append(
            {QStringLiteral("Selecionar %1 com mesmo produto").arg(similarCount), A::selectSimilar});
    if (fixesAllowed) {
        if (row.canReprocess) {
            buttons.append({QStringLiteral("Regerar XML e enviar"), A::reprocessDocument});
            buttons.append({QStringLiteral("Nova chave mesmo numero"), A::reprocessNewKey});
        }
        if (regenerableCount > 1)
            buttons.append({QStringLiteral("Regerar %1 iguais").arg(regenerableCount), A::reprocessSimilar});
        if (DocumentRules::canInvalidateNumberRow(row)) {
            buttons.append({row.saleCancelled ? QStringLiteral("Inutilizar venda cancelada")
                                              : QStringLiteral("Inutilizar numeracao"),
                            A::invalidate});
        }
        if (DocumentRules::canConfirmInvalidated(row))
            buttons.append({QStringLiteral("Confirmar inutilizada"), A::confirmInvalidated});
    }
    buttons.append({QStringLiteral("OK"), A::ok});
    return buttons;
}

}  // namespace ErrorDiagnostics
