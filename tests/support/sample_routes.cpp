#include "sample_routes.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QUrlQuery>
#include <atomic>
#include <memory>

#include "stand_in_server.h"

namespace {

const std::string kApi = "/api/ovrin-pradelso";

QJsonObject readObject(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject bodyOf(const RecordedRequest& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

StandInReply json(const QJsonObject& object, int status = 200) {
    return StandInReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), status);
}

StandInReply refusal(const QString& message, int status = 422) {
    return json(QJsonObject{{"ok", false}, {"message", message}}, status);
}

QString digitsAndLetters(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            kept.append(c.toUpper());
    }
    return kept;
}

QJsonArray sampleCompanies(const std::string& folder) {
    return readObject(folder + "/GET/companies.json").value("items").toArray();
}

// A small picture for the sample suggestion's attachments: a sheet of grid lines.
std::string samplePicture(const char* format, QColor tint) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, 320, 28, tint);
    painter.setPen(QColor(0xD0D5DD));
    for (int y = 28; y < 200; y += 22)
        painter.drawLine(0, y, 320, y);
    for (int x = 0; x < 320; x += 80)
        painter.drawLine(x, 28, x, 200);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

}  // namespace

void addSampleRoutes(StandInServer& server, const std::string& folder) {
    // Only the sample login gets in.
    server.replyWith("POST", kApi + "/login", [folder](const RecordedRequest& request) {
        const QJsonObject body = bodyOf(request);
        if (body.value("identifier").toString().trimmed() != QLatin1String(kSampleIdentifier) ||
            body.value("password").toString() != QLatin1String(kSamplePassword)) {
            return refusal(QStringLiteral("Usuario ou senha invalidos."), 401);
        }
        return json(readObject(folder + "/POST/login.json"));
    });

    server.replyWith("POST", kApi + "/register", [](const RecordedRequest& request) {
        const QJsonObject body = bodyOf(request);
        for (const char* key : {"name", "cpf", "email", "password"}) {
            if (body.value(QLatin1String(key)).toString().trimmed().isEmpty())
                return refusal(QStringLiteral("Preencha todos os campos do cadastro."));
        }
        return json(QJsonObject{
            {"ok", true},
            {"message",
             QStringLiteral("Cadastro criado. Aguarde a liberacao do acesso pela equipe Ovrin.")}});
    });

    // A document of a listed company is already linked; "11444777000161" belongs to a company
    // of another office (access must be asked); every other one is free.
    server.replyWith("POST", kApi + "/companies/check-document", [folder](const RecordedRequest& request) {
        const QString document = digitsAndLetters(bodyOf(request).value("document").toString());
        for (const QJsonValue& company : sampleCompanies(folder)) {
            if (digitsAndLetters(company.toObject().value("document").toString()) == document) {
                return json(
                    QJsonObject{{"ok", true},
                                {"status", "already_linked"},
                                {"message", QStringLiteral("Esta empresa ja esta liberada para voce.")}});
            }
        }
        if (document == QLatin1String("11444777000161")) {
            return json(QJsonObject{
                {"ok", true},
                {"status", "needs_access"},
                {"message",
                 QStringLiteral("Esta empresa ja esta cadastrada por outro escritorio. Peca acesso.")}});
        }
        return json(QJsonObject{
            {"ok", true}, {"status", "available"}, {"message", QStringLiteral("Documento livre.")}});
    });

    auto nextId = std::make_shared<std::atomic<int>>(100);
    server.replyWith("POST", kApi + "/companies", [nextId](const RecordedRequest& request) {
        const QJsonObject body = bodyOf(request);
        const QString name = body.value("trade_name").toString().trimmed().isEmpty()
                                 ? body.value("legal_name").toString().trimmed()
                                 : body.value("trade_name").toString().trimmed();
        if (name.isEmpty() || body.value("document").toString().trimmed().isEmpty())
            return refusal(QStringLiteral("Informe a razao social e o documento da empresa."));
        const QJsonObject company{{"id", nextId->fetch_add(1)},
                                  {"name", name},
                                  {"document", digitsAndLetters(body.value("document").toString())},
                                  {"city", body.value("city").toString()},
                                  {"state", body.value("state").toString()},
                                  {"access_level", "pradelso"},
                                  {"has_certificate", false},
                                  {"certificate_valid_until", ""}};
        return json(QJsonObject{
            {"ok", true}, {"message", QStringLiteral("Empresa cadastrada.")}, {"company", company}});
    });

    // "00000000000191" stands for a company the server does not know.
    server.replyWith("POST", kApi + "/access-requests", [](const RecordedRequest& request) {
        const QString document = digitsAndLetters(bodyOf(request).value("document").toString());
        if (document == QLatin1String("00000000000191")) {
            return json(
                QJsonObject{{"ok", false},
                            {"status", "company_not_found"},
                            {"message", QStringLiteral("Empresa nao cadastrada. Deseja abrir o cadastro?")}});
        }
        return json(QJsonObject{
            {"ok", true},
            {"status", "pending"},
            {"message", QStringLiteral("Pedido enviado. O responsavel pela empresa sera avisado.")}});
    });

    // The password "errada" is refused, as a wrong certificate password would be; otherwise
    // the company comes back with a certificate valid for a year.
    server.replyWith("POST", kApi + "/certificates/validate", [folder](const RecordedRequest& request) {
        const QJsonObject body = bodyOf(request);
        if (body.value("pfx_base64").toString().isEmpty())
            return refusal(QStringLiteral("Arquivo do certificado nao enviado."));
        if (body.value("password").toString() == QLatin1String("errada"))
            return refusal(QStringLiteral("Senha do certificado incorreta."));
        const qint64 id = body.value("company_id").toInteger();
        QJsonObject company{{"id", id}, {"name", QStringLiteral("Empresa %1").arg(id)}};
        for (const QJsonValue& listed : sampleCompanies(folder)) {
            if (listed.toObject().value("id").toInteger() == id)
                company = listed.toObject();
        }
        company.insert("has_certificate", true);
        company.insert("certificate_valid_until", QDate::currentDate().addYears(1).toString(Qt::ISODate));
        return json(QJsonObject{{"ok", true}, {"company", company}});
    });

    // The sample suggestion's attachments.
    const struct {
        const char* path;
        const char* format;
        const char* contentType;
        QColor tint;
    } pictures[] = {{"/uploads/sugestoes/42/planilha-exemplo.png", "PNG", "image/png", QColor(0x0F766E)},
                    {"/uploads/sugestoes/42/filtros.jpg", "PNG", "image/png", QColor(0xC5161D)}};
    for (const auto& picture : pictures) {
        StandInReply reply;
        reply.body = samplePicture(picture.format, picture.tint);
        reply.contentType = picture.contentType;
        server.reply("GET", picture.path, reply);
    }

    // Each suggestion's own detail: "GET/suggestions/show/<id>.json" when there is one, else the
    // listed suggestion without history.
    server.replyWith("GET", kApi + "/suggestions/show", [folder](const RecordedRequest& request) {
        const QString id = QUrlQuery(QString::fromStdString(request.query)).queryItemValue("id");
        const QJsonObject own = readObject(folder + "/GET/suggestions/show/" + id.toStdString() + ".json");
        if (!own.isEmpty())
            return json(own);
        for (const QJsonValue& item : readObject(folder + "/GET/suggestions.json").value("items").toArray()) {
            if (QString::number(item.toObject().value("id").toInteger()) == id) {
                return json(QJsonObject{{"ok", true},
                                        {"suggestion", item},
                                        {"events", QJsonArray()},
                                        {"attachments", QJsonArray()}});
            }
        }
        return refusal(QStringLiteral("Sugestao nao encontrada."), 404);
    });

    // The legacy document list per source: "documents/nfce.json" for the NFC-e source, the
    // folder's "documents.json" for the NF-e one, with or without a workspace company.
    const auto legacyDocuments = [folder](const std::string& prefix) {
        return [folder, prefix](const RecordedRequest& request) {
            const bool nfce = bodyOf(request).value("source_type").toString() == QLatin1String("tolvar_nfce");
            const QJsonObject listing =
                readObject(folder + "/POST/" + prefix + (nfce ? "/documents/nfce.json" : "/documents.json"));
            return listing.isEmpty() ? refusal(QStringLiteral("Lista de exemplo ausente."), 404)
                                     : json(listing);
        };
    };
    server.replyWith("POST", kApi + "/legacy-systems/documents", legacyDocuments("legacy-systems"));
    for (const QJsonValue& listed : sampleCompanies(folder)) {
        const std::string id = std::to_string(listed.toObject().value("id").toInteger());
        server.replyWith("POST", kApi + "/companies/" + id + "/legacy-systems/documents",
                         legacyDocuments("companies/_/legacy-systems"));
    }
}
