#pragma once

#include <QString>
#include <memory>

#include "lazy_module.h"
#include "platform/plugins/pdf_view.h"

// PDF views on Qt PDF (QPdfDocument, QPdfView) with printing through Qt Print Support, in a
// module of their own (data/pdfview.so beside the program) that the first create() loads: a
// session that shows no PDF pays nothing for them. The pages are drawn on a thread of the
// view's, so a large document never holds the window; Ctrl with the wheel zooms.
//
// create() gives null when the module can't be loaded (the reason goes to standard error).
class QtPdfViewFactory : public PdfViewFactory {
public:
    // `modulePath` empty: data/pdfview.so (data/pdfview.dll) beside the program.
    explicit QtPdfViewFactory(QString modulePath = {});
    std::unique_ptr<PdfView> create(QWidget* parent) override;

private:
    LazyModule m_module;
};
