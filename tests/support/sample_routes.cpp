#include "sample_routes.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <memory>

#include "sample_files.h"
#include "sample_office.h"
#include "sample_route_helpers.h"
#include "stand_in_server.h"

namespace {

// answer tests the raw path with startsWith and slices by this string's length, so the trailing
// slash is part of the match: "/api/ovrin-pradelso" alone falls outside it.
const QString kApi = QStringLiteral("/api/ovrin-pradelso/");

// The path's segments, each one decoded (a uid may hold an encoded "/").
QStringList segmentsOf(const QString& path) {
    QStringList segments;
    // SkipEmptyParts drops leading, trailing and doubled slashes, so "/ws/12345678/json/" yields
    // three segments; decoding after the split keeps an encoded "/" inside its own segment.
    for (const QString& raw : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(raw.toUtf8());
    return segments;
}

// A small picture for the sample suggestion's attachments: a sheet of grid lines.
std::string samplePicture(QColor tint) {
    // The picture is 320 by 200 with a 28-pixel tinted band on top; grid lines follow at y = 28,
    // 50, … 182 (eight rows) and x = 0, 80, 160, 240.
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, 320, 28, tint);
    painter.setPen(QColor(0xD0D5DD));
    for (int y = 28; y < 200; y += 22)
        painter.drawLine(0, y, 320, y);
    for (int x = 0; x < 320; x += 80)
        painter.drawLine(x, 28, x, 200);
    // The painter is ended so that all drawing is finished before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Raw PNG bytes; addSampleRoutes labels both pictures image/png, whatever the extension in
    // their paths.
    return bytes.toStdString();
}

}  // namespace

std::optional<StandInReply> SampleOffice::answer(const RecordedRequest& request) {
    // The lock is held for the whole answer, so each call is serialized with the others over the
    // office's state.
    std::lock_guard lock(m_mutex);
    const QString method = QString::fromStdString(request.method);
    const QString path = QString::fromStdString(request.path);
    // Uploads are keyed by the raw request path and checked before the method, so any method at
    // that path gets the stored body (first) and content type (second).
    if (const auto upload = m_uploads.find(request.path); upload != m_uploads.end()) {
        StandInReply reply;
        reply.body = upload->second.first;
        reply.contentType = upload->second.second;
        return reply;
    }
    // The postal-code value in the middle segment is passed on as it stands; no digit check is
    // made here.
    const QStringList segments = segmentsOf(path);
    // The postal-code service: /ws/<8 digits>/json/
    if (method == QLatin1String("GET") && segments.size() == 3 && segments[0] == QLatin1String("ws") &&
        segments[2] == QLatin1String("json"))
        return answerCep(segments[1]);
    if (!path.startsWith(kApi))
        return std::nullopt;
    // For "/api/ovrin-pradelso/companies/7/sped/config" the route is ["companies", "7", "sped",
    // "config"].
    const QStringList route = segmentsOf(path.mid(kApi.size()));
    if (route.isEmpty())
        return std::nullopt;
    // At least three segments guarantee answerCompany a non-empty rest; a non-numeric id falls
    // through to the account handler.
    if (route[0] == QLatin1String("companies") && route.size() >= 3) {
        bool numeric = false;
        const qint64 id = route[1].toLongLong(&numeric);
        if (numeric) {
            SampleCompany* target = company(id);
            // A numeric id that company() does not resolve is refused with 404 rather than passed
            // on.
            if (!target)
                return refusal(QStringLiteral("Empresa nao encontrada ou sem acesso liberado."), 404);
            return answerCompany(*target, method, route.mid(2), request);
        }
    }
    // A null company makes these legacy routes unscoped to any client company.
    if (route[0] == QLatin1String("legacy-systems"))
        return answerLegacy(nullptr, method, route.mid(1), request);
    if (route[0] == QLatin1String("suggestions"))
        return answerSuggestions(method, route.mid(1), request);
    // Everything left over lands here, including "companies" routes with fewer than three
    // segments.
    return answerAccount(method, route, request);
}

