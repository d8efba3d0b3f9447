#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sample_json.h"
#include "sample_nfe.h"
#include "stand_in_server.h"

// The sample office behind the stand-in server: an accounting office with a few client
// companies, their issued and received documents over the current and the previous month
// (dates worked out from the day it starts), their products, a legacy system login and the
// suggestions board. It answers the maker's API as the program calls it, applies the filters
// the screens send and keeps what the user changes while it runs. A test tool: its data is
// generated at start or read from the small fixture files.

// A fiscal event of a sample document.
struct SampleEvent {
    qint64 id = 0;
    QString code;  // "110111" cancellation, "110110" correction letter, "inutilizacao"
    QString label;
    int sequence = 1;
    QString protocol;
    QDateTime at;
    QString text;  // the correction, or the justification
};

// One issued, entered or received document of a sample company.
struct SampleDocument {
    QString uid;
    QString
        sourceType;  // sale_fiscal_document, nfe_return, reservation, purchase_xml_entry, dfe, invalidation
    qint64 sourceId = 0;
    QDateTime issued;
    QString model = QStringLiteral("65");
    QString series = QStringLiteral("1");
    qint64 number = 0;
    qint64 numberEnd = 0;  // a range of invalidated numbers ends here
    bool production = true;
    QString statusKey = QStringLiteral("authorized");
    QString rawStatus;
    QString queueStatus;
    QString queueMessage;
    QString offlineStatus;
    QString errorMessage;
    QString rejectionCode;
    QString rejectionLabel;
    QString typeKey = QStringLiteral("sale");
    QString originKey = QStringLiteral("pdv");
    QString pdvLabel;
    bool saleCancelled = false;
    int customer = -1;  // index of the company's customers; -1 an unnamed consumer
    int supplier = -1;  // a received or entered document: index of the suppliers
    QString natOp = QStringLiteral("Venda de mercadoria");
    int purpose = 1;
    QString cfopOverride;
    QString cNF;
    QString accessKey;
    QString protocol;
    QDateTime authorizedAt;
    bool hasXml = true;
    bool canReprocess = false;
    bool reform = false;
    std::vector<SampleLine> lines;
    std::vector<std::pair<int, QString>> ncmFixes;  // NCM codes a regeneration took from the products
    QString xmlOverride;                            // an XML inserted from outside, or a damaged one
    std::vector<SampleEvent> events;
};

// A point-of-sale terminal of a sample company.
struct SampleTerminal {
    QString label;
    QString model = QStringLiteral("65");
    QString series;
    qint64 nextNumber = 0;
    QString status = QStringLiteral("online");
    QString version;
    QDateTime lastSeen;
    // A free text, as the maker's server writes a terminal's environment (not the list's code).
    QString environment = QStringLiteral("Produção");
};

// A range of numbers whose gap was justified.
struct SampleRange {
    QString model;
    QString environment;
    QString series;
    qint64 from = 0;
    qint64 to = 0;
};

// A product in the tax review, as the user may change it.
struct SampleTaxProduct {
    int product = 0;  // index of the company's catalogue
    QString ncm;
    QString cest;
    QString benefitCode;
    QString originCode = QStringLiteral("0");
    qint64 taxProfileId = 0;
    qint64 reformProfileId = 0;
    double icmsDesonRate = 0;
    QString icmsDesonReason;
    bool accountingReviewed = false;
    QString accountingReviewedAt;
    QString accountingReviewedBy;
    bool active = true;
    std::vector<qint64> checkedInSessions;
};

struct SampleLegacyDocument {
    QString id;
    QString source;  // tolvar_nfe, tolvar_nfce
    QString companyId;
    SampleDocument document;
};

struct SampleLegacyCompany {
    QString id;  // the legacy system's own id
    SampleParty party;
};

struct SampleCompany {
    qint64 id = 0;
    QString accessLevel = QStringLiteral("pradelso");
    bool hasCertificate = false;
    QString certificateValidUntil;
    SampleParty party;
    std::vector<SampleProduct> catalogue;
    std::vector<SampleParty> customers;
    std::vector<SampleParty> suppliers;
    std::vector<SampleDocument> documents;  // issued documents and purchase entries
    std::vector<SampleDocument> received;   // DF-e
    std::vector<SampleTerminal> terminals;
    std::vector<SampleRange> justified;
    // A company with many documents: made from their index the first time they are asked for.
    int bulkCount = 0;
    std::vector<SampleDocument> bulk;
    SampleJson spedSettings;
    SampleJson spedAccountant;
    std::vector<SampleTaxProduct> taxProducts;
    SampleJson taxProfiles;  // array
    SampleJson reformProfiles;
    SampleJson reviewSessions;
    SampleJson auditEntries;
    SampleJson catalogs;
};

struct SampleSuggestion {
    SampleJson suggestion;
    SampleJson events;       // array
    SampleJson attachments;  // array
};

class SampleOffice {
public:
    // `fixtureFolder` holds the small fixture files (suggestions, tax catalogs); `nfeSamples`
    // the real XMLs the documents are written over; `today` dates everything.
    SampleOffice(std::string fixtureFolder, QString nfeSamples, QDate today = QDate::currentDate());

    // The reply to one request below /api/ovrin-pradelso (or to the local CEP service), none
    // when no route of the sample office takes it.
    std::optional<StandInReply> answer(const RecordedRequest& request);

