#pragma once

#include <QString>
#include <optional>

#include "models/xml_save_choices.h"

class JsonValue;

// The choices of the bulk XML save, kept in one settings row for both tabs and every company.
struct XmlBatchSaveOptions {
    static constexpr const char* kSettingKey = "notes_xml_batch_save_options";

    XmlBatchDestination destination = XmlBatchDestination::automatic;
    XmlBatchFormat format = XmlBatchFormat::loose;
    QString folderPath;
    bool remember = true;

    // {"destination","format","folder_path","remember"} in that order, enums by member name.
    QByteArray toJson() const;
    // Lenient: other member names read as automatic and loose, the folder trimmed, and
    // "remember" false only for the JSON boolean false.
    static XmlBatchSaveOptions fromJson(const JsonValue& json);
    // A stored value: not JSON, or JSON that is not an object, gives the defaults.
    static XmlBatchSaveOptions fromStoredText(const std::optional<QString>& text);

    friend bool operator==(const XmlBatchSaveOptions&, const XmlBatchSaveOptions&) = default;
};

// The options dialog's own data: what is chosen, and the text of a refused submit. Widget-free
// so that its rules are tested without pixels.
class XmlBatchSaveDialogState {
public:
    XmlBatchSaveDialogState(XmlBatchSaveOptions initial, QString automaticFolderPath);

    XmlBatchDestination destination() const { return m_destination; }
    XmlBatchFormat format() const { return m_format; }
    bool remember() const { return m_remember; }
    const QString& folderPath() const { return m_folderPath; }
    const QString& errorText() const { return m_errorText; }
    const QString& automaticFolderPath() const { return m_automaticFolderPath; }

    // "Destino": the automatic folder, the chosen one, or "Nenhuma pasta escolhida".
    QString destinationText() const;

    void chooseDestination(XmlBatchDestination destination);
    void setFormat(XmlBatchFormat format) { m_format = format; }
    // A cleared (indeterminate) box counts as ticked.
    void setRemember(std::optional<bool> remember) { m_remember = remember.value_or(true); }
    // The picker gave a folder: it becomes the destination.
    void folderPicked(const QString& folder);
    // The options to close with, or none (and the error text set) when a chosen folder is
    // missing.
    std::optional<XmlBatchSaveOptions> submit();

private:
    XmlBatchDestination m_destination;
    XmlBatchFormat m_format;
    bool m_remember;
    QString m_folderPath;
    QString m_errorText;
    QString m_automaticFolderPath;
};
