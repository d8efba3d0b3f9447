#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/fiscal_records.h"
#include "platform/app_error.h"
#include "screens/notes_screen/batch_fiscal_progress.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_options.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_run.h"
#include "screens/notes_screen/notes_flow_context.h"

// What the bulk XML save asks of the page's widgets.
class NotesBulkSaveUi {
public:
    virtual ~NotesBulkSaveUi() = default;
    virtual QCoro::Task<void> showNotice(NotesNoticeKind kind, QString message, QString title) = 0;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    // A question with "Cancelar" (focused) and the confirming action; true only for the latter.
    virtual QCoro::Task<bool> askQuestion(QString message, QString title, QString confirmLabel) = 0;
    // The dimming card "Preparando todos os XMLs" over the whole window, or its removal.
    virtual void setPreparingOverlay(bool shown) = 0;
    // "Salvar XMLs selecionados": the chosen options, none when cancelled.
    virtual QCoro::Task<std::optional<XmlBatchSaveOptions>> askXmlBatchSaveOptions(
        XmlBatchSaveOptions initial, QString automaticFolder) = 0;
    // The modal progress dialog over `progress`: `start` is called once the dialog is up, and
    // the call returns when "OK" has closed it (runBatchProgressWithoutDialog without one).
    virtual QCoro::Task<void> runBatchProgress(BatchFiscalProgress* progress,
                                               std::function<void()> start) = 0;
};

// The page as a bulk save starts from.
struct NotesBulkSaveContext {
    NotesFlowContext flow;
    // The selected documents, one row each, in list order.
    QList<FiscalDocumentRow> marked;
    QDate today;
};

// "Salvar XMLs": the marked rows with XML, else (after a question) every row of the filter;
// the options, the run in its progress dialog, the summary and the folder. Every failure ends
// in a message. Lives as long as its page; the UI must outlive it.
class NotesXmlBatchSave : public QObject {
    Q_OBJECT
public:
    using ReadSetting = std::function<QCoro::Task<Result<std::optional<QString>>>(QString key)>;
    using WriteSetting = std::function<QCoro::Task<Result<void>>(QString key, QString value)>;

    // `start` gives the page as it is when a save starts; without `read` or `write` the options
    // are neither read nor kept.
    NotesXmlBatchSave(NotesBulkSaveUi& ui, std::function<NotesBulkSaveContext()> start, ReadSetting read,
                      WriteSetting write, QObject* parent = nullptr);

    QCoro::Task<void> saveSelectedXmls();
    QCoro::Task<XmlBatchSaveOptions> loadXmlBatchSaveOptions();
    QCoro::Task<Result<void>> storeXmlBatchSaveOptions(XmlBatchSaveOptions options);
    // The run in its dialog; none when the dialog closed without a result.
    QCoro::Task<std::optional<XmlBatchSaveResult>> showXmlBatchSaveProgress(
        QList<FiscalDocumentRow> documents, XmlBatchSaveOptions options, bool allOfFilter);
    // The summary's text of a finished run.
    static QString xmlBatchSummary(const XmlBatchSaveResult& result, const QString& truncationNote);
    // The automatic folder: "downloads" of the data folder.
    QString xmlBatchAutomaticFolder() const;

private:
    // The save as steps, each ending on the page's checks after its waits: the documents (the
    // marked ones, or the whole filter asked for again), the options, the run, the summary.
    struct SaveChoice;
    // None when a question was declined or a warning said why nothing is saved.
    QCoro::Task<Result<std::optional<SaveChoice>>> chooseWholeFilter(NotesFlowContext context);
    QCoro::Task<Result<std::optional<SaveChoice>>> chooseMarked(QList<FiscalDocumentRow> marked);
    QCoro::Task<std::optional<XmlBatchSaveOptions>> chooseOptions(NotesFlowContext context);
    QCoro::Task<void> showSummary(NotesFlowContext context, XmlBatchSaveResult result,
                                  QString truncationNote);

    NotesBulkSaveUi& m_ui;
    std::function<NotesBulkSaveContext()> m_start;
    ReadSetting m_readSetting;
    WriteSetting m_writeSetting;
};