std::optional<StandInReply> SampleOffice::answerCompany(SampleCompany& company, const QString& method,
                                                        const Segments& rest,
                                                        const RecordedRequest& request) {
    const QString area = rest.first();
    // The whole rest, area included, is passed so that answerDocuments can read rest[0].
    if (area == QLatin1String("nfe") || area == QLatin1String("dfe"))
        return answerDocuments(company, method, rest, request);
    if (area == QLatin1String("tax-review"))
        return answerTaxReview(company, method, rest.mid(1), request);
    if (area == QLatin1String("legacy-systems"))
        return answerLegacy(&company, method, rest.mid(1), request);
    const QString route = rest.join(QLatin1Char('/'));
    // A body that fails to parse becomes an empty object, so the exports run on their defaults.
    const SampleJson body = SampleJson::parse(request.body).value_or(SampleJson::object());
    if (method == QLatin1String("GET") && route == QLatin1String("sped/config")) {
        return jsonReply(SampleJson::object({{"ok", true},
                                             {"settings", company.spedSettings},
                                             {"accountant", company.spedAccountant},
                                             {"tables_ready", true}}));
    }
    if (method == QLatin1String("POST") && route == QLatin1String("sped/export"))
        return spedExport(&company, body, false);
    if (method == QLatin1String("POST") && route == QLatin1String("sintegra/export"))
        return sintegraExport(&company, body, false);
    return std::nullopt;
}

std::optional<StandInReply> SampleOffice::answerDocuments(SampleCompany& company, const QString& method,
                                                          const Segments& rest,
                                                          const RecordedRequest& request) {
    // "dfe" marks received documents; "nfe" marks issued ones.
    const bool received = rest[0] == QLatin1String("dfe");
    const QUrlQuery query(QString::fromStdString(request.query));
    const SampleJson body = SampleJson::parse(request.body).value_or(SampleJson::object());
    if (rest.size() == 2 && rest[1] == QLatin1String("documents") && method == QLatin1String("GET"))
        return listDocuments(company, received, query);
    if (rest.size() == 3 && rest[1] == QLatin1String("documents") && rest[2] == QLatin1String("xml-zip") &&
        method == QLatin1String("GET"))
        return xmlPackage(company, received, query);
    // The range operations exist only for issued documents; the bool picks invalidation over
    // sequence-break justification.
    if (!received && rest.size() == 3 && method == QLatin1String("POST")) {
        if (rest[1] == QLatin1String("sequence-breaks") && rest[2] == QLatin1String("justify"))
            return rangeOperation(company, false, body);
        if (rest[1] == QLatin1String("invalidations") && rest[2] == QLatin1String("range"))
            return rangeOperation(company, true, body);
    }
    if (rest.size() == 4 && rest[1] == QLatin1String("events") && method == QLatin1String("GET")) {
        // A non-numeric event id parses as 0.
        const auto [document, event] = findEvent(company, rest[2].toLongLong());
        // Events coded "inutilizacao" get no file here, matching has_xml and has_pdf being false
        // for them in the events list.
        if (!event || event->code == QLatin1String("inutilizacao"))
            return refusal(QStringLiteral("Evento nao encontrado."), 404);
        // A negative supplier index means the company issued the document itself; otherwise the
        // supplier at that index is the issuer.
        const SampleParty issuer =
            document->supplier >= 0 ? company.suppliers[size_t(document->supplier)] : company.party;
        if (rest[3] == QLatin1String("xml")) {
            const QString xml =
                m_writer.writeEvent(document->accessKey, event->code, event->sequence, event->text,
                                    document->protocol, event->protocol, event->at, issuer.document);
            if (xml.isEmpty())
                return refusal(QStringLiteral("Amostras de XML indisponiveis no servidor de testes."), 500);
            return jsonReply(SampleJson::object({{"ok", true},
                                                 {"xml", xml},
                                                 {"filename", QStringLiteral("%1-%2-%3-procEventoNFe.xml")
                                                                  .arg(event->code, document->accessKey)
                                                                  .arg(event->sequence)}}));
        }
        if (rest[3] == QLatin1String("pdf")) {
            // Only code "110111" gets the cancellation title and the "Justificativa:" label; every
            // other code is printed as a correction.
            const bool cancellation = event->code == QLatin1String("110111");
            StandInReply reply;
            reply.contentType = "application/pdf";
            reply.body =
                samplePdf(
                    cancellation ? QStringLiteral("Cancelamento de NF-e")
                                 : QStringLiteral("Carta de Correcao Eletronica"),
                    {issuer.name, QStringLiteral("CNPJ ") + issuer.document, QString(),
                     QStringLiteral("Chave de acesso: ") + document->accessKey,
                     QStringLiteral("Sequencia do evento: %1").arg(event->sequence),
                     QStringLiteral("Protocolo: ") + event->protocol + QStringLiteral(" em ") +
                         event->at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                     QString(), cancellation ? QStringLiteral("Justificativa:") : QStringLiteral("Correcao:"),
                     event->text})
                    .toStdString();
            return reply;
        }
        return std::nullopt;
    }
    // From here on, only the four-segment form documents/<id>/<action> is handled.
    if (rest.size() != 4 || rest[1] != QLatin1String("documents"))
        return std::nullopt;
    SampleDocument* document = findDocument(company, rest[2]);
    if (!document)
        return refusal(QStringLiteral("Nota nao encontrada."), 404);
    const QString action = rest[3];
    // Every POST action goes to documentOperation before any of the GET actions below is checked.
    if (method == QLatin1String("POST"))
        return documentOperation(company, *document, action, body);
    if (action == QLatin1String("xml")) {
        if (!document->hasXml)
            return refusal(QStringLiteral("XML nao disponivel para esta nota."), 404);
        QString failure;
        // xmlOf's failure text is returned to the caller as a 500 refusal.
        const std::optional<QString> xml = xmlOf(company, *document, &failure);
        if (!xml)
            return refusal(failure, 500);
        return jsonReply(
            SampleJson::object({{"ok", true}, {"xml", *xml}, {"filename", documentFilename(*document)}}));
    }
    if (action == QLatin1String("danfe")) {
        if (!hasDanfe(*document))
            return refusal(QStringLiteral("DANFE indisponivel: a nota nao tem XML autorizado."), 404);
        StandInReply reply;
        reply.body = danfeOf(company, *document).toStdString();
        reply.contentType = "application/pdf";
        return reply;
    }
    if (action == QLatin1String("events")) {
        SampleJson events = SampleJson::array();
        for (const SampleEvent& event : document->events) {
            const bool file = event.code != QLatin1String("inutilizacao");
            // The date gets a fixed "-03:00" appended to its ISO text, and correction_text is
            // filled only for code "110110".
            events.append(SampleJson::object(
                {{"id", event.id},
                 {"type_label", event.label},
                 {"sequence_number", event.sequence},
                 {"protocol", event.protocol},
                 {"protocol_datetime", event.at.toString(Qt::ISODate) + "-03:00"},
                 {"status_message", "Evento registrado e vinculado a NF-e"},
                 {"correction_text", event.code == QLatin1String("110110") ? event.text : QString()},
                 {"has_xml", file},
                 {"has_pdf", file}}));
        }
        return jsonReply(SampleJson::object({{"ok", true}, {"events", events}}));
    }
    return std::nullopt;
}

