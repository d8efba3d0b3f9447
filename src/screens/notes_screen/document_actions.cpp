#include "screens/notes_screen/document_actions.h"

#include <QRegularExpression>

#include "platform/text_rules.h"

namespace DocumentRules {

namespace {

bool isOneOf(const QString& key, std::initializer_list<QLatin1StringView> members) {
    for (QLatin1StringView member : members) {
        if (key == member)
            return true;
    }
    return false;
}

bool isInvalidationStatus(const QString& key) {
    return isOneOf(key, {QLatin1StringView("error"), QLatin1StringView("open"), QLatin1StringView("reserved"),
                         QLatin1StringView("pending_invalidation"), QLatin1StringView("cancelled_internal"),
                         QLatin1StringView("issued")});
}

bool isClosedStatus(const QString& key) {
    return isOneOf(key, {QLatin1StringView("invalidated"), QLatin1StringView("excluded"),
                         QLatin1StringView("entry_confirmed"), QLatin1StringView("entry_open")});
}

bool isDeletableAttemptStatus(const QString& key) {
    return isOneOf(key, {QLatin1StringView("error"), QLatin1StringView("open"),
                         QLatin1StringView("contingency"), QLatin1StringView("issued")});
}

bool isDeletableAttemptSource(const QString& source) {
    return isOneOf(source, {QLatin1StringView("sale_fiscal_document"), QLatin1StringView("nfe_return")});
}

bool isRenumberingRawStatus(const QString& raw) {
    return isOneOf(
        raw, {QLatin1StringView("error"), QLatin1StringView("xml_generated"), QLatin1StringView("signed")});
}

bool isExternalXmlStatus(const QString& key) {
    return isOneOf(key,
                   {QLatin1StringView("error"), QLatin1StringView("open"), QLatin1StringView("contingency")});
}

QString foldedErrorText(const FiscalDocumentRow& row) {
    return foldFiscalMessage(documentErrorText(row));
}

bool mentionsDocumentModel(const QString& folded) {
    return folded.contains(QLatin1StringView("nf-e")) || folded.contains(QLatin1StringView("nfc-e"));
}

}  // namespace

QString documentErrorText(const FiscalDocumentRow& row) {
    QStringList parts;
    if (!row.errorMessage.isEmpty())
        parts << row.errorMessage;
    if (!row.queueMessage.isEmpty())
        parts << row.queueMessage;
    if (row.statusKey == QLatin1StringView("error") && !row.rawStatus.isEmpty())
        parts << QStringLiteral("Status tecnico: ") + row.rawStatus;
    if (row.statusKey == QLatin1StringView("contingency")) {
        if (!row.queueStatus.isEmpty())
            parts << QStringLiteral("Fila: ") + row.queueStatus;
        if (!row.offlineStatus.isEmpty())
            parts << QStringLiteral("PDVOFF: ") + row.offlineStatus;
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString foldFiscalMessage(const QString& text) {
    QString folded = text.toLower();
    for (QChar& c : folded) {
        switch (c.unicode()) {
            case 0x00E1:
            case 0x00E0:
            case 0x00E2:
            case 0x00E3:
            case 0x00E4:
                c = QLatin1Char('a');
                break;
            case 0x00E9:
            case 0x00EA:
                c = QLatin1Char('e');
                break;
            case 0x00ED:
                c = QLatin1Char('i');
                break;
            case 0x00F3:
            case 0x00F4:
            case 0x00F5:
                c = QLatin1Char('o');
                break;
            case 0x00FA:
            case 0x00FC:
                c = QLatin1Char('u');
                break;
            case 0x00E7:
                c = QLatin1Char('c');
                break;
            default:
                break;
        }
    }
    return folded;
}

QStringList errorItemNumbers(const QString& text) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(\bnItem\s*[:=]\s*(\d+))"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\bItem\s*[:=]\s*(\d+))"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(\bitem\s+(\d+)\b)"), QRegularExpression::CaseInsensitiveOption),
    };
    QStringList numbers;
    for (const QRegularExpression& pattern : patterns) {
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QString number = matches.next().captured(1).trimmed();
            if (!number.isEmpty() && !numbers.contains(number))
                numbers << number;
        }
    }
    return numbers;
}

bool hasDocumentError(const FiscalDocumentRow& row) {
    if (!row.errorMessage.isEmpty() || !row.queueMessage.isEmpty())
        return true;
    return row.statusKey == QLatin1StringView("error") || row.statusKey == QLatin1StringView("contingency");
}

