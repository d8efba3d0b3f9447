#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QString>

class QLabel;
class QPushButton;

// The kinds of message, each with its outline icon and colour.
enum class AppMessageKind { Info, Success, Warning, Error, Question };

// One button of the dialog, without the value the caller attaches to it.
struct AppMessageButton {
    QString label;
    bool primary = false;    // the filled button; always asks for the focus
    bool autofocus = false;  // a button that is not primary asks for the focus
    // Takes the focus, and so Enter, before any other button: where the primary button would
    // start a larger job than the user asked for.
    bool keyboardDefault = false;
};

// The modal dialog behind showAppMessage: icon and title, the message wrapped at 460 px, and
// the buttons in the order given, on every platform. All texts are plain text. A keyboard
// default button gets the focus, else the first button that asks for it; Tab follows the
// button order.
class AppMessageDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMessageMaxWidth = 460;
    static constexpr int kIconSize = 24;

    AppMessageDialog(AppMessageKind kind, const QString& title, const QString& message,
                     QList<AppMessageButton> buttons, QWidget* parent = nullptr);

    // The index of the pressed button, or -1 when the dialog was closed otherwise.
    int chosenIndex() const { return m_chosen; }

    AppMessageKind kind() const { return m_kind; }
    QList<QPushButton*> buttons() const { return m_buttons; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }

    static QColor kindColour(AppMessageKind kind);
    static QPixmap kindIcon(AppMessageKind kind, qreal devicePixelRatio = 1.0);

private:
    AppMessageKind m_kind;
    int m_chosen = -1;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QList<QPushButton*> m_buttons;
};
