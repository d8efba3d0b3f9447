/*
 * Builds the bulk XML save dialog, its clickable destination rows and the overlay shown while the
 * filter is queried again. The dialog keeps every choice in an XmlBatchSaveDialogState: each
 * control's signal updates the state, then refresh() repaints all controls from it. Save asks the
 * state to submit; on failure refresh() shows the state's error and the dialog stays open, on
 * success the result is kept for options(). askXmlBatchSaveOptions runs the dialog as a coroutine
 * and yields options only when it was accepted.
 */
#include "screens/notes_screen/bulk_save/xml_batch_save_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/owned_flow.h"
#include "theme/ovrin_pradelso_palette.h"
#include "theme/theme_style.h"
#include "widgets/dialog_await.h"
#include "widgets/download_folder_picker.h"
#include "widgets/material_icons.h"

namespace {

// Used by the destination subtitles and the folder hint; it takes the palette, so the muted colour
// is rebuilt from whichever palette is applied.
QString mutedHint(const OvrinPradelsoPalette& palette) {
    return QStringLiteral("color: %1; font-size: 12px;").arg(palette.textMuted.name());
}

// Colour of the unchecked radio mark.
const QColor kSlate(0xFF64748B);

}  // namespace

XmlBatchDestinationOption::XmlBatchDestinationOption(const QString& title, const QString& subtitle,
                                                     QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("xmlBatchDestinationOption"));
    setCursor(Qt::PointingHandCursor);
    // The frame itself takes focus so Space can select the row from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    // The mark's pixmap is swapped by setSelected; top alignment keeps it level with the title
    // line.
    m_mark = new QLabel(this);
    m_mark->setFixedSize(20, 20);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    // Plain text so a title containing '<' is never read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    auto* sub = new QLabel(subtitle, this);
    sub->setTextFormat(Qt::PlainText);
    ThemeStyle::setThemedStyleSheet(sub, mutedHint);
    texts->addWidget(m_title);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // Every row starts unselected; the dialog's refresh() marks the chosen one.
    setSelected(false);
}

void XmlBatchDestinationOption::setSelected(bool selected) {
    m_selected = selected;
    const MaterialIcon icon =
        selected ? MaterialIcon::RadioButtonChecked : MaterialIcon::RadioButtonUnchecked;
    m_mark->setPixmap(
        MaterialIcons::icon(icon, selected ? QColor::fromRgba(kBrandTeal) : kSlate).pixmap(20, 20));
    // The style sheet is scoped by object name so the border does not reach the labels; the
    // unselected state keeps a transparent 1px border so the row does not shift when it becomes
    // selected.
    setStyleSheet(selected ? QStringLiteral("#xmlBatchDestinationOption { border: 1px solid #0F766E; "
                                            "border-radius: 8px; }")
                           : QStringLiteral("#xmlBatchDestinationOption { border: 1px solid transparent; "
                                            "border-radius: 8px; }"));
}

QString XmlBatchDestinationOption::title() const {
    return m_title->text();
}

void XmlBatchDestinationOption::mouseReleaseEvent(QMouseEvent* event) {
    // Emits only when the release lands inside the row, so pressing and dragging off cancels the
    // tap; the base handler still runs.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QFrame::mouseReleaseEvent(event);
}

void XmlBatchDestinationOption::keyPressEvent(QKeyEvent* event) {
    // Space emits and is consumed; every other key goes on to QFrame.
    if (event->key() == Qt::Key_Space) {
        emit tapped();
        return;
    }
    QFrame::keyPressEvent(event);
}

