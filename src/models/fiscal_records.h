#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "models/fiscal_codes.h"
#include "models/json_conversions.h"
#include "platform/json/json_value.h"

// What the server says about a client company's fiscal documents. Every record is read
// leniently: a missing key, a null or a value of the wrong type gives the field's default.

// One NF-e, NFC-e or received DF-e document of a list.
struct FiscalDocumentRow {
    QString uid;  // every document path uses it
    DocumentSource sourceType = DocumentSource::Other;
    qint64 sourceId = 0;
    QString issueDate;
    QString model;  // "model", else "document_model"
    QString seriesNumber;
    QString status;
    DocumentStatus statusKey = DocumentStatus::Other;
    QString rawStatus;
    QString queueStatus;
    QString queueMessage;
    QString offlineStatus;
    QString taxReformLabel = QStringLiteral("Normal");
    QString type;
    QString originKey;
    QString originLabel;
    QString pdvLabel;
    bool saleCancelled = false;
    QString partyName;
    QString accessKey;
    QString protocol;
    QString sefazRejectionCode;
    QString sefazRejectionLabel;
    QString errorMessage;
    std::optional<DocumentModel> documentModel;  // "document_model", read on its own; none if unlisted
    QString environment;
    QString series;
    qint64 number = 0;
    QString typeKey;
    double totalProducts = 0;
    double total = 0;
    bool hasXml = false;
    bool hasDanfe = false;
    bool canReprocess = false;
    qint64 eventCount = 0;
    qint64 itemCount = 0;

    static FiscalDocumentRow fromJson(const JsonValue& json);
};

// How many documents that need attention lie outside the listed filter.
struct FiscalOutsideBucket {
    qint64 total = 0;

    static FiscalOutsideBucket fromJson(const JsonValue& json);
};

// The document just before or just after a gap.
struct FiscalNumberingEndpoint {
    qint64 number = 0;
    QString date;
    QString statusKey;
    QString typeLabel;

    static FiscalNumberingEndpoint fromJson(const JsonValue& json);
};

// One run of missing numbers.
struct FiscalNumberingGap {
    qint64 from = 0;
    qint64 to = 0;
    FiscalNumberingEndpoint previous;
    FiscalNumberingEndpoint next;

    static FiscalNumberingGap fromJson(const JsonValue& json);
    // "120" for a single number, "120-125" for a run.
    QString rangeLabel() const;
};

// The numbering of one model, environment and series.
struct FiscalNumberingGroup {
    QString documentModel;
    QString environment;
    QString series;
    qint64 firstNumber = 0;
    qint64 lastNumber = 0;
    qint64 coveredTotal = 0;
    qint64 gapTotal = 0;
    qint64 justifiedTotal = 0;
    qint64 invalidated = 0;
    qint64 cancelledInternal = 0;
    qint64 authorized = 0;
    qint64 errors = 0;
    QList<FiscalNumberingGap> gaps;  // the server's order

    static FiscalNumberingGroup fromJson(const JsonValue& json);
    // "NFC-e" for model "65", else "NF-e".
    QString modelLabel() const;
    // "Producao" for "production"; any other code, an empty one too, is the test environment.
    QString environmentLabel() const;
};

// The fiscal numbering state of one point-of-sale terminal.
struct PdvFiscalConfiguration {
    QString label;
    QString model;
    QString environment;
    QString series;
    qint64 nextNumber = 0;
    qint64 lastNumber = 0;
    QString status;
    QString version;
    QString lastSeenAt;

    static PdvFiscalConfiguration fromJson(const JsonValue& json);
};

using FiscalOutsideSummary = QList<std::pair<QString, FiscalOutsideBucket>>;

// One answer of a document list. Received (DF-e) lists fill only items, totalAvailable
// and summary.
struct FiscalDocumentResult {
    QList<FiscalDocumentRow> items;
    qint64 totalAvailable = 0;
    QList<PdvFiscalConfiguration> pdvConfigurations;
    IntMap summary;  // status key to count, in the reply's order
    QList<FiscalNumberingGroup> numbering;
    FiscalOutsideSummary outsideSummary;  // in the reply's order
};

// The issued-documents list: all six parts.
FiscalDocumentResult issuedDocumentsFromPayload(const JsonValue& payload);
// The received-documents list: items, totalAvailable and summary only.
FiscalDocumentResult receivedDocumentsFromPayload(const JsonValue& payload);

// One fiscal event of a document (cancellation, correction letter and the like).
struct FiscalDocumentEvent {
    qint64 id = 0;
    QString typeLabel;  // "type_label", else "event_type"
    qint64 sequenceNumber = 0;
    QString protocol;
    QString protocolDatetime;
    QString statusMessage;
    QString correctionText;
    bool hasXml = false;
    bool hasPdf = false;

    static FiscalDocumentEvent fromJson(const JsonValue& json);
};

// A document's XML with the name it is saved under.
struct DocumentXmlPayload {
    QString xml;  // as sent: blank lines around it are kept
    QString filename = QStringLiteral("documento.xml");

    static DocumentXmlPayload fromJson(const JsonValue& json);
};
