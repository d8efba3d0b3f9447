#pragma once

// A generated issued-documents list reply of `rows` rows, shaped like the server's: every
// row with all its keys, nine terminals, one numbering group and an out-of-period bucket.
#include <QByteArray>

inline QByteArray generatedReply(int rows) {
    QByteArray body = R"({"ok":true,"total_available":")" + QByteArray::number(rows) + R"(","items":[)";
    body.reserve(rows * 1100);
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        const bool nfce = i % 4 != 0;
        if (i > 0)
            body += ',';
        body +=
            R"({"uid":")" + n + R"(","source_type":")" + (nfce ? "pdv_sale" : "nfe_issue") +
            R"(","source_id":)" + n + R"(,"issue_date":"2025-03-07T14:05:09-03:00","model":")" +
            (nfce ? "NFC-e" : "NF-e") + R"(","series_number":"1/)" + n +
            R"(","status":"Autorizada","status_key":"authorized","raw_status":"AUTORIZADA","queue_status":"done",)"
            R"("queue_message":"","offline_status":"","tax_reform_label":"Normal","type":"Saida",)"
            R"("origin_key":"pdv","origin_label":"PDV","pdv_label":"Caixa 0)" +
            QByteArray::number(i % 9) + R"(","sale_cancelled":false,"party_name":"Consumidor final )" +
            QByteArray::number(i % 97) +
            R"(","access_key":"26250311222333000181650010000045181482133010","protocol":"126250000004518",)"
            R"("sefaz_rejection_code":"","sefaz_rejection_label":"","error_message":"","document_model":")" +
            (nfce ? "65" : "55") + R"(","environment":"production","series":"1","number":)" + n +
            R"(,"type_key":"exit","total_products":"123,45","total":123.45,"has_xml":true,"has_danfe":"1",)"
            R"("can_reprocess":false,"event_count":0,"item_count":3})";
    }
    body += R"(],"pdv_configurations":[)";
    for (int i = 0; i < 9; ++i) {
        if (i > 0)
            body += ',';
        body +=
            R"({"label":"Caixa 0)" + QByteArray::number(i) +
            R"(","model":"65","environment":"production","series":"1","next_number":4523,"last_number":4522,)"
            R"("status":"online","version":"3.8.2","last_seen_at":"2025-03-31T21:58:12-03:00"})";
    }
    body +=
        R"(],"summary":{"authorized":)" + QByteArray::number(rows) +
        R"(,"error":0},"numbering":[{"document_model":"65","environment":"production","series":"1",)"
        R"("first_number":1,"last_number":50000,"covered_total":49998,"gap_total":2,"gaps":[{"from":120,"to":121,)"
        R"("previous":{"number":119},"next":{"number":122}}]}],"outside_summary":{"error":{"total":2}}})";
    return body;
}
