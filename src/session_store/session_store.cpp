/*
 * Keeps one remembered login in row 1 of saved_login, read by load and replaced whole by
 * saveLogin. load cleans the stored address first, then unprotects the token under that address,
 * so a token only comes back under the address it was protected for. saveLogin protects the token
 * under the same cleaned address and writes every column in one statement. clearToken is a load
 * followed by a save with an empty token. The helpers above turn stored SQL values of any type
 * into trimmed text, booleans and integers.
 */
#include "session_store/session_store.h"

#include <cmath>
#include <limits>

#include "local_database/local_database.h"
#include "models/json_conversions.h"
#include "platform/installation_settings.h"
#include "platform/local_time_stamp.h"
#include "platform/secret_protection.h"
#include "platform/text_rules.h"

namespace {

// A NULL column reads as empty text; anything else is trimmed.
QString storedText(const SqlRow& row, const QString& column) {
    const QVariant value = row.value(column);
    return value.isNull() ? QString() : trimText(value.toString());
}

// Unlike the models' reading, any number that is not 0 counts as true here.
bool storedBool(const QVariant& value) {
    if (value.isNull())
        return false;
    // Doubles such as 0.5 count as true. Text is trimmed and lowercased, so " SIM " is true, while
    // "2" or "no" is false.
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::LongLong:
            return value.toLongLong() != 0;
        case QMetaType::Double:
            return value.toDouble() != 0;
        default: {
            const QString text = trimText(value.toString()).toLower();
            return text == QLatin1String("1") || text == QLatin1String("true") ||
                   text == QLatin1String("sim") || text == QLatin1String("yes");
        }
    }
}

// A NULL gives 0, and so does text that parseWholeNumber rejects.
qint64 storedInteger(const QVariant& value) {
    if (value.isNull())
        return 0;
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    if (value.typeId() == QMetaType::Double) {
        // Truncates toward zero, so -3.7 gives -3.
        const double number = std::trunc(value.toDouble());
        if (std::isnan(number))
            return 0;
        // Values at or past ±9.2e18 are clamped to the qint64 limits, so the cast below cannot
        // overflow.
        if (number >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (number <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(number);
    }
    qint64 parsed = 0;
    return parseWholeNumber(value.toString(), &parsed) ? parsed : 0;
}

}  // namespace

SessionStore::SessionStore(LocalDatabase& database, const SecretProtector& protector,
                           QString defaultServerUrl)
    : m_database(database),
      m_protector(protector),
      m_defaultServerUrl(defaultServerUrl.isEmpty() ? InstallationSettings::defaultServerUrl()
                                                    : std::move(defaultServerUrl)) {}

QString SessionStore::cleanBaseUrl(const QString& address) const {
    QString cleaned = trimText(address);
    while (cleaned.endsWith(QLatin1Char('/')))
        cleaned.chop(1);
    return cleaned.isEmpty() ? m_defaultServerUrl : cleaned;
}

QCoro::Task<Result<SavedLogin>> SessionStore::load() {
    auto handle = co_await m_database.database();
    if (!handle)
        co_return fail(handle.error());
    auto rows = co_await (*handle)->query(QStringLiteral("SELECT * FROM saved_login WHERE id = 1 LIMIT 1"));
    if (!rows)
        co_return fail(rows.error());

    SavedLogin saved;
    // With no row yet, the result keeps its defaults: remember is true and there is no token or
    // user. The address is the default server.
    if (rows->isEmpty()) {
        saved.apiUrl = m_defaultServerUrl;
        co_return saved;
    }
    const SqlRow& row = rows->first();
    // The address is cleaned before it is used to unprotect the token, so it matches the form
    // saveLogin bound the token to.
    saved.apiUrl = cleanBaseUrl(storedText(row, QStringLiteral("api_url")));
    saved.identifier = storedText(row, QStringLiteral("identifier"));
    // The token comes back only under the address it was saved for: one moved to another
    // address in the file, a plain one, or one saved before tokens were bound reads as none.
    const QVariant storedToken = row.value(QStringLiteral("token"));
    const QString protectedToken = storedToken.isNull() ? QString() : storedToken.toString();
    // Text that is not in protected form, such as a plain token, leaves the token empty.
    if (SecretProtector::isProtectedForm(protectedToken)) {
        const auto token = m_protector.unprotect(protectedToken, saved.apiUrl);
        saved.token = token ? trimText(*token) : QString();
    }
    saved.remember = storedBool(row.value(QStringLiteral("remember")));

    PradelsoUser user;
    user.id = storedInteger(row.value(QStringLiteral("user_id")));
    user.name = storedText(row, QStringLiteral("user_name"));
    user.profile = storedText(row, QStringLiteral("user_profile"));
    // A user with an id of 0 or less, or with no name, is dropped, so hasSavedSession() is false.
    if (user.id > 0 && !user.name.isEmpty())
        saved.user = user;
    co_return saved;
}

QCoro::Task<Result<void>> SessionStore::saveLogin(QString apiUrl, QString identifier, bool remember,
                                                  QString token, PradelsoUser user) {
    QString storedToken;
    const QString trimmedToken = trimText(token);
    // The same cleaned address is stored in the row and binds the token, so load can unprotect it
    // later.
    const QString address = cleanBaseUrl(apiUrl);
    if (remember && !trimmedToken.isEmpty()) {
        // Without protection the token is not kept at all: the next start asks for the password.
        storedToken = m_protector.protect(trimmedToken, address).value_or(QString());
    }

    auto handle = co_await m_database.database();
    if (!handle)
        co_return fail(handle.error());
    // The values follow the order of the placeholders below; id 1 is fixed in the statement.
    const SqlValues values{
        address,
        trimText(identifier),
        storedToken,
        remember ? user.id : qint64(0),
        remember ? user.name : QString(),
        remember ? user.profile : QString(),
        remember,
        localTimeStamp(),
    };
    // INSERT OR REPLACE on id 1 keeps at most one row, replacing every column.
    auto written = co_await (*handle)->execute(
        QStringLiteral(
            "INSERT OR REPLACE INTO saved_login (id, api_url, identifier, token, user_id, user_name, "
            "user_profile, remember, updated_at) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?)"),
        values);
    if (!written)
        co_return fail(written.error());
    co_return Result<void>();
}

QCoro::Task<Result<void>> SessionStore::clearToken() {
    auto loaded = co_await load();
    if (!loaded)
        co_return fail(loaded.error());
    // A row without a valid user is written back with a default-constructed user.
    const PradelsoUser user = loaded->user.value_or(PradelsoUser{});
    // Passing an empty token means saveLogin stores none, while the address, identifier and
    // remember flag stay as loaded.
    co_return co_await saveLogin(loaded->apiUrl, loaded->identifier, loaded->remember, QString(), user);
}
