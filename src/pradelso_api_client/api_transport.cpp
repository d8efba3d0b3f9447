// What every operation of the client shares: URL, headers, decoding and judging replies,
// composing the user's error text, and the byte and streamed downloads.
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>

#include <QCoroFuture>

#include "local_database/local_database.h"
#include "models/json_conversions.h"
#include "platform/app_version.h"
#include "platform/http/url_encoding.h"
#include "platform/text_rules.h"
#include "platform/worker_pool.h"
#include "pradelso_api_client/pradelso_api_client.h"

namespace {

// This is the shared fallback text for a reply that cannot be shown: one that is not an object,
// unsafe JSON, an empty non-JSON body, or a refusal body that grew too large.
const QString kInvalidReply = QStringLiteral("A API retornou uma resposta invalida.");
// A ZIP archive starts with these two bytes, and requestPackage decides by them whether a download
// goes to the file.
const QByteArray kZipSignature = "PK";

// Passwords, tokens and certificates never travel in the clear: https, or a loopback host.
Result<void> checkServerAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool localPlain = scheme == QLatin1String("http") && isLoopbackHost(url.host());
    if (url.isValid() && !url.host().isEmpty() && (secure || localPlain))
        return {};
    return fail(
        AppError::validation(QStringLiteral("Endereco do servidor invalido. Use um endereco https:// "
                                            "(http:// so e aceito para este proprio computador).")));
}

// A reply's text, decoded a piece at a time as far as it is read.
class BodyText {
public:
    // Only a reference to body is kept, so the body must outlive this object. Nothing is decoded
    // until has, find or startsWith asks for it.
    BodyText(const QByteArray& body, const QByteArray& contentType)
        : m_body(body), m_decoder(bodyTextDecoder(contentType)) {
        const QByteArray name = QByteArray(m_decoder.name()).toUpper();
        // In UTF-16 and UTF-32 an ASCII character spans several bytes, so only in other encodings
        // may find search the raw bytes for one.
        m_asciiBytes = !name.startsWith("UTF-16") && !name.startsWith("UTF-32");
    }

    // Whether there is a character at `at`.
    bool has(qsizetype at) {
        // Pieces of up to 4096 bytes are decoded until the text reaches `at` or the body is used
        // up.
        while (at >= m_text.size()) {
            if (!more())
                return false;
        }
        return true;
    }
    QChar at(qsizetype index) const { return m_text[index]; }
    // Where the next `c` at or after `from` stands; -1 when the text has none.
    qsizetype find(QChar c, qsizetype from) {
        for (;;) {
            const qsizetype found = m_text.indexOf(c, from);
            if (found >= 0)
                return found;
            // The next search starts at the old end of the text, so each pass looks only at what
            // the newly decoded piece adds.
            from = std::max(from, m_text.size());
            // Where an ASCII character is one byte of its own, the bytes tell that it never
            // comes without decoding megabytes to find out.
            if (m_asciiBytes && c.unicode() < 0x80 && m_body.indexOf(char(c.unicode()), m_read) < 0)
                return -1;
            if (!more())
                return -1;
        }
    }
    bool startsWith(QLatin1StringView word, qsizetype at) {
        // The text is decoded far enough to hold the whole word, and when it stays shorter the
        // comparison just fails. `at` itself must already be a decoded position, as the caller's
        // has(at) ensures.
        has(at + word.size() - 1);
        return QStringView(m_text).sliced(at).startsWith(word);
    }

private:
    bool more() {
        // Once every byte is read there is nothing more. A character split across two pieces is
        // held in the decoder's state until the next piece completes it.
        if (m_read >= m_body.size())
            return false;
        constexpr qsizetype kPiece = 4096;
        const qsizetype size = std::min(kPiece, m_body.size() - m_read);
        m_text += m_decoder.decode(QByteArrayView(m_body).sliced(m_read, size));
        m_read += size;
        return true;
    }

    const QByteArray& m_body;
    QStringDecoder m_decoder;
    bool m_asciiBytes = true;
    QString m_text;
    qsizetype m_read = 0;
};

}  // namespace

