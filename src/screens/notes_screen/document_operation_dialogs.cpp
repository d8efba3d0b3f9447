/*
 * Builds and runs the modal input dialogs of the single-document operations. The
 * DocumentInputDialog constructor lays out a heading, a message, an optional XML-file row, one
 * widget per field, a hidden error line and Cancelar/OK. "OK" passes every field's text to the
 * dialog's check and accepts only when the check returns no error. Each make…Dialog factory
 * supplies the fields and a check built on DocumentOperationInputs for one operation.
 * runInputDialog awaits a dialog and yields its texts only when it was accepted, and askReasonOver
 * builds the reason value on top of it.
 */
#include "screens/notes_screen/document_operation_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "models/access_key.h"
#include "platform/plugins/plugin_registry.h"
#include "screens/notes_screen/elided_text_label.h"
#include "theme/theme_style.h"
#include "widgets/app_message_dialog/app_message.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_enter_key.h"
#include "widgets/material_icons.h"

namespace {

// Plain text keeps a title or message containing "<" from being read as rich text, and word wrap
// lets long server messages fit the dialog's width.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

DocumentInputDialog::DocumentInputDialog(QString title, QString message, QList<DocumentInputField> fields,
                                         Check check, QSize size, bool clearErrorOnEdit, bool offerXmlFile,
                                         QWidget* parent)
    : QDialog(parent), m_check(std::move(check)) {
    setWindowTitle(title);
    setModal(true);
    resize(size);
    setMinimumWidth(size.width());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    QLabel* heading = wrappedLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(18);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    column->addWidget(heading);
    column->addWidget(wrappedLabel(message, this));

    // Only this branch creates m_selectFile and m_selectedFile. Without offerXmlFile they stay
    // null, and selectXmlFile writes to m_selectedFile, so that slot is connected only here.
    if (offerXmlFile) {
        auto* row = new QHBoxLayout;
        m_selectFile = new QPushButton(MaterialIcons::icon(MaterialIcon::FolderOpen),
                                       QStringLiteral("Selecionar XML"), this);
        ThemeStyle::setButtonVariant(m_selectFile, ThemeStyle::ButtonVariant::Outlined);
        m_selectedFile = new ElidedTextLabel(this);
        m_selectedFile->setFullText(QStringLiteral("Nenhum arquivo selecionado"));
        row->addWidget(m_selectFile);
        row->addWidget(m_selectedFile, 1);
        column->addLayout(row);
        connect(m_selectFile, &QPushButton::clicked, this, [this] { selectXmlFile(); });
    }

    for (const DocumentInputField& field : fields) {
        auto* name = new QLabel(field.label, this);
        column->addWidget(name);
        QWidget* input = nullptr;
        // A field of one line or fewer becomes a QLineEdit, and maxLength is applied only to
        // these. Any other field becomes a QPlainTextEdit, whose length is not limited.
        if (field.lines <= 1) {
            auto* line = new QLineEdit(field.initial, this);
            line->setPlaceholderText(field.hint);
            if (field.maxLength > 0)
                line->setMaxLength(field.maxLength);
            // With clearErrorOnEdit, every keystroke hides the last check error. Otherwise the
            // error stays shown until the next "OK".
            if (clearErrorOnEdit)
                connect(line, &QLineEdit::textChanged, this, [this] { setError({}); });
            input = line;
        } else {
            auto* area = new QPlainTextEdit(field.initial, this);
            area->setPlaceholderText(field.hint);
            area->setTabChangesFocus(true);
            if (field.monospace) {
                QFont mono(ThemeStyle::fixedPitchFamily());
                mono.setStyleHint(QFont::Monospace);
                mono.setPixelSize(12);
                area->setFont(mono);
            }
            // The height is the field's line count in line spacings plus 16 pixels of frame. For
            // example, a spacing of 15 with 4 lines gives 60 + 16 = 76 pixels.
            const int height = area->fontMetrics().lineSpacing() * field.lines + 16;
            // A field that takes the height left over never gets fewer than its lines.
            if (field.stretch)
                area->setMinimumHeight(height);
            else
                area->setFixedHeight(height);
            if (clearErrorOnEdit)
                connect(area, &QPlainTextEdit::textChanged, this, [this] { setError({}); });
            input = area;
        }
        input->setAccessibleName(field.label);
        name->setBuddy(input);
        // A stretching field takes layout stretch 1, so it absorbs the dialog's extra height.
        // m_fields keeps the order of `fields`, which texts(), lineField and areaField index by.
        column->addWidget(input, field.stretch ? 1 : 0);
        m_fields.append(input);
    }

    // The error label stays hidden until setError receives non-empty text. Its colour is taken
    // from the active palette, so it follows theme changes.
    m_errorLabel = wrappedLabel(QString(), this);
    ThemeStyle::setThemedStyleSheet(m_errorLabel, [](const OvrinPradelsoPalette& palette) {
        return QStringLiteral("color: %1;").arg(errorTextColour(palette).name());
    });
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    // The trailing spacer pushes the fields to the top only when neither the first nor the last
    // field stretches. The external XML dialog's first field stretches, so that dialog gets no
    // spacer.
    if (!fields.isEmpty() && !fields.back().stretch && !fields.front().stretch)
        column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    // Turning off autoDefault stops either button from becoming the default just by taking focus,
    // so Enter does not press Cancel by accident.
    m_cancel->setAutoDefault(false);
    m_ok->setAutoDefault(false);
    m_cancel->setFocusPolicy(Qt::StrongFocus);
    m_ok->setFocusPolicy(Qt::StrongFocus);
    ThemeStyle::setButtonVariant(m_cancel, ThemeStyle::ButtonVariant::Text);
    ThemeStyle::setButtonVariant(m_ok, ThemeStyle::ButtonVariant::Filled);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &DocumentInputDialog::confirm);
    keepEnterForAction(this, m_ok);

