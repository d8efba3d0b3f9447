#pragma once

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>

#include <QCoroTask>

#include "pdf_viewer_files/pdf_viewer_files.h"
#include "widgets/material_icons.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class PdfView;

// Shows a PDF file through the PDF-view plugin, under a header bar of its own drawn in the
// module's PdfViewer::PageLook (the title on the look's colours), with zoom and print beside the
// title. When there is no such view, or the file does not open, the dialog stays open with a
// selectable text naming where the PDF was saved. "OK" closes it; the view goes with it.
// Its content asks for 1060 x 720 (or the look's size) and gives way on a smaller screen.
class PdfViewerDialog : public QDialog {
    Q_OBJECT
public:
    // What one module's viewer says and shows differently.
    struct Look {
        MaterialIcon icon = MaterialIcon::ReceiptLong;  // beside the title
        QString failureLead;                            // empty: the viewer's own sentence
        // The dialog's size for a work area of the given size; none: the content's 1060 x 720.
        QSize (*sizeFor)(QSize workArea) = nullptr;
        // The header bar and the ground around the pages.
        PdfViewer::PageLook page;
    };
    // The legacy module's DANFE viewer.
    static Look legacyDanfeLook();

    PdfViewerDialog(QString title, QString pdfPath, QWidget* parent = nullptr);
    PdfViewerDialog(QString title, QString pdfPath, Look look, QWidget* parent = nullptr);
    ~PdfViewerDialog() override;

    bool isLoading() const { return m_loading; }
    const QString& errorText() const { return m_error; }
    PdfView* pdfView() const { return m_view.get(); }
    QPushButton* okButton() const { return m_ok; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* iconLabel() const { return m_icon; }
    // The header bar over the pages and what it holds.
    QWidget* headerBar() const { return m_header; }
    QLabel* headerTitle() const { return m_headerTitle; }
    QLabel* zoomLabel() const { return m_zoom; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* fitWidthButton() const { return m_fitWidth; }
    QToolButton* printButton() const { return m_print; }

    // The failure text for a technical detail, opened by `lead` (empty: the viewer's own).
    static QString failureText(const QString& pdfPath, const QString& detail, const QString& lead = {});

private:
    void initialize();
    void fail(const QString& detail);
    void showZoom();
    void print();
    QWidget* makeHeader();

    QString m_titleText;
    QString m_pdfPath;
    Look m_look;
    bool m_loading = true;
    QString m_error;
    std::unique_ptr<PdfView> m_view;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_viewPage = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_zoom = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_fitWidth = nullptr;
    QToolButton* m_print = nullptr;
    QPlainTextEdit* m_errorView = nullptr;
    QPushButton* m_ok = nullptr;
};

// The one way a page shows a PDF: the viewer over `parent` for the file at `pdfPath`, titled
// `title`, in `look`. Returns when it has closed and deletes it later; touches nothing of the
// caller after the wait.
QCoro::Task<void> showPdfViewerOver(QWidget* parent, QString title, QString pdfPath,
                                    PdfViewerDialog::Look look = {});
