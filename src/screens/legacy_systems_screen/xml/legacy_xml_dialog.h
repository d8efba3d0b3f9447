#pragma once

#include <QDialog>

#include "screens/legacy_systems_screen/xml/legacy_xml_view.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class QToolButton;
class LegacyXmlTreeModel;

// The legacy XML dialog: tag tree, items, total cards and the indented text of one document,
// with a search box. Every view is built once when the dialog opens; a search or a change of
// mode only shows and hides what is there. XML texts are shown as plain text.
class LegacyXmlDialog : public QDialog {
    Q_OBJECT
public:
    // `state` must outlive the dialog.
    LegacyXmlDialog(LegacyXmlView::LegacyXmlViewState* state, QWidget* parent = nullptr);
    ~LegacyXmlDialog() override;

    QLineEdit* searchBox() const { return m_search; }
    QListView* treeView() const { return m_tree; }
    QTableView* itemsView() const { return m_items; }
    QAbstractButton* modeButton(LegacyXmlView::LegacyXmlViewState::Mode mode) const;
    QWidget* currentContent() const;
    QLabel* noticeLabel() const { return m_notice; }
    // The total cards shown for the current query, as their labels.
    QStringList shownTotalLabels() const;
    // The texts of the tree lines shown.
    QStringList shownTreeLines() const;

private:
    void applyQuery(const QString& text);
    void applyMode();
    void applySize();
    void copyXml();

    LegacyXmlView::LegacyXmlViewState* m_state;
    QLineEdit* m_search = nullptr;
    QButtonGroup* m_modes = nullptr;
    QToolButton* m_maximize = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_parseFailure = nullptr;
    QStackedWidget* m_treeStack = nullptr;
    QListView* m_tree = nullptr;
    LegacyXmlTreeModel* m_treeModel = nullptr;
    QStackedWidget* m_itemsStack = nullptr;
    QTableView* m_items = nullptr;
    QStandardItemModel* m_itemsModel = nullptr;
    QStackedWidget* m_totalsStack = nullptr;
    QList<QWidget*> m_cards;
    QPlainTextEdit* m_raw = nullptr;
    QLabel* m_notice = nullptr;
};
