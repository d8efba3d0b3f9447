#include "screens/tax_review_screen/report/tax_review_pdf_export.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

#include <QCoroFuture>

#include "local_database/local_database.h"
#include "platform/local_time_stamp.h"
#include "platform/text_rules.h"
#include "platform/whole_file.h"
#include "platform/worker_pool.h"
#include "screens/async_scope.h"
#include "screens/tax_review_screen/report/tax_review_pdf.h"

namespace tax_review {

namespace {

QDateTime localTimeOf(qint64 microseconds) {
    return QDateTime::fromMSecsSinceEpoch(microseconds / 1000, Qt::LocalTime);
}

}  // namespace

qint64 systemMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Result<QString> writeTaxReviewPdf(const QString& folder, const QString& fileName, const QByteArray& pdf) {
    const QString folderError = QStringLiteral("Nao foi possivel criar a pasta de downloads: %1").arg(folder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return fail(AppError::storage(folderError));
    const QString path = QDir(folder).filePath(fileName);
    const Result<QString> written =
        writeNewFile(path, pdf, QStringLiteral("Nao foi possivel salvar o PDF em %1").arg(path));
    if (!written)
        return fail(written.error());
    return QDir::toNativeSeparators(*written);
}

std::optional<QString> openTaxReviewPdf(const QString& path, const LinkOpener& opener) {
    if (trimText(path).isEmpty() || !opener)
        return std::nullopt;
    return opener(path);
}

TaxReviewPdfExport::TaxReviewPdfExport(TaxReviewPdfUi& ui, LinkOpener opener, MicrosecondClock clock,
                                       QObject* parent)
    : QObject(parent),
      m_ui(ui),
      m_opener(opener ? std::move(opener) : LinkOpener(openLinkInBrowser)),
      m_clock(clock ? std::move(clock) : MicrosecondClock(systemMicroseconds)) {}

QCoro::Task<void> TaxReviewPdfExport::generateTaxReviewPdf(PradelsoCompany company,
                                                           QList<TaxReviewProduct> products,
                                                           TaxReviewSummary summary, QString dataFolder) {
    if (m_generating)
        co_return;
    const AsyncScope scope(this);
    m_generating = true;
    m_ui.setGenerating(true);

    const QString folder = QDir(dataFolder.isEmpty() ? LocalDatabase::dataDirectoryPath() : dataFolder)
                               .filePath(QStringLiteral("downloads"));
    const MicrosecondClock clock = m_clock;
    // Everything from the bytes to the renamed file runs on a worker, so it ends even when
    // the dialog is gone by then.
    auto work = [company = std::move(company), products = std::move(products), summary = std::move(summary),
                 folder, clock]() -> Result<QString> {
        const QDateTime generatedAt = localTimeOf(clock());
        Result<QByteArray> pdf = buildTaxReviewPdf(company, products, summary, generatedAt);
        if (!pdf)
            return fail(pdf.error());
        const qint64 now = clock();
        const QString stamp = formatLocalTimeStamp(localTimeOf(now), static_cast<int>(now % 1000));
        return writeTaxReviewPdf(folder, taxReviewPdfFileName(company.document, stamp), *pdf);
    };
    QFuture<Result<QString>> running = QtConcurrent::run(workerPool(), std::move(work));
    Result<QString> written = co_await running;
    if (!scope)
        co_return;
    m_generating = false;
    m_ui.setGenerating(false);
    if (!m_ui.isShown())
        co_return;
    if (!written) {
        co_await m_ui.showError(written.error());
        co_return;
    }
    const QString path = *written;
    const LinkOpener opener = m_opener;
    const QString saved = QStringLiteral("PDF gerado em:\n%1").arg(path);
    co_await m_ui.showSaved(saved, QStringLiteral("Relatorio tributario"));
    // Where no program opens PDFs the user is told where the file is, never the launcher's text.
    if (openTaxReviewPdf(path, opener) && scope && m_ui.isShown())
        co_await m_ui.showWarning(noProgramOpenedFileText(path), QStringLiteral("Relatorio tributario"));
}

}  // namespace tax_review
