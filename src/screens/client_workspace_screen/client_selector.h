#pragma once

#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include "models/account_records.h"

class ClientWorkspaceState;

class QToolButton;

namespace detail {
// The search field: a click into it selects the whole text while it shows the selected
// company's label, so typing replaces it.
class ClientSearchField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::function<bool()> selectAllOnClick;

signals:
    // `byUser`: a click, Tab or a shortcut brought the focus, not the window's activation.
    void focusChanged(bool focused, bool byUser);
    void escapePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
}  // namespace detail

// The search field of the top bar with its list of matching companies. It keeps no state
// of its own: the text is rewritten by the workspace's selection operations, and the
// filter and picks go to the workspace state.
class ClientSelector : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxOptions = 80;

    explicit ClientSelector(ClientWorkspaceState& state, QWidget* parent = nullptr);
    ~ClientSelector() override;

    void setCompact(bool compact);

    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* openAllButton() const { return m_openAll; }
    // The option list; null until it first opened.
    QListWidget* optionList() const { return m_options.data(); }
    bool optionsVisible() const;
    // The companies of the open list, in order.
    const QList<PradelsoCompany>& offered() const { return m_offered; }

    // Picks an offered company as a click on its tile does.
    void pick(PradelsoCompany company);
    void openAllCompanies();

private:
    void onTextEdited(const QString& text);
    void onReturnPressed();
    void syncFromState();
    void refreshOptions();
    void hideOptions();
    // A press anywhere but on the list or the field closes the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

    ClientWorkspaceState& m_state;
    detail::ClientSearchField* m_field = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_openAll = nullptr;
    QPointer<QListWidget> m_options;
    QList<PradelsoCompany> m_offered;
};
