/*
 * Converts the bulk save options to and from JSON and holds the dialog's editable state. Reading
 * is lenient: missing or unexpected values keep the defaults, so any stored text yields usable
 * options. XmlBatchSaveDialogState is changed by the dialog's handlers and checked by submit(),
 * which refuses a chooseFolder destination without a folder.
 */
#include "screens/notes_screen/bulk_save/xml_batch_save_options.h"

#include "platform/json/json_node.h"
#include "platform/json/json_value.h"

QByteArray XmlBatchSaveOptions::toJson() const {
    JsonNode json = JsonNode::object();
    // Enums are written by name, the same strings fromJson compares against.
    json.insert(QStringLiteral("destination"), destination == XmlBatchDestination::chooseFolder
                                                   ? QStringLiteral("chooseFolder")
                                                   : QStringLiteral("automatic"));
    json.insert(QStringLiteral("format"),
                format == XmlBatchFormat::compact ? QStringLiteral("compact") : QStringLiteral("loose"));
    json.insert(QStringLiteral("folder_path"), folderPath);
    json.insert(QStringLiteral("remember"), remember);
    return json.toJson();
}

namespace {

// A member's text as the options read it: strings as they are, numbers and booleans as
// written, anything else empty.
QString memberText(const JsonValue& value) {
    if (value.isString())
        return value.stringValue();
    if (value.isBool())
        return value.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isInteger())
        return QString::number(value.integerValue());
    if (value.isFraction())
        return QString::number(value.numberValue());
    return {};
}

}  // namespace

XmlBatchSaveOptions XmlBatchSaveOptions::fromJson(const JsonValue& json) {
    XmlBatchSaveOptions options;
    // Only the exact strings select the non-default values; anything else, a different case
    // included, keeps the default.
    if (memberText(json["destination"]) == QLatin1String("chooseFolder"))
        options.destination = XmlBatchDestination::chooseFolder;
    if (memberText(json["format"]) == QLatin1String("compact"))
        options.format = XmlBatchFormat::compact;
    options.folderPath = memberText(json["folder_path"]).trimmed();
    const JsonValue remember = json["remember"];
    // remember is true unless it is the boolean false: a missing member, the string "false" or the
    // number 0 all give true.
    options.remember = !(remember.isBool() && !remember.boolValue());
    return options;
}

XmlBatchSaveOptions XmlBatchSaveOptions::fromStoredText(const std::optional<QString>& text) {
    // No stored text, invalid JSON or a non-object all give the default options.
    if (!text)
        return {};
    const std::optional<JsonValue> json = JsonValue::parse(text->toUtf8());
    if (!json || !json->isObject())
        return {};
    return fromJson(*json);
}

XmlBatchSaveDialogState::XmlBatchSaveDialogState(XmlBatchSaveOptions initial, QString automaticFolderPath)
    : m_destination(initial.destination),
      m_format(initial.format),
      m_remember(initial.remember),
      m_folderPath(std::move(initial.folderPath)),
      m_automaticFolderPath(std::move(automaticFolderPath)) {}

QString XmlBatchSaveDialogState::destinationText() const {
    if (m_destination == XmlBatchDestination::automatic)
        return m_automaticFolderPath;
    // An empty folder shows a placeholder instead of a blank field.
    return m_folderPath.isEmpty() ? QStringLiteral("Nenhuma pasta escolhida") : m_folderPath;
}

void XmlBatchSaveDialogState::chooseDestination(XmlBatchDestination destination) {
    m_destination = destination;
    m_errorText.clear();
}

void XmlBatchSaveDialogState::folderPicked(const QString& folder) {
    m_folderPath = folder;
    m_destination = XmlBatchDestination::chooseFolder;
    m_errorText.clear();
}

std::optional<XmlBatchSaveOptions> XmlBatchSaveDialogState::submit() {
    // Only chooseFolder needs a folder; automatic submits even with an empty folderPath, carrying
    // along whatever path is held.
    if (m_destination == XmlBatchDestination::chooseFolder && m_folderPath.trimmed().isEmpty()) {
        m_errorText = QStringLiteral("Escolha uma pasta do computador.");
        return std::nullopt;
    }
    XmlBatchSaveOptions options;
    options.destination = m_destination;
    options.format = m_format;
    // Trimmed here as in fromJson, so surrounding spaces never reach the options.
    options.folderPath = m_folderPath.trimmed();
    options.remember = m_remember;
    return options;
}