XmlBatchSaveDialog::XmlBatchSaveDialog(XmlBatchSaveOptions initial, QString automaticFolderPath,
                                       QWidget* parent)
    : QDialog(parent), m_state(std::move(initial), std::move(automaticFolderPath)) {
    setModal(true);
    setWindowTitle(QStringLiteral("Salvar XMLs selecionados"));
    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        MaterialIcons::icon(MaterialIcon::FolderCopy, QColor::fromRgba(kBrandTeal)).pixmap(24, 24));
    auto* title = new QLabel(QStringLiteral("Salvar XMLs selecionados"), this);
    title->setFont(ThemeStyle::enlarged(title->font(), 1.3));
    header->addWidget(icon);
    header->addWidget(title, 1);
    layout->addLayout(header);

    auto* content = new QWidget(this);
    // The fixed width keeps the dialog from stretching with a long destination path.
    content->setFixedWidth(620);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    m_automatic =
        new XmlBatchDestinationOption(QStringLiteral("Criar pasta automaticamente"),
                                      QStringLiteral("Usa a pasta de downloads do Ovrin Pradelso."), content);
    m_choose =
        new XmlBatchDestinationOption(QStringLiteral("Escolher pasta no computador"),
                                      QStringLiteral("Salva dentro da pasta que voce indicar."), content);
    column->addWidget(m_automatic);
    column->addWidget(m_choose);

    auto* destination = new QHBoxLayout();
    m_destination = new QLineEdit(content);
    // Read-only: a chosen folder arrives only through the picker and the state.
    m_destination->setReadOnly(true);
    m_destination->setPlaceholderText(QStringLiteral("Destino"));
    auto* destinationLabel = new QLabel(QStringLiteral("Destino"), content);
    m_chooseButton =
        new QPushButton(MaterialIcons::icon(MaterialIcon::FolderOpen), QStringLiteral("Escolher"), content);
    ThemeStyle::setButtonVariant(m_chooseButton, ThemeStyle::ButtonVariant::Outlined);
    // autoDefault is turned off on every secondary button so Enter triggers only "Salvar XMLs",
    // the default button.
    m_chooseButton->setAutoDefault(false);
    destination->addWidget(destinationLabel);
    destination->addWidget(m_destination, 1);
    destination->addWidget(m_chooseButton);
    column->addLayout(destination);

    auto* formats = new QHBoxLayout();
    formats->setSpacing(0);
    m_loose = new QPushButton(MaterialIcons::icon(MaterialIcon::Folder), QStringLiteral("Solto"), content);
    m_compact =
        new QPushButton(MaterialIcons::icon(MaterialIcon::FolderZip), QStringLiteral("Compactado"), content);
    // The exclusive group keeps one format checked on screen; the format itself is set by the
    // clicked handlers and refresh() re-checks the buttons from the state.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QPushButton* button : {m_loose, m_compact}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        ThemeStyle::markSegmented(button);
        group->addButton(button);
        formats->addWidget(button);
    }
    formats->addStretch(1);
    column->addLayout(formats);

    m_remember = new QCheckBox(QStringLiteral("Lembrar esta opcao para o proximo uso"), content);
    column->addWidget(m_remember);
    m_error = new QLabel(content);
    m_error->setTextFormat(Qt::PlainText);
    ThemeStyle::setThemedStyleSheet(m_error, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(errorTextColour(palette).name());
    });
    column->addWidget(m_error);
    auto* hint = new QLabel(QStringLiteral("Estrutura criada: CNPJ - Nome / Ano / Mes."), content);
    ThemeStyle::setThemedStyleSheet(hint, mutedHint);
    column->addWidget(hint);
    layout->addWidget(content);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ThemeStyle::setButtonVariant(cancel, ThemeStyle::ButtonVariant::Text);
    cancel->setAutoDefault(false);
    m_save = new QPushButton(MaterialIcons::icon(MaterialIcon::Save), QStringLiteral("Salvar XMLs"), this);
    ThemeStyle::setButtonVariant(m_save, ThemeStyle::ButtonVariant::Filled);
    m_save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    m_save->setFocus();

    // Each handler changes the state first and then calls refresh() so rows, field, buttons and
    // error repaint from it.
    connect(m_automatic, &XmlBatchDestinationOption::tapped, this, [this] {
        m_state.chooseDestination(XmlBatchDestination::automatic);
        refresh();
    });
    connect(m_choose, &XmlBatchDestinationOption::tapped, this, [this] {
        m_state.chooseDestination(XmlBatchDestination::chooseFolder);
        refresh();
    });
    connect(m_chooseButton, &QPushButton::clicked, this, [this] { startOwnedFlow(this, chooseFolder()); });
    connect(m_loose, &QPushButton::clicked, this, [this] {
        m_state.setFormat(XmlBatchFormat::loose);
        refresh();
    });
    connect(m_compact, &QPushButton::clicked, this, [this] {
        m_state.setFormat(XmlBatchFormat::compact);
        refresh();
    });
    connect(m_remember, &QCheckBox::stateChanged, this, [this](int state) {
        // A partially checked box passes no value; checked and unchecked pass true and false.
        m_state.setRemember(state == Qt::PartiallyChecked ? std::nullopt
                                                          : std::optional<bool>(state == Qt::Checked));
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &XmlBatchSaveDialog::submit);
    // Paints the controls from the initial options before the dialog is shown.
    refresh();
}