bool canInvalidateStatus(const QString& statusKey) {
    return isInvalidationStatus(statusKey);
}

bool isDuplicateNumberingRejection(const FiscalDocumentRow& row) {
    const QString code = row.sefazRejectionCode.trimmed();
    if (code == QLatin1StringView("204") || code == QLatin1StringView("539"))
        return true;
    const QString folded = foldedErrorText(row);
    return folded.contains(QLatin1StringView("duplicidade")) && mentionsDocumentModel(folded);
}

bool canInvalidateNumberRow(const FiscalDocumentRow& row) {
    if (row.number <= 0)
        return false;
    if (isDuplicateNumberingRejection(row))
        return false;
    if (isInvalidationStatus(row.statusKey))
        return true;
    if (!row.protocol.trimmed().isEmpty())
        return false;
    if (row.sourceType == QLatin1StringView("purchase_xml_entry"))
        return false;
    return !isClosedStatus(row.statusKey);
}

bool isPdvRenumberingDuplicateRejection(const FiscalDocumentRow& row) {
    if (row.sefazRejectionCode.trimmed() == QLatin1StringView("539"))
        return true;
    const QString folded = foldedErrorText(row);
    if (!folded.contains(QLatin1StringView("duplicidade")) || !mentionsDocumentModel(folded))
        return false;
    return folded.contains(QLatin1StringView("diferenc")) ||
           folded.contains(QLatin1StringView("chave de acesso")) ||
           folded.contains(QLatin1StringView("chnfe"));
}

bool canRequestPdvNumber(const FiscalDocumentRow& row) {
    return row.sourceType == QLatin1StringView("sale_fiscal_document") &&
           row.documentModel == QLatin1StringView("65") && row.number > 0 &&
           row.protocol.trimmed().isEmpty() && !row.saleCancelled && isRenumberingRawStatus(row.rawStatus) &&
           isPdvRenumberingDuplicateRejection(row);
}

bool canDeleteAttempt(const FiscalDocumentRow& row) {
    if (row.saleCancelled && isInvalidationStatus(row.statusKey))
        return false;
    return isDeletableAttemptStatus(row.statusKey) && isDeletableAttemptSource(row.sourceType);
}

bool canConfirmInvalidated(const FiscalDocumentRow& row) {
    const bool reservation = row.sourceType == QLatin1StringView("reservation");
    if (row.statusKey == QLatin1StringView("pending_invalidation"))
        return reservation || row.saleCancelled;
    if (row.statusKey == QLatin1StringView("reserved"))
        return reservation && foldedErrorText(row).contains(QLatin1StringView("inutiliz"));
    return row.saleCancelled && isInvalidationStatus(row.statusKey);
}

bool canAttachExternalXml(const FiscalDocumentRow& row) {
    return row.sourceType == QLatin1StringView("sale_fiscal_document") && isExternalXmlStatus(row.statusKey);
}

bool isIssuedOnlyAction(DocumentAction action) {
    switch (action) {
        case DocumentAction::reprocess:
        case DocumentAction::requestPdvNumber:
        case DocumentAction::invalidate:
        case DocumentAction::confirmInvalidated:
        case DocumentAction::recoverXml:
        case DocumentAction::importExternalXml:
        case DocumentAction::deleteAttempt:
            return true;
        default:
            return false;
    }
}

SelectionAggregates selectionAggregates(const QList<FiscalDocumentRow>& selectedRows) {
    SelectionAggregates all;
    if (selectedRows.isEmpty())
        return all;
    all = {true, true, true, true};
    for (const FiscalDocumentRow& row : selectedRows) {
        all.canReprocess = all.canReprocess && row.canReprocess;
        all.canInvalidate = all.canInvalidate && canInvalidateNumberRow(row);
        all.canRequestPdvNumber = all.canRequestPdvNumber && canRequestPdvNumber(row);
        all.canDeleteAttempt = all.canDeleteAttempt && canDeleteAttempt(row);
        if (all == SelectionAggregates{})
            break;
    }
    return all;
}