    // The external XML dialog starts on "OK"; the others on their first field.
    QWidget* first = offerXmlFile || m_fields.isEmpty() ? static_cast<QWidget*>(m_ok) : m_fields.front();
    // This runs after all widgets exist, so the focus target is already in the dialog.
    first->setFocus();
}

// Returns one string per field, in field order. The constructor creates only these two widget
// kinds, so the list is as long as the field list.
QStringList DocumentInputDialog::texts() const {
    QStringList out;
    for (QWidget* field : m_fields) {
        if (auto* line = qobject_cast<QLineEdit*>(field))
            out << line->text();
        else if (auto* area = qobject_cast<QPlainTextEdit*>(field))
            out << area->toPlainText();
    }
    return out;
}

// value() gives null for an index out of range, and qobject_cast gives null when the field at that
// index is the other kind. Callers must therefore check for null.
QLineEdit* DocumentInputDialog::lineField(int index) const {
    return qobject_cast<QLineEdit*>(m_fields.value(index));
}

QPlainTextEdit* DocumentInputDialog::areaField(int index) const {
    return qobject_cast<QPlainTextEdit*>(m_fields.value(index));
}

// Setting the same text again is a no-op. Empty text hides the line.
void DocumentInputDialog::setError(QString text) {
    if (text == m_error)
        return;
    m_error = std::move(text);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}

// The check receives all texts. Returning an error keeps the dialog open with that error shown,
// and returning none clears the error and accepts.
void DocumentInputDialog::confirm() {
    const std::optional<QString> error = m_check(texts());
    if (error) {
        setError(*error);
        return;
    }
    setError({});
    accept();
}

// The QPointer detects the dialog being destroyed while the file picker is awaited. A cancelled
// picker, an unreadable file or invalid UTF-8 leaves the dialog unchanged. The text goes into
// field 0 only if that field is a text area.
QCoro::Task<void> DocumentInputDialog::selectXmlFile() {
    QPointer<DocumentInputDialog> self(this);
    const QList<FileTypeFilter> filters{{QStringLiteral("XML"), {QStringLiteral("xml")}}};
    const std::optional<QString> path =
        co_await awaitOpenFile(this, QStringLiteral("Selecionar XML"), filters);
    if (!path || !self)
        co_return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    const QByteArray bytes = file.readAll();
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes);
    // A file that is not UTF-8 text is not loaded: the dialog stays as it was.
    if (decode.hasError())
        co_return;
    m_selectedFile->setFullText(QFileInfo(*path).fileName());
    if (QPlainTextEdit* area = areaField(0))
        area->setPlainText(text);
    setError({});
}

// One four-line "Motivo" field. The check returns the message from DocumentOperationInputs::reason
// when the text does not meet minLength, and edits clear that message.
DocumentInputDialog* makeReasonDialog(QString hint, QString message, int minLength, QString title,
                                      QWidget* parent) {
    const DocumentInputDialog::Check check = [minLength](const QStringList& texts) -> std::optional<QString> {
        const auto reason = DocumentOperationInputs::reason(texts.value(0), minLength);
        return reason ? std::nullopt : std::optional<QString>(reason.error());
    };
    return new DocumentInputDialog(std::move(title), std::move(message),
                                   {{QStringLiteral("Motivo"), std::move(hint), {}, 4}}, check, QSize(520, 0),
                                   true, false, parent);
}

