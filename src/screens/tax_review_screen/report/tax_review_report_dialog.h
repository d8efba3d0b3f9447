#pragma once

#include <QDialog>
#include <QList>
#include <QPair>

#include <QCoroTask>

#include "models/account_records.h"
#include "models/tax_review_records.h"
#include "screens/tax_review_screen/report/tax_review_pdf_export.h"
#include "screens/tax_review_screen/report/tax_review_report.h"

class QLabel;
class QPushButton;

namespace tax_review {

// "Relatorio de conferencia tributaria": the company, five counter pills, the NCM, profile
// and reform blocks (first 15 groups each), the first 40 products with alerts, "Gerar PDF"
// (which builds and saves the PDF report; see TaxReviewPdfExport) and "OK". Read only.
class TaxReviewReportDialog : public QDialog, private TaxReviewPdfUi {
    Q_OBJECT
public:
    // One block as shown: its title and its rows of group name and count.
    struct BlockView {
        QLabel* title = nullptr;
        QList<QPair<QLabel*, QLabel*>> rows;
    };

    TaxReviewReportDialog(PradelsoCompany company, QList<TaxReviewProduct> products, TaxReviewSummary summary,
                          QWidget* parent = nullptr, LinkOpener opener = openLinkInBrowser,
                          MicrosecondClock clock = systemMicroseconds);

    // Shows the dialog over `parent` and returns when it is closed.
    static QCoro::Task<void> showFor(QWidget* parent, PradelsoCompany company,
                                     QList<TaxReviewProduct> products, TaxReviewSummary summary);

    QLabel* companyLabel() const { return m_company; }
    const QList<QLabel*>& pills() const { return m_pills; }
    const QList<BlockView>& blocks() const { return m_blocks; }
    const QList<QLabel*>& alertLines() const { return m_alertLines; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* okButton() const { return m_ok; }
    TaxReviewPdfExport& pdfExport() { return *m_export; }

private:
    bool isShown() const override;
    void setGenerating(bool generating) override;
    QCoro::Task<void> showSaved(QString message, QString title) override;
    QCoro::Task<void> showError(AppError error) override;
    QCoro::Task<void> showWarning(QString message, QString title) override;

    QWidget* buildContent();

    PradelsoCompany m_companyRecord;
    QList<TaxReviewProduct> m_products;
    TaxReviewSummary m_summary;
    TaxReviewPdfExport* m_export = nullptr;

    QLabel* m_company = nullptr;
    QList<QLabel*> m_pills;
    QList<BlockView> m_blocks;
    QList<QLabel*> m_alertLines;
    QPushButton* m_generate = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace tax_review
