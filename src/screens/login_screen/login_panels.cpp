/*
 * Builds the widgets of the login screen's two cards: the brand card, with its feature lines, help
 * box, busy bar and version, and the login card, with its fields and buttons. The helpers in the
 * anonymous namespace make themed plain-text labels, muted labels and tinted icon tiles, so every
 * panel shares one look. BrandPanel works out the accent once and passes it down to its feature
 * lines and help box. After construction the panels only hand out their controls through getters
 * and react to setBusy, which shows the busy bar on the brand side and disables the inputs on the
 * login side.
 */
#include "screens/login_screen/login_panels.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/app_version.h"
#include "screens/login_screen/no_paste_line_edit.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/ovrin_pradelso_theme.h"
#include "theme/theme_style.h"

namespace {

// Plain-text format keeps characters that look like markup from being read as rich text. The font
// is the theme's font at the given pixel size, with only the weight changed. The label is created
// with the given parent, so Qt owns and deletes it.
QLabel* textLabel(const QString& text, int pixelSize, QWidget* parent, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = OvrinPradelsoTheme::font(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// The muted colour comes from the palette of the parent the label is placed in, not from the new
// label, so the shade follows that widget's theme.
QLabel* mutedLabel(const QString& text, int pixelSize, QWidget* parent) {
    QLabel* label = textLabel(text, pixelSize, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, OvrinPradelsoPalette::of(parent).textMuted);
    label->setPalette(palette);
    return label;
}

// At most two lines; longer texts are cut by the height. Word wrap needs a height cap to
// stay at two lines, and Qt's labels do not elide wrapped text.
void limitToTwoLines(QLabel* label) {
    label->setWordWrap(true);
    // The cap is two line spacings plus 2 pixels of slack; for example, a line spacing of 17 gives
    // a maximum height of 36.
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2 + 2);
}

// The pixmap is 14 pixels smaller than the tile, leaving 7 pixels on each side; for example, a
// 40-pixel tile holds a 26-pixel icon.
QLabel* iconTile(const QIcon& icon, const QColor& accent, int size, QWidget* parent) {
    auto* tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(icon.pixmap(size - 14, size - 14));
    QColor tint = accent;
    // An alpha of 30 out of 255 turns the accent into a faint wash behind the icon. HexArgb keeps
    // that alpha in the style-sheet colour, which the default HexRgb name would drop.
    tint.setAlpha(30);
    tile->setStyleSheet(
        QStringLiteral("background-color: %1; border-radius: 8px;").arg(tint.name(QColor::HexArgb)));
    return tile;
}

}  // namespace

// A lightness below 128, half of QColor's 0 to 255 range, counts as a dark theme. Dark themes get
// the fixed lighter red, and light themes get kBrandRed.
QColor loginAccentFor(const QWidget* widget) {
    const bool dark = OvrinPradelsoPalette::of(widget).background.lightness() < 128;
    return dark ? QColor::fromRgb(0xF2, 0x78, 0x7C) : QColor::fromRgba(kBrandRed);
}

FeatureLine::FeatureLine(const QIcon& icon, const QString& title, const QString& text, const QColor& accent,
                         QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Top alignment keeps the tile beside the title when the description wraps onto several lines.
    // The text column takes stretch 1, so it gets all the width that is left.
    row->addWidget(iconTile(icon, accent, 40, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(textLabel(title, 15, this, QFont::DemiBold));
    QLabel* line = mutedLabel(text, 13, this);
    // Unlike the help box and the subtitle, this line wraps with no height cap, so a long
    // description makes the row taller.
    line->setWordWrap(true);
    column->addWidget(line);
    row->addLayout(column, 1);
}

HelpTrainingPanel::HelpTrainingPanel(const QColor& accent, QWidget* parent) : QFrame(parent) {
    ThemeStyle::markCard(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    const QIcon helpIcon = style()->standardIcon(QStyle::SP_DialogHelpButton);
    // The same standard help icon appears in the tile and on the button.
    row->addWidget(iconTile(helpIcon, accent, 36, this), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(textLabel(QStringLiteral("Ajuda e treinamento"), 15, this, QFont::DemiBold));
    QLabel* line =
        mutedLabel(QStringLiteral("Roteiro com XML antigo, erros, filtros e relatorios."), 13, this);
    limitToTwoLines(line);
    column->addWidget(line);
    row->addLayout(column, 1);
    m_help = new QPushButton(helpIcon, QStringLiteral("Abrir ajuda"), this);
    ThemeStyle::setButtonVariant(m_help, ThemeStyle::ButtonVariant::Filled);
    // Outside a dialog, Enter on the focused button presses it only when autoDefault is set.
    m_help->setAutoDefault(true);
    row->addWidget(m_help, 0, Qt::AlignVCenter);
}

BrandPanel::BrandPanel(QWidget* parent) : QFrame(parent) {
    ThemeStyle::markCard(this);
    // The accent is read from the parent when there is one, so the light or dark choice follows
    // the container the panel is placed in.
    const QColor accent = loginAccentFor(parent ? parent : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    QLabel* badge = textLabel(QStringLiteral("Ovrin"), 15, this, QFont::Bold);
    badge->setFixedSize(54, 54);
    badge->setAlignment(Qt::AlignCenter);
    // The brand red in both themes: white on the gray theme's lighter accent cannot be read.
    badge->setStyleSheet(QStringLiteral("background-color: %1; color: white; border-radius: 12px;")
                             .arg(QColor::fromRgba(kBrandRed).name()));
    header->addWidget(badge, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(QStringLiteral("Ovrin Pradelso"), 24, this, QFont::Bold));
    QLabel* subtitle =
        mutedLabel(QStringLiteral("Modulo fiscal para empresas e escritorios contabeis"), 14, this);
    limitToTwoLines(subtitle);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // The stretches above and below the feature lines and help box centre them vertically, and the
    // busy bar and version stay at the bottom.
    column->addStretch(1);
    column->addWidget(
        new FeatureLine(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Gestao de Notas"),
                        QStringLiteral("XML, DANFE, eventos, rejeicoes e numeracao."), accent, this));
    column->addWidget(
        new FeatureLine(style()->standardIcon(QStyle::SP_DirIcon), QStringLiteral("Conferencia fiscal"),
                        QStringLiteral("Relatorios, quebras e tributacao de produtos."), accent, this));
    m_helpPanel = new HelpTrainingPanel(accent, this);
    column->addWidget(m_helpPanel);
    column->addStretch(1);

    m_busyBar = new QProgressBar(this);
    // A range of 0 to 0 makes an indeterminate bar that animates with no progress value. With a
    // height of 3 and a transparent background, only the moving chunk shows, in the accent colour.
    m_busyBar->setRange(0, 0);
    m_busyBar->setTextVisible(false);
    m_busyBar->setFixedHeight(3);
    m_busyBar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                            "QProgressBar::chunk { background-color: %1; }")
                                 .arg(accent.name()));
    // The bar stays hidden until setBusy(true).
    m_busyBar->setVisible(false);
    column->addWidget(m_busyBar);
    m_version = mutedLabel(QStringLiteral("Versao ") + appVersionWithBuild(), 12, this);
    column->addWidget(m_version);
}

void BrandPanel::setBusy(bool busy) {
    m_busyBar->setVisible(busy);
}

LoginPanel::LoginPanel(QWidget* parent) : QFrame(parent) {
    ThemeStyle::markCard(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);

    column->addWidget(textLabel(QStringLiteral("Acesso fiscal"), 22, this, QFont::Bold));
    column->addSpacing(8);

    m_identifier = new QLineEdit(this);
    QLabel* identifierLabel = textLabel(QStringLiteral("Usuario ou e-mail"), 13, this);
    identifierLabel->setBuddy(m_identifier);
    // The accessible name repeats the label text, so assistive tools announce the field by that
    // name. The buddy ties the label to the field.
    m_identifier->setAccessibleName(identifierLabel->text());
    column->addWidget(identifierLabel);
    column->addWidget(m_identifier);

    // Pasting stays allowed here: password managers fill this field.
    m_password = new QLineEdit(this);
    usePasswordBullets(m_password);
    // These hints ask input methods and on-screen keyboards to hide the text, keep no predictions
    // and not capitalise the first letter.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                    Qt::ImhNoAutoUppercase);
    QLabel* passwordLabel = textLabel(QStringLiteral("Senha"), 13, this);
    passwordLabel->setBuddy(m_password);
    m_password->setAccessibleName(passwordLabel->text());
    column->addWidget(passwordLabel);
    column->addWidget(m_password);

    m_remember = new QCheckBox(QStringLiteral("Salvar login neste computador"), this);
    column->addWidget(m_remember);
    column->addSpacing(6);

    m_login = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QStringLiteral("Entrar"), this);
    ThemeStyle::setButtonVariant(m_login, ThemeStyle::ButtonVariant::Filled);
    column->addWidget(m_login);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_register = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder),
                                 QStringLiteral("Criar cadastro"), this);
    ThemeStyle::setButtonVariant(m_register, ThemeStyle::ButtonVariant::Outlined);
    m_exit =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Sair"), this);
    ThemeStyle::setButtonVariant(m_exit, ThemeStyle::ButtonVariant::Outlined);
    // The fixed width keeps "Sair" compact, while "Criar cadastro" takes the rest of the row
    // through stretch 1.
    m_exit->setFixedWidth(104);
    row->addWidget(m_register, 1);
    row->addWidget(m_exit);
    column->addLayout(row);
    column->addStretch(1);

    // Outside a dialog, Enter on a focused button presses it only when asked to.
    for (QPushButton* button : {m_login, m_register, m_exit})
        button->setAutoDefault(true);
}

void LoginPanel::setBusy(bool busy) {
    // The help button lives in the brand panel and is not in this list, so it stays usable during
    // a login.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_identifier, m_password, m_remember, m_login, m_register, m_exit}) {
        control->setEnabled(!busy);
    }
    // The button shows "Entrando..." while the login is in progress and returns to "Entrar" once
    // it is not busy.
    m_login->setText(busy ? QStringLiteral("Entrando...") : QStringLiteral("Entrar"));
}
