/*
 * Test doubles for the PDF view plugin. FakePdfView records the paths it opens, the document names
 * it prints and the ground colour it is given, and lets a test end a print or change the fitting
 * width. FakePdfViewFactory gives each new view its openFailure and keeps a pointer to the last
 * view it made, so a test can reach the view a dialog created. Every zoom goes through zoomTo,
 * which sets percent and fits before it calls the change handler, so the handler reads the new
 * values.
 */
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/plugins/pdf_view.h"

// A PDF view that records what it is asked; the test scripts how an opening and a print end.
class FakePdfView : public PdfView {
public:
    // The widget is a child of parent. The QPointer becomes null if the parent deletes the widget
    // first, so the destructor then deletes nothing.
    explicit FakePdfView(QWidget* parent) : m_widget(new QWidget(parent)) {}
    ~FakePdfView() override { delete m_widget.data(); }

    QWidget* widget() override { return m_widget; }
    QString open(const QString& path) override {
        opened.append(path);
        // An empty openFailure means the file opened; any other text is the reason the dialog
        // shows.
        return openFailure;
    }
    void setGround(const QString& colour) override { ground = colour; }
    // From the starting 87, one zoomIn gives 112 and turns fitting off; zoomOut works the same way
    // with -25.
    void zoomIn() override { zoomTo(percent + 25, false); }
    void zoomOut() override { zoomTo(percent - 25, false); }
    void fitToWidth() override { zoomTo(fitPercent, true); }
    bool fitsWidth() const override { return fits; }
    int zoomPercent() const override { return percent; }
    void setZoomChangedHandler(std::function<void()> handler) override { m_zoomChanged = std::move(handler); }
    // Only the last done callback is kept, so a second print before finishPrint replaces the first
    // one.
    void print(QWidget*, const QString& documentName, std::function<void(QString)> done) override {
        printed.append(documentName);
        m_printDone = std::move(done);
    }

    // Ends the last print as the host would.
    void finishPrint(const QString& failure) {
        // With no print started this does nothing; the callback is kept, so a second call runs it
        // again.
        if (m_printDone)
            m_printDone(failure);
    }
    // The view's width changed while it fits the pages to it.
    void resizeTo(int newFitPercent) {
        fitPercent = newFitPercent;
        // The zoom follows the new width only while fitting. After zoomIn or zoomOut, only
        // fitPercent changes.
        if (fits)
            zoomTo(fitPercent, true);
    }

    QString openFailure;
    QStringList opened;
    QStringList printed;
    QString ground;
    int percent = 87;
    int fitPercent = 87;
    bool fits = true;

private:
    void zoomTo(int newPercent, bool fit) {
        percent = newPercent;
        fits = fit;
        if (m_zoomChanged)
            m_zoomChanged();
    }
    QPointer<QWidget> m_widget;
    std::function<void()> m_zoomChanged;
    std::function<void(QString)> m_printDone;
};

class FakePdfViewFactory : public PdfViewFactory {
public:
    std::unique_ptr<PdfView> create(QWidget* parent) override {
        auto view = std::make_unique<FakePdfView>(parent);
        // This is copied when the view is created, so a test must set factory->openFailure before
        // the dialog makes its view.
        view->openFailure = openFailure;
        // last is a raw pointer to a view the caller now owns, and it dangles once that view is
        // destroyed.
        last = view.get();
        return view;
    }
    QString openFailure;
    FakePdfView* last = nullptr;
};
