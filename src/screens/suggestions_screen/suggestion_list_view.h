#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <optional>

#include "models/suggestion_records.h"

// The board's list: the suggestions in the server's order, one painted tile each; the tile
// whose id is the selected one is highlighted.
class SuggestionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(const QList<PradelsoSuggestion>& items, std::optional<qint64> selectedId);
    void setSelectedId(std::optional<qint64> selectedId);
    const PradelsoSuggestion& at(int row) const { return m_items.at(row); }
    bool isSelectedRow(int row) const { return m_selectedId && m_items.at(row).id == *m_selectedId; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<PradelsoSuggestion> m_items;
    std::optional<qint64> m_selectedId;
};

class SuggestionTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The description as typed, in at most two lines of `width`: its own line breaks start a
    // new line, long lines wrap at a blank, and whatever does not fit ends in an ellipsis.
    static QStringList descriptionLines(const QString& description, const QFontMetrics& metrics, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Emits `opened` for a tap (a double tap opens once too).
class SuggestionListView : public QListView {
    Q_OBJECT
public:
    explicit SuggestionListView(QWidget* parent = nullptr);
    SuggestionListModel* suggestionModel() const { return m_model; }

signals:
    void opened(const PradelsoSuggestion& suggestion);

private:
    SuggestionListModel* m_model = nullptr;
};
