#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The two panels of the login screen. They hold no state of their own: the screen sets what
// they show and connects their controls to the controller's actions.

// The accent of the brand panel: one for a dark theme, one for a light one.
QColor loginAccentFor(const QWidget* widget);

// Icon, semi-bold title and a smaller muted line under it.
class FeatureLine : public QWidget {
    Q_OBJECT
public:
    FeatureLine(const QIcon& icon, const QString& title, const QString& text, const QColor& accent,
                QWidget* parent = nullptr);
};

// "Ajuda e treinamento" with its "Abrir ajuda" button, which is never disabled.
class HelpTrainingPanel : public QFrame {
    Q_OBJECT
public:
    HelpTrainingPanel(const QColor& accent, QWidget* parent = nullptr);
    QPushButton* helpButton() const { return m_help; }

private:
    QPushButton* m_help = nullptr;
};

// The product's name, two feature lines, the help box, the busy bar and the version.
class BrandPanel : public QFrame {
    Q_OBJECT
public:
    explicit BrandPanel(QWidget* parent = nullptr);
    void setBusy(bool busy);

    QPushButton* helpButton() const { return m_helpPanel->helpButton(); }
    QProgressBar* busyBar() const { return m_busyBar; }
    QLabel* versionLabel() const { return m_version; }

private:
    HelpTrainingPanel* m_helpPanel = nullptr;
    QProgressBar* m_busyBar = nullptr;
    QLabel* m_version = nullptr;
};

// "Acesso fiscal": identifier, password, remember box and the three buttons.
class LoginPanel : public QFrame {
    Q_OBJECT
public:
    explicit LoginPanel(QWidget* parent = nullptr);
    // Disables the fields, the box and the buttons, and names the login button accordingly.
    void setBusy(bool busy);

    QLineEdit* identifierField() const { return m_identifier; }
    QLineEdit* passwordField() const { return m_password; }
    QCheckBox* rememberBox() const { return m_remember; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* registerButton() const { return m_register; }
    QPushButton* exitButton() const { return m_exit; }

private:
    QLineEdit* m_identifier = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_register = nullptr;
    QPushButton* m_exit = nullptr;
};