// Two fields: an optional one-line protocol, and a four-line justification prefilled with the
// preset reason. Both are validated together by confirmInvalidation.
DocumentInputDialog* makeConfirmInvalidatedDialog(const FiscalDocumentRow& row, QWidget* parent) {
    const DocumentInputDialog::Check check = [](const QStringList& texts) -> std::optional<QString> {
        const auto request = DocumentOperationInputs::confirmInvalidation(texts.value(0), texts.value(1));
        return request ? std::nullopt : std::optional<QString>(request.error());
    };
    return new DocumentInputDialog(
        QStringLiteral("Confirmar inutilizacao"), DocumentOperationInputs::documentTitle(row),
        {{QStringLiteral("Protocolo SEFAZ"), QStringLiteral("Opcional"), {}, 1},
         {QStringLiteral("Justificativa"),
          DocumentOperationInputs::reasonHint(DocumentOperationInputs::kConfirmReasonLength),
          DocumentOperationInputs::kPresetConfirmReason, 4}},
        check, QSize(560, 0), true, false, parent);
}

// The one field is prefilled with at most AccessKey::kLength characters of the row's key and
// capped at the same length. Edits do not clear the error here.
DocumentInputDialog* makeAccessKeyDialog(const FiscalDocumentRow& row, QWidget* parent) {
    const DocumentInputDialog::Check check = [](const QStringList& texts) -> std::optional<QString> {
        const auto key = DocumentOperationInputs::recoveryAccessKey(texts.value(0));
        return key ? std::nullopt : std::optional<QString>(key.error());
    };
    return new DocumentInputDialog(QStringLiteral("Tentar baixar XML"),
                                   DocumentOperationInputs::documentTitle(row),
                                   {{QStringLiteral("Chave original"),
                                     QStringLiteral("Informe a chave retornada na duplicidade, se houver"),
                                     row.accessKey.left(AccessKey::kLength), 1, AccessKey::kLength}},
                                   check, QSize(560, 0), false, false, parent);
}

// Used with the file row enabled. The monospace ten-line XML field stretches with the 760×520
// dialog, and the three-line justification stays fixed.
DocumentInputDialog* makeExternalXmlDialog(const FiscalDocumentRow& row, QWidget* parent) {
    const DocumentInputDialog::Check check = [](const QStringList& texts) -> std::optional<QString> {
        const auto request = DocumentOperationInputs::externalXml(texts.value(0), texts.value(1));
        return request ? std::nullopt : std::optional<QString>(request.error());
    };
    DocumentInputField xml{
        QStringLiteral("XML original"), QStringLiteral("Cole aqui o XML completo da NF-e/NFC-e"), {}, 10};
    xml.monospace = true;
    xml.stretch = true;
    return new DocumentInputDialog(
        QStringLiteral("Inserir XML externo"), DocumentOperationInputs::documentTitle(row),
        {xml, {QStringLiteral("Justificativa"), QStringLiteral("Ex.: Nota emitida em outro sistema"), {}, 3}},
        check, QSize(760, 520), false, true, parent);
}

// read returns texts only for an accepted dialog. The result also requires the answer's code to be
// Accepted, so a rejected or closed dialog yields none.
QCoro::Task<std::optional<QStringList>> runInputDialog(DocumentInputDialog* dialog) {
    const auto read = [](DocumentInputDialog& d) {
        return d.result() == QDialog::Accepted ? std::optional<QStringList>(d.texts()) : std::nullopt;
    };
    const DialogAnswer<std::optional<QStringList>> answer =
        co_await runDialog<std::optional<QStringList>>(dialog, read);
    std::optional<QStringList> texts;
    if (answer.code == QDialog::Accepted && answer.value)
        texts = *answer.value;
    co_return texts;
}

// The accepted text is passed through reason() again to get the checked, trimmed value. A cancel,
// or a text that fails that check, yields none.
QCoro::Task<std::optional<QString>> askReasonOver(QWidget* parent, QString hint, QString message,
                                                  int minLength, QString title) {
    const std::optional<QStringList> texts = co_await runInputDialog(
        makeReasonDialog(std::move(hint), std::move(message), minLength, std::move(title), parent));
    std::optional<QString> reason;
    if (texts) {
        if (const auto checked = DocumentOperationInputs::reason(texts->value(0), minLength))
            reason = *checked;
    }
    co_return reason;
}

// Success and Warning map to their own kinds, and every other notice kind is shown as Info.
QCoro::Task<void> showNotesNotice(QWidget* parent, NotesNoticeKind kind, QString message, QString title) {
    const AppMessageKind shown = kind == NotesNoticeKind::Success   ? AppMessageKind::Success
                                 : kind == NotesNoticeKind::Warning ? AppMessageKind::Warning
                                                                    : AppMessageKind::Info;
    co_await showAppMessage(parent, shown, std::move(message), std::move(title));
}
