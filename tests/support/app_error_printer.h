#pragma once

#include <QString>
#include <ostream>

#include <gtest/gtest.h>

#include "platform/app_error.h"

// GoogleTest printers, so that a failed expectation on a Result shows the error's kind and
// text instead of raw bytes. Found by argument-dependent lookup: AppError, QString and
// tl::expected<T, AppError> all have the global namespace among their associated ones.

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline const char* appErrorKindName(AppError::Kind kind) {
    switch (kind) {
        case AppError::Kind::Network:
            return "Network";
        case AppError::Kind::Timeout:
            return "Timeout";
        case AppError::Kind::Server:
            return "Server";
        case AppError::Kind::Parse:
            return "Parse";
        case AppError::Kind::Validation:
            return "Validation";
        case AppError::Kind::Storage:
            return "Storage";
        case AppError::Kind::Cancelled:
            return "Cancelled";
    }
    return "?";
}

inline void PrintTo(const AppError& error, std::ostream* out) {
    *out << "AppError{" << appErrorKindName(error.kind) << ", \"" << error.message.toStdString() << '"';
    if (!error.detail.isEmpty())
        *out << ", detail \"" << error.detail.toStdString() << '"';
    if (error.networkError != 0)
        *out << ", network error " << error.networkError;
    *out << '}';
}

template <typename T>
void PrintTo(const tl::expected<T, AppError>& result, std::ostream* out) {
    if (result) {
        *out << "value " << ::testing::PrintToString(*result);
    } else {
        PrintTo(result.error(), out);
    }
}

inline void PrintTo(const tl::expected<void, AppError>& result, std::ostream* out) {
    if (result) {
        *out << "success";
    } else {
        PrintTo(result.error(), out);
    }
}
