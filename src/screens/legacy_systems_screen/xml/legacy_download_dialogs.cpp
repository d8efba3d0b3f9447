/*
 * Two modal dialogs for the legacy XML download. The options dialog edits its own copy of
 * LegacyDownloadOptions through four checkable tiles, a format pair and a destination pair, plus
 * two check boxes. Each tile click sets one option, then refresh re-checks every tile from the
 * options, so each pair behaves like a pair of radio buttons. The progress dialog shows a
 * LegacyTransferProgress as a bar, a message and a muted label.
 */
#include "screens/legacy_systems_screen/xml/legacy_download_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/theme_style.h"

LegacyDownloadOptionsDialog::LegacyDownloadOptionsDialog(LegacyDownloadOptions options,
                                                         const QString& automaticFolder, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)) {
    setWindowTitle(QStringLiteral("Baixar XMLs do sistema antigo"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    content->setFixedWidth(520);
    auto* grid = new QVBoxLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    // Each tile's object name is its short title, and tile() looks it up by that name even after
    // setText adds a second line.
    const auto addTile = [&](const QString& title, std::function<void()> onTap) {
        auto* tile = new QPushButton(title, content);
        tile->setObjectName(title);
        tile->setCheckable(true);
        tile->setMinimumHeight(52);
        tile->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 8px; }"
                           "QPushButton:checked { border: 2px solid #C5161D; "
                           "background: rgba(197, 22, 29, 0.08); }"));
        // The option changes first and refresh runs after, so the clicked tile and its partner
        // both show the new value.
        connect(tile, &QPushButton::clicked, this, [this, onTap] {
            onTap();
            refresh();
        });
        grid->addWidget(tile);
        m_tiles << tile;
    };
    // The tile order is fixed: indexes 0 to 3 are used by the texts below and by refresh.
    addTile(QStringLiteral("Compactado ZIP"), [this] { m_options.format = XmlBatchFormat::compact; });
    addTile(QStringLiteral("Arquivos soltos"), [this] { m_options.format = XmlBatchFormat::loose; });
    addTile(QStringLiteral("Pasta automatica"),
            [this] { m_options.destination = XmlBatchDestination::automatic; });
    addTile(QStringLiteral("Escolher pasta"),
            [this] { m_options.destination = XmlBatchDestination::chooseFolder; });
    m_tiles[0]->setText(QStringLiteral("Compactado ZIP\nGera um pacote unico para envio."));
    m_tiles[1]->setText(QStringLiteral("Arquivos soltos\nSalva XML por XML na pasta."));
    m_tiles[2]->setText(QStringLiteral("Pasta automatica\nUsa %1.").arg(automaticFolder));
    // The tile shows the chosen folder when one is set, and a prompt otherwise.
    m_tiles[3]->setText(QStringLiteral("Escolher pasta\n") +
                        (m_options.folder.isEmpty() ? QStringLiteral("Selecionar uma pasta do computador.")
                                                    : m_options.folder));
    m_structured = new QCheckBox(QStringLiteral("Criar estrutura CNPJ / Ano / Mes"), content);
    m_remember = new QCheckBox(QStringLiteral("Lembrar esta opcao"), content);
    // The check boxes write straight into the options. When refresh sets them to the value they
    // already hold, they emit no toggle.
    connect(m_structured, &QCheckBox::toggled, this, [this](bool on) { m_options.structured = on; });
    connect(m_remember, &QCheckBox::toggled, this, [this](bool on) { m_options.remember = on; });
    grid->addWidget(m_structured);
    grid->addWidget(m_remember);
    layout->addWidget(content);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    auto* download = new QPushButton(QStringLiteral("Baixar"), this);
    download->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(download, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(download);
    layout->addLayout(buttons);
    // This first refresh checks the tiles to match the options passed in.
    refresh();
}

// Returns nullptr when no tile has that title.
QPushButton* LegacyDownloadOptionsDialog::tile(const QString& title) const {
    for (QPushButton* tile : m_tiles) {
        if (tile->objectName() == title)
            return tile;
    }
    return nullptr;
}

void LegacyDownloadOptionsDialog::refresh() {
    const bool loose = m_options.format == XmlBatchFormat::loose;
    const bool chooseFolder = m_options.destination == XmlBatchDestination::chooseFolder;
    // Any format other than loose checks the ZIP tile, and any destination other than chooseFolder
    // checks the automatic tile.
    m_tiles[0]->setChecked(!loose);
    m_tiles[1]->setChecked(loose);
    m_tiles[2]->setChecked(!chooseFolder);
    m_tiles[3]->setChecked(chooseFolder);
    m_structured->setChecked(m_options.structured);
    m_remember->setChecked(m_options.remember);
}

LegacyProgressDialog::LegacyProgressDialog(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);
    // The close button is removed from the title bar.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    content->setFixedWidth(460);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    m_bar = new QProgressBar(content);
    m_bar->setTextVisible(false);
    m_message = new QLabel(content);
    m_message->setTextFormat(Qt::PlainText);
    m_label = new QLabel(content);
    m_label->setTextFormat(Qt::PlainText);
    ThemeStyle::setThemedStyleSheet(m_label, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1; font-size: 11px;").arg(palette.textMuted.name());
    });
    inner->addWidget(m_bar);
    inner->addWidget(m_message);
    inner->addWidget(m_label);
    layout->addWidget(content);
}

void LegacyProgressDialog::setProgress(const LegacyTransferProgress& progress) {
    // A known fraction is mapped onto 0 to 1000, so 0.25 sets 250. Without one, a 0 to 0 range
    // makes Qt show a busy bar.
    if (const std::optional<double> fraction = progress.fraction()) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(*fraction * 1000));
    } else {
        m_bar->setRange(0, 0);
    }
    m_message->setText(progress.message);
    m_label->setText(progress.label());
}

// Read-back of the texts currently shown, for callers outside the dialog.
QString LegacyProgressDialog::messageText() const {
    return m_message->text();
}

QString LegacyProgressDialog::labelText() const {
    return m_label->text();
}
