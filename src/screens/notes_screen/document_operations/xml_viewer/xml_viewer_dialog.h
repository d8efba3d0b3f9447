#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>
#include <QDialog>

#include "screens/notes_screen/document_operations/xml_viewer/xml_viewer_state.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class XmlItemsModel;
class XmlScrollableText;
class XmlTreeModel;
class XmlTreeView;
class QTreeView;

// The modal viewer of one fiscal XML: the element tree with the selected element's fields
// and snippet, the items grid, the totals cards and the re-indented text, a search over
// the tree and the items, the copy button. Reads the XML once when made; never changes it.
// A text that cannot be read shows the reading failure instead of the views.
class XmlViewerDialog : public QDialog {
    Q_OBJECT
public:
    XmlViewerDialog(QString title, QString xml, bool showUnauthorizedWarning, QWidget* parent = nullptr);
    ~XmlViewerDialog() override;

    const XmlViewerState& state() const { return m_state; }
    // The screen size the enlarged size is worked out from; the dialog's screen by default.
    void setScreenSizeSource(std::function<QSize()> source);
    QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTitleBar(const QString& title);
    QWidget* buildToolbar();
    QWidget* buildWarningBar();
    QWidget* buildTreePanel();
    QWidget* buildStructurePanel();
    QWidget* buildItemsPanel();
    QWidget* buildTotalsPanel();
    QWidget* buildParseError();

    void applySize();
    void showMode();
    void searchChanged(const QString& text);
    void applyTreeExpansion();
    void refreshTreeCount();
    void refreshStructure();
    void refreshItems();
    void openItemDetails();
    void selectTreeNode(int nodeIndex);

    XmlViewerState m_state;
    std::function<QSize()> m_screenSize;
    bool m_applyingExpansion = false;

    QWidget* m_content = nullptr;
    QToolButton* m_maximizeButton = nullptr;
    QLineEdit* m_search = nullptr;
    QButtonGroup* m_modes = nullptr;
    QStackedWidget* m_body = nullptr;
    QStackedWidget* m_panels = nullptr;
    QWidget* m_splitPage = nullptr;

    XmlTreeModel* m_treeModel = nullptr;
    XmlTreeView* m_tree = nullptr;
    QStackedWidget* m_treeStack = nullptr;
    QLabel* m_treeCount = nullptr;

    QStackedWidget* m_structureStack = nullptr;
    QWidget* m_structureColorBar = nullptr;
    QLabel* m_structureName = nullptr;
    QLabel* m_structurePath = nullptr;
    QVBoxLayout* m_chipHolder = nullptr;
    QScrollArea* m_fieldsArea = nullptr;
    XmlScrollableText* m_snippet = nullptr;
    int m_snippetNodeIndex = -1;

    QStackedWidget* m_itemsStack = nullptr;
    XmlItemsModel* m_itemsModel = nullptr;
    QTreeView* m_itemsView = nullptr;

    XmlScrollableText* m_rawXml = nullptr;
    bool m_rawXmlFilled = false;
};

// Opens the viewer modally over `parent` and waits until it is closed.
QCoro::Task<void> showXmlViewer(QWidget* parent, QString title, QString xml, bool showUnauthorizedWarning);