// The URL is built as raw encoded bytes: the checked base, then kApiPrefix and the path, then the
// encoded query. The result must parse again in strict mode, or the address is refused.
Result<HttpRequest> PradelsoApiClient::prepare(QByteArray method, const QString& path,
                                               const QueryItems& query, const std::optional<JsonNode>& body,
                                               ApiRequestOptions options) const {
    const QUrl base(m_baseUrl, QUrl::StrictMode);
    if (auto checked = checkServerAddress(base); !checked)
        return fail(checked.error());

    QByteArray encoded = base.toEncoded() + kApiPrefix + path.toUtf8();
    if (!query.isEmpty())
        encoded += '?' + encodeQuery(query);
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return fail(AppError::validation(QStringLiteral("Endereco do servidor invalido.")));

    HttpRequest request;
    request.method = std::move(method);
    request.url = url;
    // Every request gets these headers, the JSON content type included, even when it has no body.
    request.headers = {
        {"Accept", "application/json"},
        {"Content-Type", "application/json; charset=utf-8"},
        {"X-Ovrin-Pradelso-Version", kAppVersion},
        {"X-Ovrin-Pradelso-Build", QByteArray::number(kAppBuild)},
    };
    // The bearer token goes only on authenticated requests and only while one is held. Login and
    // registration pass authenticated = false.
    if (options.authenticated && !m_token.isEmpty()) {
        request.headers.append({"Authorization", "Bearer " + m_token.toUtf8()});
    }
    if (body) {
        request.body = body->toJson();
        request.hasBody = true;
    }
    // requestPackage overrides this total limit with its own package timeouts.
    request.totalTimeoutMs = options.timeoutMs;
    return request;
}

// Only a JSON object is accepted, and valid JSON of another kind, such as an array or a number,
// fails with the generic text. A body that is not JSON at all is shown back in short through
// plainText, so an HTML error page becomes its readable text.
Result<JsonValue> PradelsoApiClient::decode(const HttpResponse& response) {
    JsonValue::ParseFailure failure = JsonValue::ParseFailure::Malformed;
    const std::optional<JsonValue> parsed = JsonValue::parse(response.body, &failure);
    if (parsed) {
        if (parsed->isObject())
            return *parsed;
        return fail(AppError::parse(kInvalidReply));
    }
    // JSON built to hurt (nesting without end, a lone surrogate) is not shown back.
    if (failure == JsonValue::ParseFailure::Unsafe)
        return fail(AppError::parse(kInvalidReply));
    const QString plain = plainText(response.body, response.contentType);
    if (!plain.isEmpty())
        return fail(AppError::parse(QStringLiteral("A API retornou resposta tecnica: %1").arg(plain)));
    return fail(AppError::parse(kInvalidReply));
}

// Up to four parts are joined with blank lines. They are the message (or the fallback when that
// key is missing or null), the technical message unless it equals the message, help.message, and
// help.steps as "- " lines with blank steps dropped. For example,
// {"message":"Falha","technical_message":"Falha","help":{"steps":["a"," "]}} gives "Falha", a
// blank line, then "- a". When every part is empty, the fallback is returned.
QString PradelsoApiClient::payloadErrorMessage(const JsonValue& payload, const QString& fallback) {
    QStringList parts;
    const JsonValue messageValue = payload["message"];
    const QString message = trimText(messageValue.isMissingOrNull() ? fallback : messageValue.text());
    if (!message.isEmpty())
        parts.append(message);

    const JsonValue technicalValue = payload["technical_message"];
    const QString technical = technicalValue.isMissingOrNull() ? QString() : trimText(technicalValue.text());
    if (!technical.isEmpty() && technical != message) {
        parts.append(QStringLiteral("Detalhe tecnico: ") + technical);
    }

    const JsonValue help = asMap(payload["help"]);
    const JsonValue helpMessageValue = help["message"];
    const QString helpMessage =
        helpMessageValue.isMissingOrNull() ? QString() : trimText(helpMessageValue.text());
    if (!helpMessage.isEmpty())
        parts.append(helpMessage);

    const JsonValue steps = help["steps"];
    if (steps.isArray()) {
        QStringList lines;
        for (int i = 0; i < steps.size(); ++i) {
            const QString step = trimText(steps.at(i).text());
            if (!step.isEmpty())
                lines.append(QStringLiteral("- ") + step);
        }
        if (!lines.isEmpty())
            parts.append(lines.join(QLatin1Char('\n')));
    }
    return parts.isEmpty() ? fallback : parts.join(QStringLiteral("\n\n"));
}

