/*
 * Makes PDF views by calling the module's exported entry; a null entry gives a null view, with no
 * call made.
 */
#include "qt_pdf_view.h"

QtPdfViewFactory::QtPdfViewFactory(QString modulePath)
    : m_module(std::move(modulePath), "pdfview", "ovrin_create_pdf_view") {}

std::unique_ptr<PdfView> QtPdfViewFactory::create(QWidget* parent) {
    using Create = PdfView* (*)(QWidget*);
    const auto make = reinterpret_cast<Create>(m_module.entry());
    return std::unique_ptr<PdfView>(make ? make(parent) : nullptr);
}
