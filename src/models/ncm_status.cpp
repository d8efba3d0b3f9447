#include "models/ncm_status.h"

const CodeTable<NcmStatus>& ncmStatusTable() {
    static const CodeTable<NcmStatus> table{CodeRows<NcmStatus, kNcmStatusCount>({
        {NcmStatus::Valid, "valid", "Valido"},
        {NcmStatus::Invalid, "invalid", "Invalido"},
        {NcmStatus::Expired, "expired", "Vencido"},
        {NcmStatus::Replaced, "replaced", "Substituido"},
        {NcmStatus::Empty, "empty", "Sem NCM"},
        // Each screen words an unchecked code its own way.
        {NcmStatus::Unknown, "unknown", ""},
        // Its code is the server's own (ncmStatusCode); ncmStatusOf reads any code it does not
        // know, the empty one too, as Other.
        {NcmStatus::Other, "", ""},
    })};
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