QList<DocumentMenuEntry> documentMenuEntries(const FiscalDocumentRow& row, bool rowSelected,
                                             qsizetype selectedCount, const SelectionAggregates& aggregates) {
    const bool batch = rowSelected && selectedCount > 1;
    const QString count = QString::number(selectedCount);
    using A = DocumentAction;
    QList<DocumentMenuEntry> entries;
    entries.append({A::viewDanfe, QStringLiteral("Ver DANFE"), row.hasDanfe, false});
    entries.append({A::viewXml, QStringLiteral("Ver XML"), row.hasXml, false});
    entries.append({A::events, QStringLiteral("Eventos fiscais"), true, false});
    entries.append({A::viewError, QStringLiteral("Ver erro"), hasDocumentError(row), false});
    entries.append({A::downloadXml, QStringLiteral("Baixar XML"), row.hasXml, false});
    entries.append({A::downloadDanfe, QStringLiteral("Baixar PDF"), row.hasDanfe, false});
    if (batch) {
        entries.append({A::reprocess, QStringLiteral("Regerar XML selecionadas (%1)").arg(count),
                        aggregates.canReprocess, false});
        entries.append({A::requestPdvNumber, QStringLiteral("Solicitar novo numero ao PDV (%1)").arg(count),
                        aggregates.canRequestPdvNumber, false});
    } else {
        entries.append({A::reprocess, QStringLiteral("Regerar XML e enviar"), row.canReprocess, false});
        entries.append({A::requestPdvNumber, QStringLiteral("Solicitar novo numero ao PDV"),
                        canRequestPdvNumber(row), false});
    }
    entries.append({A::toggleSelection,
                    rowSelected ? QStringLiteral("Desmarcar linha") : QStringLiteral("Marcar linha"), true,
                    true});
    if (batch) {
        entries.append({A::invalidate, QStringLiteral("Inutilizar selecionadas (%1)").arg(count),
                        aggregates.canInvalidate, false});
    } else {
        entries.append({A::invalidate,
                        row.saleCancelled ? QStringLiteral("Inutilizar venda cancelada")
                                          : QStringLiteral("Inutilizar numeracao"),
                        canInvalidateNumberRow(row), false});
    }
    entries.append(
        {A::confirmInvalidated, QStringLiteral("Confirmar inutilizada"), canConfirmInvalidated(row), false});
    const bool attach = canAttachExternalXml(row);
    entries.append({A::recoverXml, QStringLiteral("Tentar baixar XML"), attach, true});
    entries.append({A::importExternalXml, QStringLiteral("Inserir XML externo"), attach, false});
    if (batch) {
        entries.append({A::deleteAttempt, QStringLiteral("Excluir tentativas selecionadas (%1)").arg(count),
                        aggregates.canDeleteAttempt, false});
    } else {
        entries.append({A::deleteAttempt, QStringLiteral("Excluir tentativa"), canDeleteAttempt(row), false});
    }
    return entries;
}

QString rowOriginText(const FiscalDocumentRow& row) {
    QString text = row.pdvLabel.trimmed();
    if (text.isEmpty())
        text = row.originLabel.trimmed();
    return orDash(text);
}

QString rowSefazRejectionText(const FiscalDocumentRow& row) {
    const QString text = row.sefazRejectionLabel.trimmed();
    return orDash(text);
}

QString rowSefazRejectionTooltip(const FiscalDocumentRow& row) {
    QStringList parts;
    for (const QString* field : {&row.sefazRejectionLabel, &row.errorMessage, &row.queueMessage}) {
        const QString text = field->trimmed();
        if (!text.isEmpty() && !parts.contains(text))
            parts << text;
    }
    return parts.isEmpty() ? QStringLiteral("Sem rejeicao SEFAZ registrada")
                           : parts.join(QStringLiteral("\n\n"));
}

QString statusTooltip(const FiscalDocumentRow& row) {
    QStringList lines{row.status};
    const QStringList items = errorItemNumbers(documentErrorText(row));
    if (items.size() == 1) {
        lines << QStringLiteral("Erro aponta o item %1. Use Ver erro para abrir os dados completos.")
                     .arg(items.first());
    } else if (items.size() > 1) {
        lines << QStringLiteral("Erro aponta os itens %1. Use Ver erro para abrir os dados completos.")
                     .arg(items.join(QStringLiteral(", ")));
    }
    if (!row.queueStatus.isEmpty())
        lines << QStringLiteral("Fila: ") + row.queueStatus;
    if (!row.offlineStatus.isEmpty())
        lines << QStringLiteral("PDVOFF: ") + row.offlineStatus;
    if (row.saleCancelled)
        lines << QStringLiteral(
            "Venda de origem cancelada. Nao reenfileira; resolva pela inutilizacao da numeracao.");
    if (!row.queueMessage.isEmpty())
        lines << row.queueMessage;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace DocumentRules
