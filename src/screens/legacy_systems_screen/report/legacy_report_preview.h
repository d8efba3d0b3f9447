#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "screens/legacy_systems_screen/report/legacy_fiscal_report_data.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;

// One section of the legacy report preview: its title over a bordered box holding the table
// (cells on one line, cut with an ellipsis at 220 px, "-" for an empty cell), or the text
// "Sem dados para este agrupamento." when there are no rows.
class LegacyPreviewSection : public QWidget {
    Q_OBJECT
public:
    LegacyPreviewSection(QString title, QStringList headers, QList<QStringList> rows, bool compact,
                         QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // None for a section without rows.
    QTableView* table() const { return m_table; }
    QLabel* emptyLabel() const { return m_empty; }

private:
    QLabel* m_title = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_empty = nullptr;
};

// The legacy report in place of the document grid: a header bar with the filters line,
// "Notas" (back to the grid) and "Abrir PDF" (enabled when the report has a file), over the
// sections: the diagnostics when there are any (every row), then the five tables.
class LegacyFiscalReportPreview : public QFrame {
    Q_OBJECT
public:
    LegacyFiscalReportPreview(std::shared_ptr<const LegacyReport::LegacyFiscalReportData> report,
                              bool compact, std::function<void()> onShowDocuments,
                              std::function<void()> onOpenPdf, QWidget* parent = nullptr);

    const LegacyReport::LegacyFiscalReportData& report() const { return *m_report; }
    // The red PDF icon at the start of the header bar.
    QLabel* pdfIcon() const { return m_pdfIcon; }
    QLabel* filtersLabel() const { return m_filters; }
    QPushButton* notesButton() const { return m_notes; }
    QPushButton* openPdfButton() const { return m_openPdf; }
    const QList<LegacyPreviewSection*>& sections() const { return m_sections; }

private:
    std::shared_ptr<const LegacyReport::LegacyFiscalReportData> m_report;
    QLabel* m_pdfIcon = nullptr;
    QLabel* m_filters = nullptr;
    QPushButton* m_notes = nullptr;
    QPushButton* m_openPdf = nullptr;
    QList<LegacyPreviewSection*> m_sections;
};

// Seven chips over the report in place of the grid's totalizers: "Documentos", "Itens",
// "Produtos", "Total geral", "ICMS", "PIS/COFINS" and "Quebras" (the gaps of every numbering
// group added up). Scrolls sideways.
class LegacyReportSummaryStrip : public QWidget {
    Q_OBJECT
public:
    LegacyReportSummaryStrip(const LegacyReport::LegacyFiscalReportData& report, bool compact,
                             QWidget* parent = nullptr);

    // (value, label) of each chip, in order.
    const QList<std::pair<QString, QString>>& chips() const { return m_chips; }
    const QList<QLabel*>& chipLabels() const { return m_labels; }

private:
    QList<std::pair<QString, QString>> m_chips;
    QList<QLabel*> m_labels;
};
