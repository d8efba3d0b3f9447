// The stored options of the bulk XML save and the rules of its dialog.
#include <gtest/gtest.h>

#include "platform/json/json_value.h"
#include "screens/notes_screen/bulk_save/xml_batch_save_options.h"

namespace {

// The JSON keys come out in a fixed order: destination, format, folder_path, remember. That is why
// the default text is compared byte for byte. Options with every field changed then come back
// equal through fromStoredText.
TEST(XmlBatchSaveOptions, DefaultsWriteTheFourKeysInOrder) {
    EXPECT_EQ(XmlBatchSaveOptions{}.toJson(),
              QByteArray(R"({"destination":"automatic","format":"loose","folder_path":"","remember":true})"));
    XmlBatchSaveOptions chosen;
    chosen.destination = XmlBatchDestination::chooseFolder;
    chosen.format = XmlBatchFormat::compact;
    chosen.folderPath = QStringLiteral("/home/ana/xmls");
    chosen.remember = false;
    EXPECT_EQ(XmlBatchSaveOptions::fromStoredText(QString::fromUtf8(chosen.toJson())), chosen);
}

// Any stored text that cannot be read falls back, field by field, to the defaults instead of
// failing the whole read.
TEST(XmlBatchSaveOptions, StoredTextsReadLeniently) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        XmlBatchDestination destination;
        XmlBatchFormat format;
        QString folder;
        bool remember;
    };
    using D = XmlBatchDestination;
    using F = XmlBatchFormat;
    // Only a JSON boolean clears remember; the text "false" is ignored. Enum names match only in
    // their exact case, so other spellings fall back to the defaults. The folder is trimmed of
    // surrounding blanks.
    const Case cases[] = {
        {"no row", std::nullopt, D::automatic, F::loose, "", true},
        {"not json", QStringLiteral("{oops"), D::automatic, F::loose, "", true},
        {"an array", QStringLiteral("[1,2]"), D::automatic, F::loose, "", true},
        {"empty object", QStringLiteral("{}"), D::automatic, F::loose, "", true},
        {"boolean false", QStringLiteral(R"({"remember":false})"), D::automatic, F::loose, "", false},
        {"text false", QStringLiteral(R"({"remember":"false"})"), D::automatic, F::loose, "", true},
        {"other case", QStringLiteral(R"({"destination":"ChooseFolder","format":"Compact"})"), D::automatic,
         F::loose, "", true},
        {"trimmed folder",
         QStringLiteral(R"({"destination":"chooseFolder","format":"compact","folder_path":"  /x  "})"),
         D::chooseFolder, F::compact, "/x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlBatchSaveOptions options = XmlBatchSaveOptions::fromStoredText(c.stored);
        EXPECT_EQ(options.destination, c.destination);
        EXPECT_EQ(options.format, c.format);
        EXPECT_EQ(options.folderPath, c.folder);
        EXPECT_EQ(options.remember, c.remember);
    }
}

// With automatic chosen, the destination text is the downloads folder. Choosing a folder while
// none is set shows the placeholder, and submit then returns nothing and sets the error. A stored
// folder made only of blanks counts as none, even when chooseFolder was stored.
TEST(XmlBatchSaveDialogState, ChosenFolderIsRequiredAndBlanksCountAsNone) {
    XmlBatchSaveDialogState state(XmlBatchSaveOptions{}, QStringLiteral("/data/downloads"));
    EXPECT_EQ(state.destinationText(), QStringLiteral("/data/downloads"));
    state.chooseDestination(XmlBatchDestination::chooseFolder);
    EXPECT_EQ(state.destinationText(), QStringLiteral("Nenhuma pasta escolhida"));
    EXPECT_FALSE(state.submit());
    EXPECT_EQ(state.errorText(), QStringLiteral("Escolha uma pasta do computador."));
    state.chooseDestination(XmlBatchDestination::automatic);
    EXPECT_TRUE(state.errorText().isEmpty());

    XmlBatchSaveOptions blanks;
    blanks.destination = XmlBatchDestination::chooseFolder;
    blanks.folderPath = QStringLiteral("   ");
    XmlBatchSaveDialogState blank(blanks, QStringLiteral("/a"));
    EXPECT_FALSE(blank.submit());
}

// Picking a folder while automatic is selected switches to chooseFolder and clears the earlier
// error. Choosing automatic again shows the downloads folder but keeps the picked path, which
// still comes back in the submitted options.
TEST(XmlBatchSaveDialogState, PickingSwitchesToTheFolderAndAutomaticKeepsIt) {
    XmlBatchSaveDialogState state(XmlBatchSaveOptions{}, QStringLiteral("/data/downloads"));
    state.chooseDestination(XmlBatchDestination::chooseFolder);
    (void)state.submit();
    state.chooseDestination(XmlBatchDestination::automatic);
    state.folderPicked(QStringLiteral("/home/ana"));
    EXPECT_EQ(state.destination(), XmlBatchDestination::chooseFolder);
    EXPECT_TRUE(state.errorText().isEmpty());
    state.chooseDestination(XmlBatchDestination::automatic);
    EXPECT_EQ(state.destinationText(), QStringLiteral("/data/downloads"));
    // A nullopt leaves remember at its default, on.
    state.setRemember(std::nullopt);
    const std::optional<XmlBatchSaveOptions> options = state.submit();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->destination, XmlBatchDestination::automatic);
    EXPECT_EQ(options->folderPath, QStringLiteral("/home/ana"));
    EXPECT_TRUE(options->remember);
}

}  // namespace
