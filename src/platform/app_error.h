#pragma once

#include <QString>
#include <tl/expected.hpp>

// The one error of the application. `message` is the final Portuguese text for the user;
// `detail` is for diagnostics only and is never shown. Failures are values, not exceptions.
struct AppError {
    enum class Kind {
        Network,     // the connection failed (refused, reset, host not found, TLS)
        Timeout,     // a bounded request ran out of time
        Server,      // the server answered, and the answer says no
        Parse,       // the answer could not be read
        Validation,  // our own check refused the input before anything was sent
        Storage,     // the local database or a file
    };

    Kind kind = Kind::Server;
    QString message;
    QString detail;
    int networkError = 0;  // QNetworkReply::NetworkError for Network and Timeout kinds

    static AppError server(QString message) { return {Kind::Server, std::move(message), {}, 0}; }
    static AppError parse(QString message) { return {Kind::Parse, std::move(message), {}, 0}; }
    static AppError validation(QString message) { return {Kind::Validation, std::move(message), {}, 0}; }
    static AppError storage(QString message, QString detail = {}) {
        return {Kind::Storage, std::move(message), std::move(detail), 0};
    }

    // How the error prints: the state-error form that cleanAppError strips again.
    QString printed() const { return QStringLiteral("Bad state: ") + message; }
};

template <typename T>
using Result = tl::expected<T, AppError>;

inline tl::unexpected<AppError> fail(AppError error) {
    return tl::unexpected<AppError>(std::move(error));
}
