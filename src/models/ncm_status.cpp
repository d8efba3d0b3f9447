#include "models/ncm_status.h"

QString ncmStatusLabel(const QString& status, const QString& otherLabel, NcmValidWord valid) {
    if (status == QLatin1String("valid") && valid == NcmValidWord::Own)
        return QStringLiteral("Valido");
    if (status == QLatin1String("empty"))
        return QStringLiteral("Sem NCM");
    if (status == QLatin1String("invalid"))
        return QStringLiteral("Invalido");
    if (status == QLatin1String("expired"))
        return QStringLiteral("Vencido");
    if (status == QLatin1String("replaced"))
        return QStringLiteral("Substituido");
    return otherLabel;
}
