#pragma once

#include "sample_json.h"
#include "stand_in_server.h"

#include <QRegularExpression>
#include <QString>

// What the sample office's routes share: the reply shapes they answer with, and the folded
// text their searches compare.
inline StandInReply jsonReply(const SampleJson& json, int status = 200) {
    return StandInReply::json(json.dump(), status);
}

inline StandInReply refusal(const QString& message, int status = 422) {
    return jsonReply(SampleJson::object({{"ok", false}, {"message", message}}), status);
}

inline StandInReply done(const QString& message) {
    return jsonReply(SampleJson::object({{"ok", true}, {"message", message}}));
}

// Lower case without accents.
inline QString fold(const QString& text) {
    QString folded = text.normalized(QString::NormalizationForm_D).toLower();
    folded.remove(QRegularExpression(QStringLiteral("[\\x{0300}-\\x{036f}]")));
    return folded;
}
