#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/tax_review_records.h"
#include "platform/app_error.h"
#include "platform/link_launcher.h"
#include "screens/tax_review_screen/report/tax_review_report.h"

namespace tax_review {

// What the report generation needs of the dialog that started it.
class TaxReviewPdfUi {
public:
    virtual ~TaxReviewPdfUi() = default;
    // Still shown: only then is the outcome announced.
    virtual bool isShown() const = 0;
    // "Gerar PDF" is off while a report is built and written.
    virtual void setGenerating(bool generating) = 0;
    // A success message; returns when the user closed it.
    virtual QCoro::Task<void> showSaved(QString message, QString title) = 0;
    virtual QCoro::Task<void> showError(AppError error) = 0;
    virtual QCoro::Task<void> showWarning(QString message, QString title) = 0;
};

// Microseconds since the epoch; the report's clock (a fixed one in tests).
using MicrosecondClock = std::function<qint64()>;
qint64 systemMicroseconds();

// Writes the PDF bytes whole to `folder`/`fileName` (the folder is made when missing), or to
// its next free name when a file has it, never over one; the path written. A failure leaves no
// partial file. Any thread.
Result<QString> writeTaxReviewPdf(const QString& folder, const QString& fileName, const QByteArray& pdf);

// Opens a written report with the system's viewer; a blank path opens nothing. Gives the
// launcher's error when no program could be started for it.
std::optional<QString> openTaxReviewPdf(const QString& path, const LinkOpener& opener);

// "Gerar PDF" of the review summary: builds the report off the user-interface thread, saves it
// in "downloads" of the data folder under a time-stamped name and, while the dialog is still
// shown, announces the path and then opens the file (or says where it is when nothing opens it). Owned by the
// dialog (UI thread); the build and the write finish even when the dialog closes meanwhile.
class TaxReviewPdfExport : public QObject {
    Q_OBJECT
public:
    TaxReviewPdfExport(TaxReviewPdfUi& ui, LinkOpener opener = openLinkInBrowser,
                       MicrosecondClock clock = systemMicroseconds, QObject* parent = nullptr);

    bool isGenerating() const { return m_generating; }

    // Ignored while a report is being generated. `dataFolder` empty: the data folder of the
    // installation (LocalDatabase::dataDirectoryPath()).
    QCoro::Task<void> generateTaxReviewPdf(PradelsoCompany company, QList<TaxReviewProduct> products,
                                           TaxReviewSummary summary, QString dataFolder = {});

private:
    TaxReviewPdfUi& m_ui;
    LinkOpener m_opener;
    MicrosecondClock m_clock;
    bool m_generating = false;
};

}  // namespace tax_review
