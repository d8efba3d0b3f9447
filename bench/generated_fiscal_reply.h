/*
 * Builds, as one JSON byte string, a list reply of `rows` items followed by nine terminal
 * configurations, a summary, one numbering group and an out-of-period summary. The item fields
 * that the grid can sort by are derived from a scrambled copy of the index, so they do not follow
 * the list order. uid, source_id and number still follow the index. The bytes depend only on
 * `rows`, so equal counts give equal replies.
 */
#pragma once

// A generated issued-documents list reply of `rows` rows, shaped like the server's: every
// row with all its keys, nine terminals, one numbering group and an out-of-period bucket.
// Rows vary where the grid sorts (dates and times over a month, statuses, customers, keys,
// protocols, totals), so that a sort by any column has real work to do.
#include <QByteArray>

inline QByteArray generatedReply(int rows) {
    static const char* const statuses[][2] = {
        {"Autorizada", "authorized"},
        {"Autorizada", "authorized"},
        {"Autorizada", "authorized"},
        {"Cancelada", "cancelled"},
        {"Erro", "error"},
        {"Contingencia", "contingency"},
    };
    static const char* const customers[] = {"Consumidor final", "Mercado Sao Joao", "padaria sol",
                                            "ÉLIDA COMÉRCIO",   "Ana Souza",        "Oficina Boa Vista"};
    // Left-pads with zeros to `width`; wider values are kept whole, e.g. padded(7, 2) is "07" and
    // padded(123, 2) is "123".
    const auto padded = [](qint64 value, int width) {
        QByteArray text = QByteArray::number(value);
        return QByteArray(qMax(0, width - int(text.size())), '0') + text;
    };
    QByteArray body = R"({"ok":true,"total_available":")" + QByteArray::number(rows) + R"(","items":[)";
    // Reserves roughly 1,100 bytes per item so the appends seldom reallocate.
    body.reserve(rows * 1100);
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Every fourth row (i % 4 == 0) is an NF-e; the others are NFC-e.
        const bool nfce = i % 4 != 0;
        // A spread that is not the list order: the server lists by number, dates jump about.
        const quint32 mix = static_cast<quint32>(i) * 2654435761u;
        // The day falls in 1 to 28, and `second` falls in 0 to 86399, which is split into
        // hh:mm:ss; e.g. second 45296 becomes 12:34:56.
        const int day = 1 + static_cast<int>(mix % 28);
        const int second = static_cast<int>((mix >> 5) % 86400);
        const QByteArray date = "2025-03-" + padded(day, 2) + "T" + padded(second / 3600, 2) + ":" +
                                padded(second / 60 % 60, 2) + ":" + padded(second % 60, 2) + "-03:00";
        // Three of the six table entries are authorized. Only "error" rows get a rejection code
        // and label.
        const auto& status = statuses[(mix >> 11) % 6];
        const bool error = QByteArray(status[1]) == "error";
        if (i > 0)
            body += ',';
        body += R"({"uid":")" + n + R"(","source_type":")" + (nfce ? "pdv_sale" : "nfe_issue") +
                R"(","source_id":)" + n + R"(,"issue_date":")" + date + R"(","model":")" +
                (nfce ? "NFC-e" : "NF-e") + R"(","series_number":"1/)" + n + R"(","status":")" + status[0] +
                R"(","status_key":")" + status[1] +
                R"(","raw_status":"AUTORIZADA","queue_status":"done",)"
                R"("queue_message":"","offline_status":"","tax_reform_label":"Normal","type":"Saida",)"
                R"("origin_key":"pdv","origin_label":"PDV","pdv_label":"Caixa 0)" +
                QByteArray::number(i % 9) + R"(","sale_cancelled":false,"party_name":")" +
                customers[(mix >> 7) % 6] + " " + QByteArray::number((mix >> 13) % 997) +
                R"(","access_key":"2625031122233300018165001)" + padded(mix % 1000000000u, 9) +
                padded(i, 10) + R"(","protocol":"1262500)" + padded((mix >> 3) % 100000000u, 8) +
                R"(","sefaz_rejection_code":")" + (error ? "539" : "") + R"(","sefaz_rejection_label":")" +
                (error ? "539 - Duplicidade de NF-e com diferenca na chave de acesso" : "") +
                R"(","error_message":"","document_model":")" + (nfce ? "65" : "55") +
                R"(","environment":"production","series":"1","number":)" + n +
                R"(,"type_key":"exit","total_products":")" + QByteArray::number(mix % 100000) + ",45" +
                R"(","total":)" + QByteArray::number(mix % 100000) + ".45" +
                R"(,"has_xml":true,"has_danfe":"1","can_reprocess":false,"event_count":)" +
                QByteArray::number(mix % 3) + R"(,"item_count":)" + QByteArray::number(1 + mix % 40) + "}";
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
