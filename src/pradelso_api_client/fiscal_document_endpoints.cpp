// The fiscal documents of one client company: lists, XML, DANFE, events, ZIP packages
// and the actions on documents and number ranges.
#include <memory>

#include "models/json_conversions.h"
#include "platform/text_rules.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

// The list filters never send an unset choice: blank values and "all" stay out.
QueryItems withoutUnsetFilters(const QueryItems& query) {
    // Each pair whose value is blank after trimming, or is exactly "all", is dropped, and the
    // others keep their order. Case and spaces count, so " all" stays. For example, status=all,
    // q="  " and series=1 give only series=1.
    QueryItems kept;
    kept.reserve(query.size());
    for (const auto& [key, value] : query) {
        if (trimText(value).isEmpty() || value == QLatin1String("all"))
            continue;
        kept.append({key, value});
    }
    return kept;
}

// A fresh copy of the filters; ids, when given, replace any "document_ids" in its place.
QueryItems zipQuery(const QueryItems& filters, const QList<QString>& documentIds) {
    // The filters go as given, without passing through withoutUnsetFilters. Only the first
    // "document_ids" pair is replaced, and when there is none, one is appended at the end. For
    // example, ids 11 and 12 with status=ok give status=ok&document_ids=11,12. With no ids, the
    // filters go unchanged, along with any document_ids they hold.
    QueryItems query = filters;
    if (documentIds.isEmpty())
        return query;
    const QString joined = QStringList(documentIds).join(QLatin1Char(','));
    for (auto& [key, value] : query) {
        if (key == QLatin1String("document_ids")) {
            value = joined;
            return query;
        }
    }
    query.append({QStringLiteral("document_ids"), joined});
    return query;
}

JsonNode rangeBody(const QString& model, const QString& environment, const QString& series, qint64 numberFrom,
                   qint64 numberTo, const QString& reason) {
    // Series and reason are trimmed, while model, environment and both numbers are sent as given.
    return JsonNode::object({
        {QStringLiteral("model"), model},
        {QStringLiteral("environment"), environment},
        {QStringLiteral("series"), trimText(series)},
        {QStringLiteral("number_from"), numberFrom},
        {QStringLiteral("number_to"), numberTo},
        {QStringLiteral("reason"), trimText(reason)},
    });
}

}  // namespace

QCoro::Task<Result<FiscalDocumentResult>> PradelsoApiClient::fiscalDocuments(qint64 companyId,
                                                                             QueryItems query) {
    // The issued list and the received list below differ only in path, fallback text, and the
    // issued flag that tells getDocumentList which decoder to use.
    co_return co_await getDocumentList(companyPath(companyId) + QStringLiteral("/nfe/documents"),
                                       withoutUnsetFilters(query),
                                       QStringLiteral("Nao foi possivel listar notas."), true);
}

QCoro::Task<Result<FiscalDocumentResult>> PradelsoApiClient::dfeDocuments(qint64 companyId,
                                                                          QueryItems query) {
    co_return co_await getDocumentList(companyPath(companyId) + QStringLiteral("/dfe/documents"),
                                       withoutUnsetFilters(query),
                                       QStringLiteral("Nao foi possivel listar as notas destinadas."), false);
}

// Decoding runs through requestJsonOnWorker, where toRecords fills the shared decoded on the
// worker thread. The result is moved out only after the co_await returns, when the worker is done
// with it. When the request fails or the reply is refused, toRecords never runs and decoded is
// dropped.
QCoro::Task<Result<FiscalDocumentResult>> PradelsoApiClient::getDocumentList(QString path, QueryItems query,
                                                                             QString fallback, bool issued) {
    // The records come back through `decoded`, made and kept on the worker until handed over.
    auto decoded = std::make_shared<FiscalDocumentResult>();
    // Arguments made beforehand: GCC 12 mishandles temporaries inside a co_await expression.
    std::function<void(const JsonValue&)> toRecords = [decoded, issued](const JsonValue& payload) {
        *decoded = issued ? issuedDocumentsFromPayload(payload) : receivedDocumentsFromPayload(payload);
    };
    QCoro::Task<Result<void>> reading =
        requestJsonOnWorker(QByteArrayLiteral("GET"), std::move(path), std::move(query), std::nullopt,
                            std::move(fallback), std::move(toRecords));
    Result<void> read = co_await std::move(reading);
    if (!read)
        co_return fail(read.error());
    FiscalDocumentResult result = std::move(*decoded);
    co_return result;
}

