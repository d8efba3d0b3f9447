#include "models/ncm_status.h"

const CodeTable<NcmStatus>& ncmStatusTable() {
    static const CodeTable<NcmStatus> table{
        {NcmStatus::Valid, QStringLiteral("valid"), QStringLiteral("Valido")},
        {NcmStatus::Invalid, QStringLiteral("invalid"), QStringLiteral("Invalido")},
        {NcmStatus::Expired, QStringLiteral("expired"), QStringLiteral("Vencido")},
        {NcmStatus::Replaced, QStringLiteral("replaced"), QStringLiteral("Substituido")},
        {NcmStatus::Empty, QStringLiteral("empty"), QStringLiteral("Sem NCM")},
        // Each screen words an unchecked code its own way.
        {NcmStatus::Unknown, QStringLiteral("unknown"), QString()},
    };
    return table;
}

NcmStatus ncmStatusOf(const QString& code) {
    return ncmStatusTable().fromCode(code).value_or(NcmStatus::Other);
}

QString ncmStatusCode(NcmStatus status, const QString& otherCode) {
    return status == NcmStatus::Other ? otherCode : ncmStatusTable().code(status);
}

QString ncmStatusLabel(NcmStatus status, const QString& otherLabel, NcmValidWord valid) {
    switch (status) {
        case NcmStatus::Valid:
            return valid == NcmValidWord::Own ? ncmStatusTable().label(status) : otherLabel;
        case NcmStatus::Invalid:
        case NcmStatus::Expired:
        case NcmStatus::Replaced:
        case NcmStatus::Empty:
            return ncmStatusTable().label(status);
        case NcmStatus::Unknown:
        case NcmStatus::Other:
            break;
    }
    return otherLabel;
}