// Builds a writer over the compiled-in sample folder and returns its failure text, or an empty
// string when the writer is ready.
std::string sampleOfficeMissingSamples() {
    QString failure;
    return SampleNfeWriter(QStringLiteral(OVRIN_SAMPLE_NFE_FOLDER)).ready(&failure) ? std::string()
                                                                                    : failure.toStdString();
}

void addSampleRoutes(StandInServer& server, const std::string& fixtureFolder) {
    server.serveFixtures(fixtureFolder);
    // The shared pointer captured by the handler keeps the office alive for as long as the server
    // holds that handler.
    auto office = std::make_shared<SampleOffice>(fixtureFolder, QStringLiteral(OVRIN_SAMPLE_NFE_FOLDER));
    server.routeUnscripted([office](const RecordedRequest& request) { return office->answer(request); });
    // The sample suggestion's attachments.
    const std::pair<const char*, QColor> pictures[] = {
        {"/uploads/sugestoes/42/planilha-exemplo.png", QColor(0x0F766E)},
        {"/uploads/sugestoes/42/filtros.jpg", QColor(0xC5161D)}};
    // Each picture is registered as a fixed GET reply; per the header, scripted replies take
    // precedence over the office and the fixtures.
    for (const auto& [path, tint] : pictures) {
        StandInReply reply;
        reply.body = samplePicture(tint);
        reply.contentType = "image/png";
        server.reply("GET", path, reply);
    }
}
