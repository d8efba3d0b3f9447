#pragma once

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <memory>

#include "widgets/material_icons.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class WebView;

// Shows a framing page written by PdfViewer::writeViewerFiles in the web-view plugin's viewer
// mode. When there is no such view, or the page does not load, the dialog stays open with a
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
    };
    // The legacy module's DANFE viewer.
    static Look legacyDanfeLook();

    PdfViewerDialog(QString title, QUrl pageUrl, QString pdfPath, QWidget* parent = nullptr);
    PdfViewerDialog(QString title, QUrl pageUrl, QString pdfPath, Look look, QWidget* parent = nullptr);
    ~PdfViewerDialog() override;

    bool isLoading() const { return m_loading; }
    const QString& errorText() const { return m_error; }
    WebView* webView() const { return m_webView.get(); }
    QPushButton* okButton() const { return m_ok; }
    QLabel* titleLabel() const { return m_title; }

    QLabel* iconLabel() const { return m_icon; }

    // The failure text for a technical detail, opened by `lead` (empty: the viewer's own).
    static QString failureText(const QString& pdfPath, const QString& detail, const QString& lead = {});

private:
    void initialize();
    void finishLoading(bool ok);
    void fail(const QString& detail);

    QString m_titleText;
    QUrl m_pageUrl;
    QString m_pdfPath;
    Look m_look;
    bool m_loading = true;
    QString m_error;
    std::unique_ptr<WebView> m_webView;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPlainTextEdit* m_errorView = nullptr;
    QPushButton* m_ok = nullptr;
};
