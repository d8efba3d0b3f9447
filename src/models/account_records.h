#pragma once

#include <QList>
#include <QString>

#include "platform/json/json_value.h"

// A client company of the accountant. Companies are told apart by `id` alone.
struct PradelsoCompany {
    qint64 id = 0;
    QString name;
    QString document;
    QString city;
    QString state;
    QString accessLevel = QStringLiteral("pradelso");
    bool hasCertificate = false;
    QString certificateValidUntil;

    static PradelsoCompany fromJson(const JsonValue& json);
};

// The logged-in user.
struct PradelsoUser {
    qint64 id = 0;
    QString name;
    QString profile;
    QString email;
    QString whatsapp;

    static PradelsoUser fromJson(const JsonValue& json);
    // Only these profiles, in any case, may use the application.
    bool canUsePradelsoApp() const;
};

// What a login (or a resumed saved login) hands to the application shell.
struct LoginResult {
    QString token;
    PradelsoUser user;
    QList<PradelsoCompany> companies;  // the server's order
};
