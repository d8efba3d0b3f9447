#pragma once

#include <QDialog>
#include <QList>
#include <optional>

#include "models/fiscal_records.h"
#include "screens/notes_screen/document_operations/notes_document_operations.h"

class QPushButton;
class QStandardItemModel;
class QTableView;

// The fiscal events of one document, one line each (Evento, Seq., Protocolo, Data, Mensagem).
// The first event starts selected; "Ver XML" and "Imprimir carta" follow the selected event's
// flags and close the dialog with it. `events` must not be empty.
class EventsDialog : public QDialog {
    Q_OBJECT
public:
    EventsDialog(FiscalDocumentRow document, QList<FiscalDocumentEvent> events, QWidget* parent = nullptr);

    const std::optional<EventActionRequest>& request() const { return m_request; }
    int selectedIndex() const { return m_selected; }
    void select(int index);

    QTableView* table() const { return m_table; }
    QPushButton* viewXmlButton() const { return m_viewXml; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void finish(EventAction action);
    void refreshButtons();

    QList<FiscalDocumentEvent> m_events;
    int m_selected = 0;
    std::optional<EventActionRequest> m_request;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_viewXml = nullptr;
    QPushButton* m_print = nullptr;
};