QCoro::Task<Result<DocumentXmlPayload>> PradelsoApiClient::fiscalDocumentXml(qint64 companyId, QString uid) {
    // DocumentXmlPayload::fromJson reads the whole judged reply object, not a single member of it.
    auto payload = co_await getJson(documentPath(companyId, uid) + QStringLiteral("/xml"), {},
                                    QStringLiteral("Nao foi possivel carregar o XML."));
    if (!payload)
        co_return fail(payload.error());
    co_return DocumentXmlPayload::fromJson(*payload);
}

QCoro::Task<Result<QByteArray>> PradelsoApiClient::fiscalDocumentDanfe(qint64 companyId, QString uid) {
    // Only a 2xx body that starts with kPdfSignature is returned, and a JSON refusal becomes its
    // error text.
    co_return co_await requestBytes("GET", documentPath(companyId, uid) + QStringLiteral("/danfe"),
                                    std::nullopt, QStringLiteral("Nao foi possivel gerar a DANFE."),
                                    kPdfSignature);
}

QCoro::Task<Result<QList<FiscalDocumentEvent>>> PradelsoApiClient::fiscalDocumentEvents(qint64 companyId,
                                                                                        QString uid) {
    auto payload = co_await getJson(documentPath(companyId, uid) + QStringLiteral("/events"), {},
                                    QStringLiteral("Nao foi possivel carregar os eventos."));
    if (!payload)
        co_return fail(payload.error());
    co_return asRecordList<FiscalDocumentEvent>((*payload)["events"]);
}

QCoro::Task<Result<DocumentXmlPayload>> PradelsoApiClient::fiscalEventXml(qint64 companyId, qint64 eventId) {
    // Event paths hang under the company, not the document. For example, company 7 with event 42
    // gives companyPath(7) followed by "/nfe/events/42/xml".
    const QString path = companyPath(companyId) + QStringLiteral("/nfe/events/") + QString::number(eventId) +
                         QStringLiteral("/xml");
    auto payload = co_await getJson(path, {}, QStringLiteral("Nao foi possivel carregar o XML do evento."));
    if (!payload)
        co_return fail(payload.error());
    co_return DocumentXmlPayload::fromJson(*payload);
}

QCoro::Task<Result<QByteArray>> PradelsoApiClient::fiscalEventPdf(qint64 companyId, qint64 eventId) {
    const QString path = companyPath(companyId) + QStringLiteral("/nfe/events/") + QString::number(eventId) +
                         QStringLiteral("/pdf");
    co_return co_await requestBytes("GET", path, std::nullopt,
                                    QStringLiteral("Nao foi possivel gerar a impressao do evento."),
                                    kPdfSignature);
}

QCoro::Task<Result<DownloadedPackage>> PradelsoApiClient::fiscalDocumentsXmlZip(
    qint64 companyId, QueryItems filters, DownloadProgress progress, QList<QString> documentIds,
    std::shared_ptr<RequestStop> stop) {
    // The ZIP streams into a file in the package folder, with progress reported per chunk and stop
    // attached to the request.
    co_return co_await requestPackage(
        "GET", companyPath(companyId) + QStringLiteral("/nfe/documents/xml-zip"),
        zipQuery(filters, documentIds), std::nullopt,
        QStringLiteral("Nao foi possivel baixar o pacote de XMLs."), std::move(progress), std::move(stop));
}

QCoro::Task<Result<DownloadedPackage>> PradelsoApiClient::dfeDocumentsXmlZip(qint64 companyId,
                                                                             QList<QString> documentIds,
                                                                             QueryItems filters,
                                                                             DownloadProgress progress) {
    // Unlike the issued package, the ids come before the filters here, and no stop is passed, so
    // requestPackage's stop parameter takes its default.
    co_return co_await requestPackage(
        "GET", companyPath(companyId) + QStringLiteral("/dfe/documents/xml-zip"),
        zipQuery(filters, documentIds), std::nullopt,
        QStringLiteral("Nao foi possivel baixar o pacote de XMLs destinados."), std::move(progress));
}

