#pragma once

#include <QString>
#include <tl/expected.hpp>

// The one error of the application. `message` is the final Portuguese text for the user;
// `detail` holds the technical text (Qt's English error string, a path, a status) for
// diagnostics only and is never shown. Failures are values, not exceptions.
//
// Each kind has one named constructor and one predicate; a failure leaves a function through
// `fail(error)` and nothing else.
struct AppError {
    enum class Kind {
        Network,     // the connection failed (refused, reset, host not found, TLS)
        Timeout,     // a bounded request ran out of time
        Server,      // the server answered, and the answer says no
        Parse,       // the answer could not be read
        Validation,  // our own check refused the input before anything was sent
        Storage,     // the local database or a file
        Cancelled,   // the user or the owner stopped the operation: nothing to report
    };

    Kind kind = Kind::Server;
    QString message;
    QString detail;
    int networkError = 0;  // QNetworkReply::NetworkError for Network, Timeout and Cancelled kinds

    static AppError network(QString message, int networkError, QString detail = {}) {
        return {Kind::Network, std::move(message), std::move(detail), networkError};
    }
    static AppError timeout(QString message, int networkError, QString detail = {}) {
        return {Kind::Timeout, std::move(message), std::move(detail), networkError};
    }
    static AppError server(QString message, QString detail = {}) {
        return {Kind::Server, std::move(message), std::move(detail), 0};
    }
    static AppError parse(QString message, QString detail = {}) {
        return {Kind::Parse, std::move(message), std::move(detail), 0};
    }
    static AppError validation(QString message, QString detail = {}) {
        return {Kind::Validation, std::move(message), std::move(detail), 0};
    }
    static AppError storage(QString message, QString detail = {}) {
        return {Kind::Storage, std::move(message), std::move(detail), 0};
    }
    static AppError cancelled(QString message, QString detail = {}, int networkError = 0) {
        return {Kind::Cancelled, std::move(message), std::move(detail), networkError};
    }

    bool isNetwork() const { return kind == Kind::Network; }
    bool isTimeout() const { return kind == Kind::Timeout; }
    bool isServer() const { return kind == Kind::Server; }
    bool isParse() const { return kind == Kind::Parse; }
    bool isValidation() const { return kind == Kind::Validation; }
    bool isStorage() const { return kind == Kind::Storage; }
    bool isCancelled() const { return kind == Kind::Cancelled; }

    // How the error prints: the state-error form that cleanAppError strips again.
    QString printed() const { return QStringLiteral("Bad state: ") + message; }
};

template <typename T>
using Result = tl::expected<T, AppError>;

// The one way a failure leaves a function returning Result<T>, for any T.
inline tl::unexpected<AppError> fail(AppError error) {
    return tl::unexpected<AppError>(std::move(error));
}
