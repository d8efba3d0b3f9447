#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class WebView;

// Shows a framing page written by PdfViewer::writeViewerFiles in the web-view plugin's viewer
// mode. When there is no such view, or the page does not load, the dialog stays open with a
// selectable text naming where the PDF was saved. "OK" closes it; the view goes with it.
class PdfViewerDialog : public QDialog {
    Q_OBJECT
public:
    PdfViewerDialog(QString title, QUrl pageUrl, QString pdfPath, QWidget* parent = nullptr);
    ~PdfViewerDialog() override;

    bool isLoading() const { return m_loading; }
    const QString& errorText() const { return m_error; }
    WebView* webView() const { return m_webView.get(); }
    QPushButton* okButton() const { return m_ok; }
    QLabel* titleLabel() const { return m_title; }

    // The failure text for a technical detail.
    static QString failureText(const QString& pdfPath, const QString& detail);

private:
    void initialize();
    void finishLoading(bool ok);
    void fail(const QString& detail);

    QString m_titleText;
    QUrl m_pageUrl;
    QString m_pdfPath;
    bool m_loading = true;
    QString m_error;
    std::unique_ptr<WebView> m_webView;
    QLabel* m_title = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPlainTextEdit* m_errorView = nullptr;
    QPushButton* m_ok = nullptr;
};
