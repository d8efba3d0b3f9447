#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QTimer>
#include <QWidget>

// The drawn pieces of the support chat host. Colours are the chat's own, not the theme's.
inline const QColor kSupportChatColor(0x0D, 0x7C, 0x66);

// Round 54-pixel button with a headset, "Atendimento Ovrin".
class SupportChatBubble : public QAbstractButton {
public:
    explicit SupportChatBubble(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Round 32-pixel close button, "Minimizar atendimento".
class SupportChatCloseButton : public QAbstractButton {
public:
    explicit SupportChatCloseButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// White rounded frame in the chat colour; its children sit 3 pixels inside.
class SupportChatPanel : public QWidget {
public:
    explicit SupportChatPanel(QWidget* parent);
    static constexpr int kInset = 3;
    static constexpr int kInnerRadius = 11;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Light grey rounded area behind the status text.
class SupportChatPlaceholder : public QWidget {
public:
    explicit SupportChatPlaceholder(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A turning arc; the timer runs only while shown.
class SupportChatSpinner : public QWidget {
public:
    explicit SupportChatSpinner(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};