// The body becomes plain text of at most 240 characters. Tags become a blank, the six listed
// entities become their character, and each run of white space becomes one space, with leading and
// trailing space dropped. Longer text is cut to 240 characters and followed by "...". For example,
// "<b>Erro</b> &amp; x" gives "Erro & x".
QString PradelsoApiClient::plainText(const QByteArray& body, const QByteArray& contentType) {
    constexpr qsizetype kShown = 240;
    struct Entity {
        QLatin1StringView name;
        QChar character;
    };
    static const Entity kEntities[] = {
        {QLatin1StringView("&nbsp;"), u' '},  {QLatin1StringView("&quot;"), u'"'},
        {QLatin1StringView("&#039;"), u'\''}, {QLatin1StringView("&lt;"), u'<'},
        {QLatin1StringView("&gt;"), u'>'},    {QLatin1StringView("&amp;"), u'&'},
    };
    BodyText text(body, contentType);
    QString plain;
    bool blank = false;    // white space met since the last character kept
    qsizetype close = -2;  // the next ">" once looked for; -1 when there is none left
    const auto put = [&](QChar c) {
        if (isTrimmableSpace(c)) {
            blank = true;
            return;
        }
        if (blank && !plain.isEmpty())
            plain += QLatin1Char(' ');
        blank = false;
        plain += c;
    };
    // One character past what is shown tells whether "..." follows.
    for (qsizetype at = 0; plain.size() <= kShown && text.has(at);) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('<')) {
            // A tag is "<", at least one character, then the first ">"; it reads as a blank.
            if (close != -1 && close <= at)
                close = text.find(QLatin1Char('>'), at + 1);
            // close is searched for again only after the tag before it has been passed. A "<>", or
            // a "<" with no ">" after it, is kept as text. In "<b>x", close is 2, so the tag is
            // skipped and reading resumes at 3.
            if (close > at + 1) {
                blank = true;
                at = close + 1;
                continue;
            }
        } else if (c == QLatin1Char('&')) {
            // Entity names are compared case-sensitively in table order, and an "&" that starts
            // none of them is kept as it stands.
            const Entity* entity = nullptr;
            for (const Entity& known : kEntities) {
                if (text.startsWith(known.name, at)) {
                    entity = &known;
                    break;
                }
            }
            if (entity) {
                put(entity->character);
                at += entity->name.size();
                continue;
            }
        }
        put(c);
        ++at;
    }
    if (plain.size() <= kShown)
        return plain;
    return plain.first(kShown) + QStringLiteral("...");
}

// The message is returned untrimmed, and even an empty string wins over the default. Only a
// missing or null key gives defaultText.
QString PradelsoApiClient::messageOr(const JsonValue& payload, const QString& defaultText) {
    const JsonValue message = payload["message"];
    return message.isMissingOrNull() ? defaultText : message.text();
}

// The steps are prepare, send, then judgeJson, and a failure at any step is passed on unchanged.
QCoro::Task<Result<JsonValue>> PradelsoApiClient::getJson(QString path, QueryItems query, QString fallback,
                                                          ApiRequestOptions options) {
    auto request = prepare("GET", path, query, std::nullopt, options);
    if (!request)
        co_return fail(request.error());
    auto response = co_await m_http.send(std::move(*request));
    if (!response)
        co_return fail(response.error());
    co_return judgeJson(*response, fallback);
}