void XmlBatchSaveDialog::refresh() {
    m_automatic->setSelected(m_state.destination() == XmlBatchDestination::automatic);
    m_choose->setSelected(m_state.destination() == XmlBatchDestination::chooseFolder);
    m_destination->setText(m_state.destinationText());
    // Cursor at 0 keeps the start of a long path visible; the tooltip shows it whole.
    m_destination->setCursorPosition(0);
    m_destination->setToolTip(m_state.destinationText());
    m_loose->setChecked(m_state.format() == XmlBatchFormat::loose);
    m_compact->setChecked(m_state.format() == XmlBatchFormat::compact);
    {
        // Signals are blocked so setting the box from the state does not emit stateChanged and
        // write the same value back.
        const QSignalBlocker block(m_remember);
        m_remember->setChecked(m_state.remember());
    }
    m_error->setText(m_state.errorText());
    // The label is hidden when there is no error, so it takes no space.
    m_error->setVisible(!m_state.errorText().isEmpty());
}

QCoro::Task<void> XmlBatchSaveDialog::chooseFolder() {
    QPointer<XmlBatchSaveDialog> self(this);
    const std::optional<QString> folder = co_await pickDownloadFolder(this, m_state.folderPath());
    // The picker is awaited, so the dialog may be destroyed or closed meanwhile; the QPointer and
    // isVisible() checks drop such a late answer, and a cancelled pick changes nothing.
    if (!self || !folder || !isVisible())
        co_return;
    // Picking a folder also switches the destination to chooseFolder and clears any error.
    m_state.folderPicked(*folder);
    refresh();
}

void XmlBatchSaveDialog::submit() {
    m_result = m_state.submit();
    // On failure the state holds the error text and m_result is empty; refresh() shows the text
    // and the dialog stays open.
    if (!m_result) {
        refresh();
        return;
    }
    accept();
}

XmlPreparingOverlay::XmlPreparingOverlay(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("xmlPreparingOverlay"));
    // Mouse events stop here instead of propagating to the window underneath.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("xmlPreparingCard"));
    card->setFixedWidth(430);
    ThemeStyle::setThemedStyleSheet(card, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("#xmlPreparingCard { background: %1; border-radius: 12px; }")
            .arg(palette.surface.name());
    });
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    auto* spinner = new QProgressBar(card);
    // A 0..0 range makes QProgressBar show a busy indicator instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    auto* title = new QLabel(QStringLiteral("Preparando todos os XMLs"), card);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* text = new QLabel(
        QStringLiteral("Consultando todas as notas do filtro. Aguarde, isso pode levar alguns minutos."),
        card);
    text->setWordWrap(true);
    column->addWidget(spinner);
    column->addWidget(title);
    column->addWidget(text);
    layout->addWidget(card, 0, Qt::AlignCenter);
    // With a null window the overlay gets no geometry and no resize tracking.
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    // show, raise and setFocus put the overlay on top and take the keyboard from the controls
    // underneath.
    show();
    raise();
    setFocus();
}

bool XmlPreparingOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the parent window are acted on; the base result is returned, so the event
    // still reaches the window.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void XmlPreparingOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An alpha of 110 out of 255 dims the window while leaving it visible; the card paints its own
    // surface on top.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

bool XmlPreparingOverlay::focusNextPrevChild(bool) {
    // Returning true reports Tab and Shift+Tab as handled without moving focus.
    return true;  // the focus stays here
}

void XmlPreparingOverlay::keyPressEvent(QKeyEvent* event) {
    // Every key, Escape included, is accepted here, so none reaches the window.
    event->accept();
}

QCoro::Task<std::optional<XmlBatchSaveOptions>> askXmlBatchSaveOptions(QWidget* parent,
                                                                       XmlBatchSaveOptions initial,
                                                                       QString automaticFolderPath) {
    auto* dialog = new XmlBatchSaveDialog(std::move(initial), std::move(automaticFolderPath), parent);
    const auto read = &XmlBatchSaveDialog::options;
    const DialogAnswer<std::optional<XmlBatchSaveOptions>> answer =
        co_await runDialog<std::optional<XmlBatchSaveOptions>>(dialog, read);
    std::optional<XmlBatchSaveOptions> options;
    // answer.value is what options() returned when the dialog closed; a rejected dialog, or an
    // accepted one without options, yields none.
    if (answer.code == QDialog::Accepted && answer.value)
        options = *answer.value;
    co_return options;
}
