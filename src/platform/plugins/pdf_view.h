#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

// A view of one PDF file's pages, one under the other, drawn by the host. Header-only (see
// window_manager.h).
class PdfView {
public:
    virtual ~PdfView() = default;
    // The widget to put in a layout; owned by the view.
    virtual QWidget* widget() = 0;
    // Opens the file, its pages as wide as the view. Empty when it opened, else why not (a
    // technical text for the failure's detail).
    virtual QString open(const QString& path) = 0;
    // The ground around the pages: a colour as "#rrggbb".
    virtual void setGround(const QString& colour) = 0;

    // The zoom: the pages at their printed size times zoomPercent() / 100.
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    // Back to pages as wide as the view, which they keep when the view is resized.
    virtual void fitToWidth() = 0;
    virtual bool fitsWidth() const = 0;
    virtual int zoomPercent() const = 0;
    // Called after every change of zoomPercent(), a resize's too.
    virtual void setZoomChangedHandler(std::function<void()> handler) = 0;

    // Asks for a printer with the system's print dialog over `parent` and prints the pages
    // chosen there, away from the user-interface thread. `done` is called on the user-interface
    // thread once it ended: an empty text when printed or cancelled, else why it failed. It is
    // not called once the view is gone. `documentName` names the print job, and the print
    // dialog offers it as the file name of a print to a file: give a safe file name.
    virtual void print(QWidget* parent, const QString& documentName, std::function<void(QString)> done) = 0;
};

class PdfViewFactory {
public:
    virtual ~PdfViewFactory() = default;
    // None where PDFs cannot be drawn.
    virtual std::unique_ptr<PdfView> create(QWidget* parent) = 0;
};