QCoro::Task<Result<void>> PradelsoApiClient::requestJsonOnWorker(QByteArray method, QString path,
                                                                 QueryItems query,
                                                                 std::optional<JsonNode> body,
                                                                 QString fallback,
                                                                 std::function<void(const JsonValue&)> read) {
    auto request = prepare(std::move(method), path, query, body, {});
    if (!request)
        co_return fail(request.error());
    // Taken chunk by chunk and joined on the worker, so that a 40 MB body is never copied here.
    auto response = co_await m_http.sendStreamed(std::move(*request), [](qint64, std::optional<qint64>) {});
    if (!response)
        co_return fail(response.error());
    // Only values cross to the worker; the outcome comes back through `outcome`, not the
    // future, and the reply is freed on the worker with the parsed payload.
    auto outcome = std::make_shared<Result<void>>();
    QFuture<void> decoding =
        QtConcurrent::run(workerPool(), [outcome, reply = std::move(*response),
                                         fallback = std::move(fallback), read = std::move(read)]() mutable {
            reply.joinBody();
            Result<JsonValue> payload = judgeJson(reply, fallback);
            if (!payload) {
                *outcome = fail(payload.error());
                return;
            }
            if (read)
                read(*payload);
        });
    // The coroutine resumes only after the worker lambda has finished, so outcome is read here
    // only once the worker is done with it.
    co_await decoding;
    Result<void> result = std::move(*outcome);
    co_return result;
}

QCoro::Task<Result<JsonValue>> PradelsoApiClient::postJson(QString path, JsonNode body, QString fallback,
                                                           ApiRequestOptions options) {
    auto request = prepare("POST", path, {}, std::move(body), options);
    if (!request)
        co_return fail(request.error());
    auto response = co_await m_http.send(std::move(*request));
    if (!response)
        co_return fail(response.error());
    co_return judgeJson(*response, fallback);
}

QCoro::Task<Result<QString>> PradelsoApiClient::postForMessage(QString path, JsonNode body, QString fallback,
                                                               QString defaultText) {
    auto payload = co_await postJson(std::move(path), std::move(body), std::move(fallback));
    if (!payload)
        co_return fail(payload.error());
    co_return messageOr(*payload, defaultText);
}

// Decoding comes first, so a reply that is not a JSON object fails as a parse error whatever its
// status.
Result<JsonValue> PradelsoApiClient::judgeJson(const HttpResponse& response, const QString& fallback) {
    auto payload = decode(response);
    if (!payload)
        return payload;
    return judgePayload(response.status, std::move(*payload), fallback);
}

// A reply succeeds when its status is 2xx and "ok" is not the boolean false. For example, 200 with
// {"ok": false} fails, 200 without "ok" passes and 500 with {"ok": true} fails. An "ok" holding
// the string "false" is not a boolean, so it does not count.
Result<JsonValue> PradelsoApiClient::judgePayload(int status, JsonValue payload, const QString& fallback) {
    const JsonValue ok = payload["ok"];
    const bool good = status >= 200 && status <= 299 && !(ok.isBool() && !ok.boolValue());
    if (!good)
        return fail(AppError::server(payloadErrorMessage(payload, fallback)));
    return payload;
}

Result<void> PradelsoApiClient::judgeBinary(const HttpResponse& response, const QString& fallback,
                                            const QByteArray& expectedSignature) {
    // A server that answers 200 with a JSON refusal must not have it saved as a PDF or ZIP.
    if (response.status >= 200 && response.status <= 299 && response.body.startsWith(expectedSignature))
        return {};
    // Any other reply is read as JSON for its error text, so even a 2xx JSON reply ends as an
    // error here.
    auto payload = decode(response);
    if (!payload)
        return fail(payload.error());
    return fail(AppError::server(payloadErrorMessage(*payload, fallback)));
}

QCoro::Task<Result<QByteArray>> PradelsoApiClient::requestBytes(QByteArray method, QString path,
                                                                std::optional<JsonNode> body,
                                                                QString fallback,
                                                                QByteArray expectedSignature) {
    auto request = prepare(std::move(method), path, {}, body, {});
    if (!request)
        co_return fail(request.error());
    auto response = co_await m_http.send(std::move(*request));
    if (!response)
        co_return fail(response.error());
    if (auto judged = judgeBinary(*response, fallback, expectedSignature); !judged)
        co_return fail(judged.error());
    // Only a 2xx body that starts with expectedSignature gets this far, for example kPdfSignature
    // for a DANFE.
    co_return std::move(response->body);
}

QString PradelsoApiClient::defaultPackageFolder() {
    // Packages go here when m_package.folder is empty.
    return QDir(LocalDatabase::dataDirectoryPath()).filePath(QStringLiteral("pacotes_em_download"));
}