QCoro::Task<Result<QString>> PradelsoApiClient::invalidateFiscalDocument(qint64 companyId, QString uid,
                                                                         QString reason) {
    JsonNode body = JsonNode::object({{QStringLiteral("reason"), trimText(reason)}});
    // postForMessage returns the server's "message", or this last default text when that key is
    // missing or null.
    co_return co_await postForMessage(
        documentPath(companyId, uid) + QStringLiteral("/invalidate"), std::move(body),
        QStringLiteral("Nao foi possivel inutilizar a numeracao."), QStringLiteral("Numeracao inutilizada."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::confirmFiscalDocumentInvalidated(qint64 companyId,
                                                                                 QString uid,
                                                                                 QString protocol,
                                                                                 QString reason) {
    JsonNode body = JsonNode::object({
        {QStringLiteral("protocol"), trimText(protocol)},
        {QStringLiteral("reason"), trimText(reason)},
    });
    // Protocol and reason are both trimmed before they are sent.
    co_return co_await postForMessage(documentPath(companyId, uid) + QStringLiteral("/confirm-invalidated"),
                                      std::move(body),
                                      QStringLiteral("Nao foi possivel confirmar a inutilizacao."),
                                      QStringLiteral("Inutilizacao confirmada."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::reprocessFiscalDocument(qint64 companyId, QString uid,
                                                                        bool newKey) {
    // newKey picks "new_key", otherwise "same_key".
    JsonNode body = JsonNode::object({{QStringLiteral("mode"), newKey ? "new_key" : "same_key"}});
    co_return co_await postForMessage(documentPath(companyId, uid) + QStringLiteral("/reprocess"),
                                      std::move(body),
                                      QStringLiteral("Nao foi possivel regerar e reenfileirar a NFC-e."),
                                      QStringLiteral("NFC-e regerada e reenfileirada."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::requestPdvFiscalNumber(qint64 companyId, QString uid) {
    // The endpoint takes no fields, but an empty JSON object is still sent as the body.
    JsonNode body = JsonNode::object();
    co_return co_await postForMessage(documentPath(companyId, uid) + QStringLiteral("/request-pdv-number"),
                                      std::move(body),
                                      QStringLiteral("Nao foi possivel solicitar novo numero ao PDV."),
                                      QStringLiteral("Solicitacao enviada ao PDV."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::deleteFiscalErrorAttempt(qint64 companyId, QString uid,
                                                                         QString reason) {
    JsonNode body = JsonNode::object({{QStringLiteral("reason"), trimText(reason)}});
    co_return co_await postForMessage(documentPath(companyId, uid) + QStringLiteral("/delete-attempt"),
                                      std::move(body),
                                      QStringLiteral("Nao foi possivel excluir a tentativa fiscal."),
                                      QStringLiteral("Tentativa fiscal excluida."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::importFiscalDocumentExternalXml(qint64 companyId, QString uid,
                                                                                QString xml, QString reason) {
    // The XML is trimmed like the reason before it is sent.
    JsonNode body = JsonNode::object({
        {QStringLiteral("xml"), trimText(xml)},
        {QStringLiteral("reason"), trimText(reason)},
    });
    co_return co_await postForMessage(
        documentPath(companyId, uid) + QStringLiteral("/external-xml"), std::move(body),
        QStringLiteral("Nao foi possivel inserir o XML externo."), QStringLiteral("XML externo inserido."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::recoverFiscalDocumentXml(qint64 companyId, QString uid,
                                                                         QString accessKey) {
    // Only the trimmed access key is sent, and the answer is the server's message.
    JsonNode body = JsonNode::object({{QStringLiteral("access_key"), trimText(accessKey)}});
    co_return co_await postForMessage(documentPath(companyId, uid) + QStringLiteral("/recover-xml"),
                                      std::move(body), QStringLiteral("Nao foi possivel recuperar o XML."),
                                      QStringLiteral("XML recuperado."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::justifySequenceBreak(qint64 companyId, QString model,
                                                                     QString environment, QString series,
                                                                     qint64 numberFrom, qint64 numberTo,
                                                                     QString reason) {
    // This is the same body as invalidateFiscalRange below, and only the path and texts differ.
    JsonNode body = rangeBody(model, environment, series, numberFrom, numberTo, reason);
    co_return co_await postForMessage(
        companyPath(companyId) + QStringLiteral("/nfe/sequence-breaks/justify"), std::move(body),
        QStringLiteral("Nao foi possivel justificar a quebra."), QStringLiteral("Quebra justificada."));
}

QCoro::Task<Result<QString>> PradelsoApiClient::invalidateFiscalRange(qint64 companyId, QString model,
                                                                      QString environment, QString series,
                                                                      qint64 numberFrom, qint64 numberTo,
                                                                      QString reason) {
    JsonNode body = rangeBody(model, environment, series, numberFrom, numberTo, reason);
    co_return co_await postForMessage(companyPath(companyId) + QStringLiteral("/nfe/invalidations/range"),
                                      std::move(body), QStringLiteral("Nao foi possivel inutilizar a faixa."),
                                      QStringLiteral("Faixa inutilizada."));
}
