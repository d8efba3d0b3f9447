/*
 * Holds the widget-free logic behind the error dialog. It turns a row's error text into a
 * comparison key, an XML item into a fiscal-product key, and an XML plus item numbers into the
 * matching items. It also assembles the item context, title, chip texts and button list the dialog
 * shows. Both keys normalise text, so differences in spacing, case or punctuation do not split
 * groups. itemContextFor builds the context from items that were found; failedItemContext builds
 * it from a load failure's text.
 */
#include "screens/notes_screen/diagnostics/error_diagnostics.h"

#include <algorithm>

#include "fiscal_xml/fiscal_xml_document.h"
#include "fiscal_xml/xml_reading.h"
#include "screens/notes_screen/document_actions.h"

namespace ErrorDiagnostics {

namespace {

// Every run of white space (QChar::isSpace) becomes one blank.
QString collapseSpaces(const QString& text) {
    // For example "a \t\n b" becomes "a b"; leading and trailing runs also become one blank each,
    // and the callers trim around this.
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

// ASCII only, so letters outside A-Z such as Ç or Ã are dropped: "Café 250g" normalises to
// "CAF250G".
bool isSignatureCharacter(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

}  // namespace

QString ifEmpty(const QString& text, const QString& fallback) {
    return text.trimmed().isEmpty() ? fallback : text;
}

QString normalizeFiscalSignatureToken(const QString& text) {
    // Upper-casing first lets the A-Z test keep lower-case input.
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
        // For a label "det.imposto.ICMS.ICMS00.CST" the compared name is "CST"; an attribute part
        // like "@nItem" compares as "nItem".
        const QString name = field.label.section(QLatin1Char('.'), -1).remove(QLatin1Char('@')).trimmed();
        if (!names.contains(name))
            continue;
        const QString value = field.value.trimmed();
        // A matching field with a blank value is skipped, so a later field with the same name can
        // still supply the value.
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString xmlItemFiscalProductSignature(const FiscalXml::XmlItemInfo& item) {
    // The order of these values fixes each token's place in the joined key.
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
        // Blank tokens are dropped rather than kept as empty slots. An item with only code "A-1",
        // description "Cafe" and NCM "0901.21.00" yields "A1|CAFE|09012100".
        if (!token.isEmpty())
            parts << token;
    }
    return parts.join(QLatin1Char('|'));
}

QString documentErrorSignature(const FiscalDocumentRow& row) {
    // Runs on every loaded row for one diagnosis: views over the text, no regular expressions.
    const QString text = DocumentRules::documentErrorText(row);
    const QStringView all(text);
    QStringView first;
    QStringView chosen;
    // start <= size lets a last line without a trailing newline be read. A "\r\n" pair yields an
    // empty line between its two characters, which trimming then skips.
    for (qsizetype start = 0; start <= all.size();) {
        qsizetype end = start;
        while (end < all.size() && all[end] != QLatin1Char('\r') && all[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line = all.mid(start, end - start).trimmed();
        if (!line.isEmpty()) {
            if (first.isEmpty())
                first = line;
            // The case-insensitive "rejei" matches both "Rejeicao" and "rejeição"; the first such
            // line wins.
            if (line.contains(u"rejei", Qt::CaseInsensitive)) {
                chosen = line;
                break;
            }
        }
        start = end + 1;
    }
    // Text made only of blank lines gives an empty signature.
    if (first.isEmpty())
        return {};
    if (chosen.isEmpty())
        chosen = first;
    QString signature = collapseSpaces(chosen.toString().toLower());
    // A leading "[12]" and the blanks after it.
    if (signature.startsWith(QLatin1Char('['))) {
        qsizetype i = 1;
        while (i < signature.size() && signature[i] >= QLatin1Char('0') && signature[i] <= QLatin1Char('9'))
            ++i;
        // The marker needs at least one digit and a closing bracket, so "[] x" and "[12 x" are
        // left whole.
        if (i > 1 && i < signature.size() && signature[i] == QLatin1Char(']')) {
            ++i;
            while (i < signature.size() && signature[i].isSpace())
                ++i;
            signature.remove(0, i);
        }
    }
    return signature.trimmed();
}

Result<std::vector<FiscalXml::XmlItemInfo>> xmlItemsForNumbers(const QString& xml,
                                                               const QStringList& itemNumbers) {
    std::vector<FiscalXml::XmlItemInfo> found;
    // A blank XML or an empty number list returns an empty list as success, without parsing.
    if (xml.trimmed().isEmpty() || itemNumbers.isEmpty())
        return found;
    auto document = FiscalXml::FiscalXmlDocument::parse(xml);
    // A parse failure passes the parser's error on instead of an empty list.
    if (!document)
        return fail(document.error());
    const pugi::xml_node root = document->root();
    std::vector<FiscalXml::XmlNodeInfo> nodes;
    FiscalXml::collectXmlNodes(root, FiscalXml::xmlLocalName(root), 0, nodes);
    for (FiscalXml::XmlItemInfo& item : FiscalXml::extractXmlItems(root, nodes)) {
        // Matches keep the XML's order; numbers with no item are left for itemContextFor to
        // report.
        if (itemNumbers.contains(item.number))
            found.push_back(std::move(item));
    }
    return found;
}

DocumentErrorItemContext itemContextFor(QStringList numbers, std::vector<FiscalXml::XmlItemInfo> items) {
    QStringList missing;
    // Missing numbers keep the order of numbers, so a number listed twice and missing is named
    // twice.
    for (const QString& number : numbers) {
        const bool present =
            std::any_of(items.cbegin(), items.cend(),
                        [&number](const FiscalXml::XmlItemInfo& item) { return item.number == number; });
        if (!present)
            missing << number;
    }
    DocumentErrorItemContext context;
    context.itemNumbers = std::move(numbers);
    context.items = std::move(items);
    // The message stays empty when every number was found.
    if (!missing.isEmpty()) {
        context.message =
            QStringLiteral("Nao encontrei no XML os itens: %1.").arg(missing.join(QStringLiteral(", ")));
    }
    return context;
}

// Has numbers but no items, so the dialog shows the reference line, this message and the
// empty-item note.
DocumentErrorItemContext failedItemContext(QStringList numbers, const QString& failure) {
    DocumentErrorItemContext context;
    context.itemNumbers = std::move(numbers);
    context.message =
        QStringLiteral("Nao foi possivel carregar o XML para detalhar o item do erro: %1").arg(failure);
    return context;
}

QString errorDialogTitle(const FiscalDocumentRow& row) {
    return QStringLiteral("Erro da nota %1").arg(row.seriesNumber);
}

QString itemReferenceLine(const QStringList& itemNumbers) {
    // Singular wording for exactly one number, plural otherwise.
    if (itemNumbers.size() == 1)
        return QStringLiteral("Item apontado no erro: ") + itemNumbers.first();
    return QStringLiteral("Itens apontados no erro: ") + itemNumbers.join(QStringLiteral(", "));
}

QStringList similarChipTexts(const QList<FiscalDocumentRow>& similar) {
    QStringList chips;
    // For 25 rows: 18 chips, then "+7 nota(s)".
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
    // A count of 0 or 1 gives no selection button.
    if (similarCount > 1)
        buttons.append(
            {QStringLiteral("Selecionar %1 com mesmo produto").arg(similarCount), A::selectSimilar});
    // With fixesAllowed false, only the selection button and OK can appear.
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
    // OK is appended unconditionally, so every list ends with it.
    buttons.append({QStringLiteral("OK"), A::ok});
    return buttons;
}

}  // namespace ErrorDiagnostics