QCoro::Task<Result<DownloadedPackage>> PradelsoApiClient::requestPackage(
    QByteArray method, QString path, QueryItems query, std::optional<JsonNode> body, QString fallback,
    DownloadProgress progress, std::shared_ptr<RequestStop> stop) {
    auto request = prepare(std::move(method), path, query, body, {});
    if (!request)
        co_return fail(request.error());
    request->stop = std::move(stop);
    // Package downloads drop the total time limit and use the configured first-byte limit and
    // stall limit. A stall limit of zero or less is turned into -1.
    request->totalTimeoutMs = -1;
    request->firstByteTimeoutMs = m_package.firstByteTimeoutMs;
    request->stallTimeoutMs = m_package.stallTimeoutMs > 0 ? m_package.stallTimeoutMs : -1;
    Result<std::unique_ptr<DownloadFile>> created =
        DownloadFile::create(m_package.folder.isEmpty() ? defaultPackageFolder() : m_package.folder);
    if (!created)
        co_return fail(created.error());
    std::shared_ptr<DownloadFile> file = std::move(*created);
    DownloadWriter writer(file);

    // The first bytes decide: a ZIP goes to the file, anything else (a refusal in JSON, an
    // error page) is kept in memory, within reason, for its error text.
    enum class Kind { Undecided, Zip, Other };
    Kind kind = Kind::Undecided;
    QByteArray kept;
    std::optional<qint64> total;
    // The sink runs once per received chunk, and an error it returns is handed back to sendToSink.
    // For example, a first chunk of one byte leaves kind Undecided. Once "PK" is kept, the
    // announced size is reserved with expectMore, the kept bytes are written, and std::exchange
    // leaves kept empty.
    ChunkSink sink = [&](const QByteArray& chunk, qint64 received,
                         std::optional<qint64> announced) -> std::optional<AppError> {
        total = announced;
        if (kind != Kind::Zip) {
            kept += chunk;
            if (kind == Kind::Undecided && kept.size() >= kZipSignature.size()) {
                kind = kept.startsWith(kZipSignature) ? Kind::Zip : Kind::Other;
                if (kind == Kind::Zip) {
                    if (announced) {
                        if (Result<void> room = file->expectMore(*announced); !room)
                            return room.error();
                    }
                    if (Result<void> written = writer.append(std::exchange(kept, {})); !written)
                        return written.error();
                }
            }
            // A refusal is kept for its text only up to HttpClient::kRefusalBodyBytes, and past
            // that the sink fails with the generic invalid-reply error.
            if (kind == Kind::Other && kept.size() > HttpClient::kRefusalBodyBytes)
                return AppError::parse(kInvalidReply);
        } else if (Result<void> written = writer.append(chunk); !written) {
            return written.error();
        }
        if (progress)
            progress(received, announced);
        return std::nullopt;
    };
    Result<HttpResponse> response = co_await m_http.sendToSink(std::move(*request), sink);
    // Every piece on its way to the disk is written (or dropped after a failed write) before
    // the file is read or let go.
    const Result<void> written = co_await writer.finish();
    if (!response)
        co_return fail(response.error());
    const bool good = response->status >= 200 && response->status <= 299;
    // The count is the file size once a ZIP was seen, the kept bytes for a 2xx reply that was not
    // one, and otherwise the body the transport returned.
    const qint64 received = kind == Kind::Zip ? file->size() : good ? kept.size() : response->body.size();
    if (progress)
        progress(received, total.value_or(received));
    // A refusal is judged before a failed write is reported, so the server's own error text wins
    // over a disk error. A 2xx reply that was not a ZIP is judged on the bytes the sink kept.
    if (!good || kind != Kind::Zip) {
        if (good)
            response->body = kept;
        const Result<void> judged = judgeBinary(*response, fallback, kZipSignature);
        co_return fail(judged ? AppError::parse(kInvalidReply) : judged.error());
    }
    if (!written)
        co_return fail(written.error());
    if (progress)
        progress(received, total.value_or(received));
    // Ownership of the downloaded file moves into the result.
    co_return DownloadedPackage(std::move(file));
}
