#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

#include "models/suggestion_records.h"

class FlowLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SuggestionImageLoader;
class SuggestionsBoardState;

// The right-hand (or lower) part of the board: the shown suggestion with its counts and
// like button, its rendered description, images, requester and history, and the comment
// bar. Redraws from the board's state; its controls start the state's flows.
class SuggestionDetailPanel : public QFrame {
    Q_OBJECT
public:
    SuggestionDetailPanel(SuggestionsBoardState& state, SuggestionImageLoader& images,
                          QWidget* parent = nullptr);

    void refresh();

    QLabel* titleLabel() const { return m_title; }
    QPushButton* likeButton() const { return m_like; }
    QPlainTextEdit* commentField() const { return m_comment; }
    QPushButton* sendButton() const { return m_send; }
    QProgressBar* progressBar() const { return m_progress; }
    QWidget* content() const { return m_content; }

private:
    void rebuildContent();
    void fitCommentField();

    SuggestionsBoardState& m_state;
    SuggestionImageLoader& m_images;
    QWidget* m_empty = nullptr;
    QWidget* m_main = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_infoBox = nullptr;
    FlowLayout* m_infos = nullptr;
    QPushButton* m_like = nullptr;
    QProgressBar* m_progress = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QPlainTextEdit* m_comment = nullptr;
    QPushButton* m_send = nullptr;
    qint64 m_shownId = -1;
};
