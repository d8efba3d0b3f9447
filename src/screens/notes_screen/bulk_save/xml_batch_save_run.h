#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/fiscal_records.h"
#include "platform/app_error.h"
#include "platform/http/url_encoding.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "screens/notes_screen/batch_fiscal_progress.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_options.h"

class QTimer;
class XmlBatchEventQueue;
class XmlBatchOutput;
struct XmlBatchEvent;

// What a bulk XML save ends with.
struct XmlBatchSaveResult {
    QString targetPath;  // the ZIP (compact) or the company folder (loose)
    int saved = 0;
    int skipped = 0;
    int failed = 0;
    bool cancelled = false;
    QString openFolderPath;  // empty when the user chose the folder
};

// Everything a run is fixed to when it starts: the company, the folder and the filter do not
// follow later changes of the screen.
struct XmlBatchSaveSetup {
    qint64 companyId = 0;
    PradelsoCompany company;
    bool received = false;
    QueryItems filters;  // the screen's filter with its "limit"
    QList<FiscalDocumentRow> documents;
    XmlBatchSaveOptions options;
    bool allOfFilter = false;
    QString automaticFolder;  // "downloads" of the data folder
    QDate today;
};

// Where one document of a bulk XML save stands. The run decides by this alone; the progress
// list shows its label (XmlBatchSaveRun::rowStateLabel) and the icon of its progress state
// (rowProgressState).
enum class XmlSaveRowState {
    Waiting,         // "Aguardando"
    WaitingForZip,   // "Aguardando ZIP"
    DownloadingZip,  // "Baixando ZIP"
    ZipReceived,     // "ZIP recebido"
    Unpacking,       // "Descompactando"
    Downloading,     // "Baixando", on its own
    Saved,           // "Salva"
    Skipped,         // "Ignorada": no XML
    Failed,          // "Falhou"
};

// "Salvando XMLs": one bulk XML save, without widgets. The package is downloaded to a file
// (for a selection in chunks, one after another: see packageChunks); reading it and writing
// the files or the ZIP run on a worker. A package that fails, for the whole filter too, is
// replaced by one request per document. The run reads the progress's cancel flag
// before each manifest item and each per-document fetch. Owns its progress; the client must
// outlive run().
class XmlBatchSaveRun : public QObject {
    Q_OBJECT
public:
    static constexpr int kChunkSize = 200;
    static constexpr int kMaxQueryBytes = 4096;

    XmlBatchSaveRun(PradelsoApiClient& client, XmlBatchSaveSetup setup, QObject* parent = nullptr);
    ~XmlBatchSaveRun() override;

    BatchFiscalProgress* progress() const { return m_progress; }
    const XmlBatchSaveSetup& setup() const { return m_setup; }
    const QString& phase() const { return m_phase; }
    int skipped() const { return m_skipped; }
    const QString& targetPath() const { return m_targetPath; }
    // Set once the run has finished.
    const std::optional<XmlBatchSaveResult>& result() const { return m_result; }
    static QString rowStateLabel(XmlSaveRowState state);
    // Working while the document is fetched alone; waiting while its package is on its way.
    static BatchRowState rowProgressState(XmlSaveRowState state);

    // The whole save; returns when it has finished (the progress is finished too).
    QCoro::Task<void> run();

    // What the dialog shows of this run.
    BatchProgressFrame frame() const;
    // The selection's positions cut into the packages asked for, in order: as many ids as
    // keep the request's encoded query (the filters and "document_ids") within
    // kMaxQueryBytes, and never more than kChunkSize. An id too long for that goes alone.
    static QList<QList<int>> packageChunks(const QueryItems& filters,
                                           const QList<FiscalDocumentRow>& documents);

private:
    void setPhase(QString phase, QString detail);
    void downloadProgress(int first, qint64 received, std::optional<qint64> total);
    void applyEvents();
    void applyEvent(const XmlBatchEvent& event);
    QCoro::Task<Result<DownloadedPackage>> requestPackage(QList<QString> ids, int first);
    // One package (a chunk of the selection, or the whole filter): downloaded, unpacked,
    // missing documents failed. A failure of the package itself is the result.
    QCoro::Task<Result<void>> savePackage(QList<int> indexes, bool withIds);
    QCoro::Task<void> saveIndividually(QList<int> indexes);
    // The row's state and detail, shown under the state's label.
    void showRow(int index, XmlSaveRowState state, const QString& detail);
    void recordSaved(int index, const QString& detail);
    void failDocument(int index, const QString& text);
    QCoro::Task<void> finishRun();

    PradelsoApiClient& m_client;
    XmlBatchSaveSetup m_setup;
    BatchFiscalProgress* m_progress = nullptr;
    QList<XmlSaveRowState> m_rowStates;  // by document
    QHash<QString, int> m_uidIndex;
    std::shared_ptr<XmlBatchOutput> m_output;
    std::shared_ptr<XmlBatchEventQueue> m_events;
    QTimer* m_drain = nullptr;
    QString m_phase;
    QString m_phaseDetail;
    QString m_targetPath;
    QString m_openFolderPath;
    int m_skipped = 0;
    bool m_fetchedOneByOne = false;  // a package failed: its documents came one request each
    std::optional<XmlBatchSaveResult> m_result;
};