    static constexpr const char* kIdentifier = "contador@exemplo.com.br";
    static constexpr const char* kPassword = "pradelso123";
    static constexpr const char* kLegacyUser = "contador@exemplo.com.br";
    static constexpr const char* kLegacyPassword = "legado123";

private:
    using Segments = QStringList;
    // Account, companies and certificates.
    std::optional<StandInReply> answerAccount(const QString& method, const Segments& path,
                                              const RecordedRequest& request);
    // Everything under /companies/{id}/.
    std::optional<StandInReply> answerCompany(SampleCompany& company, const QString& method,
                                              const Segments& rest, const RecordedRequest& request);
    std::optional<StandInReply> answerDocuments(SampleCompany& company, const QString& method,
                                                const Segments& rest, const RecordedRequest& request);
    std::optional<StandInReply> answerTaxReview(SampleCompany& company, const QString& method,
                                                const Segments& rest, const RecordedRequest& request);
    std::optional<StandInReply> answerLegacy(const SampleCompany* workspace, const QString& method,
                                             const Segments& rest, const RecordedRequest& request);
    std::optional<StandInReply> answerSuggestions(const QString& method, const Segments& rest,
                                                  const RecordedRequest& request);
    StandInReply answerCep(const QString& cep) const;

    // --- Documents (sample_office_documents.cpp) ---
    struct ListQuery;
    StandInReply listDocuments(SampleCompany& company, bool received, const QUrlQuery& query);
    StandInReply xmlPackage(SampleCompany& company, bool received, const QUrlQuery& query);
    StandInReply documentOperation(SampleCompany& company, SampleDocument& document, const QString& operation,
                                   const SampleJson& body);
    StandInReply rangeOperation(SampleCompany& company, bool invalidate, const SampleJson& body);
    StandInReply spedExport(SampleCompany* company, const SampleJson& body, bool legacy);
    StandInReply sintegraExport(SampleCompany* company, const SampleJson& body, bool legacy);
    SampleJson numbering(const SampleCompany& company,
                         const std::vector<const SampleDocument*>& inPeriod) const;
    void writeDocumentRow(std::string& out, const SampleCompany& company,
                          const SampleDocument& document) const;
    static bool hasDanfe(const SampleDocument& document);
    SampleInvoice invoiceOf(const SampleCompany& company, const SampleDocument& document) const;
    std::optional<QString> xmlOf(const SampleCompany& company, const SampleDocument& document,
                                 QString* failure = nullptr) const;
    QByteArray danfeOf(const SampleCompany& company, const SampleDocument& document) const;
    QString documentFilename(const SampleDocument& document) const;
    // Every document of the list (issued or received) in the server's order, newest first.
    std::vector<const SampleDocument*> allDocuments(SampleCompany& company, bool received);
    SampleDocument* findDocument(SampleCompany& company, const QString& uid);
    std::pair<SampleDocument*, SampleEvent*> findEvent(SampleCompany& company, qint64 eventId);
    SampleDocument bulkDocument(const SampleCompany& company, int index) const;
    void makeBulk(SampleCompany& company) const;
    QString nextProtocol(const SampleDocument& document);

    // --- Tax review (sample_office_modules.cpp) ---
    SampleJson taxProductJson(const SampleCompany& company, const SampleTaxProduct& product) const;
    SampleJson ncmInfo(const QString& code) const;
    void audit(SampleCompany& company, const QString& productName, const QString& action,
               const QString& reason, SampleJson fields);

    // --- Sample data (sample_office_data.cpp) ---
    void buildCompanies();
    void buildMarket(SampleCompany& company);
    void buildBakery(SampleCompany& company);
    void buildConvenience(SampleCompany& company);
    void buildTaxReview(SampleCompany& company, const std::vector<QString>& ncmCodes);
    void buildLegacy();
    void buildSuggestions();
    // Moves the fixtures' dates of the suggestions and their events next to the start day.
    void redateSuggestions();
    SampleCompany* company(qint64 id);
    SampleJson companyJson(const SampleCompany& company) const;
    QDateTime dayIn(int monthsBack, int day, int minutes) const;
    // A time of the day, `fraction` of the way through the working day (of the part of today
    // gone by when the stand-in started).
    QDateTime timeOfDay(const QDate& date, double fraction) const;
    // The day of the `index`-th of `count` documents spread over a month (this one up to today).
    int spread(int monthsBack, int index, int count) const;

    std::string m_fixtures;
    SampleNfeWriter m_writer;
    QDate m_today;
    QDateTime m_started;
    std::mutex m_mutex;
    std::vector<SampleCompany> m_companies;
    qint64 m_nextCompanyId = 100;
    qint64 m_nextEventId = 9001;
    qint64 m_nextProtocol = 1;
    qint64 m_nextSession = 10;
    qint64 m_nextProfile = 40;
    std::vector<SampleLegacyCompany> m_legacyCompanies;
    std::vector<QString> m_legacyLinked;  // ids still linked to the legacy user
    std::vector<SampleLegacyDocument> m_legacyDocuments;
    std::vector<QString> m_legacyRequests;
    std::vector<SampleSuggestion> m_suggestions;
    std::map<std::string, std::pair<std::string, std::string>> m_uploads;  // url -> bytes, content type
    qint64 m_nextSuggestion = 43;
    qint64 m_nextSuggestionEvent = 400;
};
