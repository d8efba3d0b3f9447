// The legacy SPED and SINTEGRA exports against the stand-in server, with a saved login in a
// real database file, the files in a temporary downloads folder and the SPED dialog's state
// driven by the test (its postal-code lookups against a loopback stand-in).
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include "file_size_limit.h"
#include "legacy_state_fixture.h"
#include "screens/legacy_systems_screen/sped/legacy_sped_dialog_state.h"
#include "via_cep_service/via_cep_service.h"

using namespace legacy_test;

namespace {

// Server paths the export calls; requestsTo filters the server's recorded requests by method and
// one of these paths, so tests count calls to each endpoint separately.
const std::string kAccountant = "/api/ovrin-pradelso/sped/accountant";
const std::string kSpedExport = "/api/ovrin-pradelso/legacy-systems/sped/export";
const std::string kSintegraExport = "/api/ovrin-pradelso/legacy-systems/sintegra/export";
// Path of the postal-code lookup for the eight digits the dialog tests type; the dialog sends it
// to whichever server its ViaCepService was given.
const std::string kCep = "/ws/01001000/json/";

// Company 301 carries a document and 302 an empty one; tests pick 302 to reach the "select a
// company" refusal, and loggedIn waits for exactly these two to be listed.
const char* kCompanies =
    R"({"legacy_user":{"id":41},"companies":[
        {"legacy_id":"301","cnpj":"11222333000181","razao_social":"Mercado Bom Preco Ltda"},
        {"legacy_id":"302","cnpj":"","razao_social":"Sem Documento"}]})";

// The register the fixture serves for every test. Its sped_profile is empty, and the dialog still
// opens with profile "C". Its office_document has punctuation, and the sent body carries only its
// digits.
const char* kRegister = R"({"tables_ready":true,
    "settings":{"sped_profile":"","efd_purpose":"1"},
    "accountant":{"id":9,"name":"Ana Souza","cpf":"52998224725","crc":"SP-123","crc_state":"SP",
      "email":"ana@escritorio.com","phone":"","office_document":"12.345.678/0001-99",
      "office_name":"Escritorio Souza","zipcode":"01001000","street":"Praca da Se","number":"1",
      "complement":"","district":"Se","city":"Sao Paulo","state":"SP","city_ibge_code":"3550308"}})";

// Lookup answer with a dashed cep and a lower-case uf; the dialog test expects the zipcode field
// to hold digits only and the state field to be "SP", so both are normalised when applied.
const char* kCepReply =
    R"({"cep":"01001-000","logradouro":"Praca da Se","bairro":"Se","localidade":"Sao Paulo",)"
    R"("uf":"sp","ibge":"3550308"})";

// Walks the folder and its subfolders, hidden and system entries included, so no stray file
// escapes the check. Names are relative to the folder and sorted, so tests compare them with
// literal lists in alphabetical order. A folder that was never created gives an empty list, which
// the no-file tests rely on.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as "<missing>", so a comparison fails with a visible
    // value instead of matching an expected empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Scripted UI that records everything an export shows (dialogs, progress, messages) so tests can
// check it afterwards; the SPED dialog's behaviour comes from onSpedDialog.
class ExportUi : public ScriptedLegacyUi {
public:
    // Acts on each SPED dialog when it opens (fills, submits or cancels); none: cancel.
    std::function<void(LegacySpedDialogState*)> onSpedDialog;
    // Form and company as each dialog held them on opening, recorded before the callback changes
    // anything.
    QList<LegacySpedForm> spedForms;
    QList<LegacyCompany> spedCompanies;
    QStringList progressTitles;
    QList<LegacyTransferProgress> progress;
    // Raised by showProgress and lowered by closeProgress, so zero after an export means each
    // progress window shown was also closed.
    int openProgress = 0;

    // Runs like a modal dialog: the coroutine returns only once the dialog asks to close or is
    // destroyed, polling every 5 ms so the export's own coroutine and the event loop keep running
    // meanwhile.
    QCoro::Task<void> runSpedDialog(LegacySpedDialogState* dialog) override {
        spedForms << dialog->form();
        spedCompanies << dialog->company();
        bool closed = false;
        // Connected before the callback runs, because submit or cancel may emit closeRequested at
        // once, and a later connection would miss it and leave the loop waiting.
        QObject::connect(dialog, &LegacySpedDialogState::closeRequested, [&closed] { closed = true; });
        if (onSpedDialog)
            onSpedDialog(dialog);
        else
            dialog->cancel();
        // The QPointer turns null if the dialog is deleted without asking to close, which also
        // ends the wait.
        QPointer<LegacySpedDialogState> shown(dialog);
        while (shown && !closed)
            co_await QCoro::sleepFor(5ms);
    }
    void showProgress(QString title, LegacyTransferProgress first) override {
        progressTitles << title;
        progress << first;
        ++openProgress;
    }
    void updateProgress(LegacyTransferProgress step) override { progress << step; }
    QCoro::Task<void> closeProgress() override {
        --openProgress;
        co_return;
    }
};

// Fixture for the export tests: a saved login in the real database, files written under the
// temporary folder's downloads path, and folder openings recorded rather than performed.
class LegacySpedExportTest : public LegacyStateTest {
protected:
    // Each test starts with a login reply listing both companies and a ready accountant register;
    // a test replaces either by calling reply again for the same path, as the refusal test does.
    void SetUp() override {
        LegacyStateTest::SetUp();
        server.reply("POST", kAuth7, StandInReply::json(kCompanies));
        server.reply("GET", kAccountant, StandInReply::json(kRegister));
    }
    void TearDown() override {
        // The screen state is released before the base teardown runs, so it is gone before the
        // fixture parts it was built with are torn down.
        page.reset();
        LegacyStateTest::TearDown();
    }
    // Builds and starts the screen state. withLogin stores a saved login for legacy user 41, the
    // id the login reply returns; without it no companies are awaited. today comes from the
    // fixture, which fixes the current-month period the tests expect.
    LegacySystemsScreenState& loggedIn(bool withLogin = true, bool active = true) {
        if (withLogin)
            insertRow("contab@x.com", "s3nha", "2025-01-01T10:00:00", 41);
        auto services = LegacySystemsServices::withDatabase(database, &protector, [this] { return today; });
        services.downloadBasePath = downloads();
        services.cepServiceUrl = cepServer.baseUrl();
        // Records the path instead of opening a folder; returning no value is the success case, so
        // no error message is added.
        services.openFolder = [this](const QString& path) -> std::optional<QString> {
            opened << path;
            return std::nullopt;
        };
        page =
            std::make_unique<LegacySystemsScreenState>(client, company(7), active, uisOf(exportUi), services);
        page->start();
        EXPECT_TRUE(waitUntil([&] { return !page->loadingAccounts(); }));
        if (withLogin) {
            // Waiting for both companies and for busy to clear makes the company list ready before
            // a test selects one.
            EXPECT_TRUE(waitUntil([&] { return page->companies().size() == 2 && !page->busy(); }));
        }
        return *page;
    }
    // Cleaned so the expected paths built from it match the paths the state reports and opens.
    QString downloads() const { return QDir::cleanPath(folder.filePath("dados/downloads")); }
    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& m : exportUi.messages)
            texts << m.text;
        return texts;
    }

    // Separate server for postal-code lookups, so its requests and delays do not mix with the
    // export server's.
    StandInServer cepServer;
    ExportUi exportUi;
    QStringList opened;
    std::unique_ptr<LegacySystemsScreenState> page;
};

// --- SPED ---------------------------------------------------------------------------------------

TEST_F(LegacySpedExportTest, SpedWithoutLoginWarnsAndOpensTheUsersDialog) {
    // No saved login and an inactive screen: the export warns, then opens the users dialog instead
    // of fetching the register.
    auto& state = loggedIn(false, false);
    bool done = false;
    // Started without being awaited, so the test can drive the users dialog while the export waits
    // for it; done records when the export finishes.
    QCoro::connect(state.sped().exportLegacySped(), &state, [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return exportUi.access.dialogs.size() == 1; }));
    ASSERT_EQ(exportUi.messages.size(), 1);
    EXPECT_EQ(exportUi.messages[0].text, "Configure um usuario antigo antes de gerar o SPED.");
    EXPECT_EQ(exportUi.messages[0].title, "SPED Fiscal");
    EXPECT_EQ(exportUi.messages[0].kind, LegacyMessageKind::Warning);
    // Cancelling the users dialog ends the export without any register request, as the last check
    // confirms.
    exportUi.access.lastDialog()->cancel();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(server.requestsTo("GET", kAccountant).empty());
}

TEST_F(LegacySpedExportTest, SpedRefusalsBeforeTheDialogSendNothing) {
    auto& state = loggedIn();
    // The "All" choice has no start or end date, so the SPED is refused before any request.
    state.changePeriod(PeriodChoice::All);
    runTask(state.sped().exportLegacySped());
    EXPECT_EQ(messageTexts(), QStringList{"Informe um periodo inicial e final para gerar o SPED."});
    EXPECT_TRUE(server.requestsTo("GET", kAccountant).empty());

    state.changePeriod(PeriodChoice::CurrentMonth);
    // Refused on the empty document alone; the period is valid by now.
    state.selectCompany("302");  // listed without a document
    runTask(state.sped().exportLegacySped());
    EXPECT_EQ(messageTexts().last(), "Selecione uma empresa do sistema antigo antes de gerar o SPED.");
    EXPECT_TRUE(server.requestsTo("GET", kAccountant).empty());

    state.selectCompany("301");
    // The register reports its tables as not ready: the export stops with a message and no dialog
    // opens.
    server.reply("GET", kAccountant, StandInReply::json(R"({"tables_ready":false})"));
    runTask(state.sped().exportLegacySped());
    EXPECT_EQ(
        messageTexts().last(),
        "A estrutura de SPED ainda nao foi aplicada no servidor. Aplique a migration e tente novamente.");
    EXPECT_TRUE(exportUi.spedForms.isEmpty());

    // A 500 reply's message text becomes the error shown; no dialog opens and no export request is
    // sent.
    server.reply("GET", kAccountant, StandInReply::json(R"({"message":"Cadastro indisponivel."})", 500));
    runTask(state.sped().exportLegacySped());
    EXPECT_EQ(exportUi.errors, QStringList{"Cadastro indisponivel."});
    EXPECT_TRUE(exportUi.spedForms.isEmpty());
    EXPECT_TRUE(server.requestsTo("POST", kSpedExport).empty());
    EXPECT_FALSE(state.busy());
}

TEST_F(LegacySpedExportTest, DialogOpensFilledForTheFirstCompanyWhenNoneIsSelected) {
    auto& state = loggedIn();
    // With no company selected the dialog opens for the first listed one, 301, and a full form:
    // profile "C" from the empty saved profile and the whole current month.
    state.selectCompany("");
    runTask(state.sped().exportLegacySped());  // the scripted dialog cancels
    ASSERT_EQ(exportUi.spedCompanies.size(), 1);
    EXPECT_EQ(exportUi.spedCompanies[0].document, "11222333000181");
    const LegacySpedForm& form = exportUi.spedForms[0];
    EXPECT_EQ(form.profile, "C");
    EXPECT_EQ(form.purpose, "1");
    EXPECT_EQ(form.activity, "1");
    EXPECT_EQ(form.text("name"), "Ana Souza");
    EXPECT_EQ(form.period.from, QDate(2025, 2, 1));
    EXPECT_EQ(form.period.to, QDate(2025, 2, 28));
    // The register is fetched once per export; cancelling the dialog sends no export request and
    // leaves busy cleared.
    EXPECT_EQ(server.requestsTo("GET", kAccountant).size(), 1u);
    EXPECT_TRUE(server.requestsTo("POST", kSpedExport).empty()) << "Cancelar sends nothing";
    EXPECT_FALSE(state.busy());
}

TEST_F(LegacySpedExportTest, ValidFormSendsTheBodyAndWritesFileAndReport) {
    auto& state = loggedIn();
    server.reply(
        "POST", kSpedExport,
        StandInReply::json(R"({"content_base64":"fDAwMDB8RUZEfA0KfDk5OTl8Mnw=",)"
                           R"("summary":{"documents":4},"warnings":["Produto sem NCM","CFOP 5102"]})"));
    // Clearing NF-e leaves NFC-e as the only source, which the body shows as one source type and
    // the report as "Fontes: NFC-e" with an NF-e count of 0.
    exportUi.onSpedDialog = [](LegacySpedDialogState* dialog) {
        dialog->setIncludeNfe(false);
        dialog->submit();
    };
    runTask(state.sped().exportLegacySped());

    // The body's office_document is the register's value reduced to digits, the saved login is
    // sent under legacy, and the selected company's document identifies the company.
    const auto sent = server.requestsTo("POST", kSpedExport);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(
        sent[0].bodyText(),
        R"({"date_from":"2025-02-01","date_to":"2025-02-28",)"
        R"("settings":{"sped_profile":"C","efd_purpose":"1","activity_indicator":"1",)"
        R"("default_source":"legacy","simple_national_only":true},)"
        R"("accountant":{"id":9,"name":"Ana Souza","cpf":"52998224725","crc":"SP-123","crc_state":"SP",)"
        R"("email":"ana@escritorio.com","phone":"","office_document":"12345678000199",)"
        R"("office_name":"Escritorio Souza","zipcode":"01001000","street":"Praca da Se","number":"1",)"
        R"("complement":"","district":"Se","city":"Sao Paulo","state":"SP","city_ibge_code":"3550308"},)"
        R"("legacy":{"legacy_user":"contab@x.com","legacy_password":"s3nha",)"
        R"("legacy_company_document":"11222333000181","source_types":["tolvar_nfce"]}})");

    // With no server filename the tax file is efd_saidas.txt and its report takes the same base
    // with _relatorio before the extension.
    EXPECT_EQ(filesUnder(downloads()), (QStringList{"efd_saidas.txt", "efd_saidas_relatorio.txt"}));
    // The saved file holds the decoded content_base64 bytes.
    EXPECT_EQ(readFile(downloads() + "/efd_saidas.txt"), QByteArray("|0000|EFD|\r\n|9999|2|"));
    const QByteArray report = readFile(downloads() + "/efd_saidas_relatorio.txt");
    EXPECT_TRUE(
        report.startsWith("Relatorio de geracao SPED Fiscal\r\nOrigem: Modulo antigo\r\n"
                          "Empresa: Mercado Bom Preco Ltda\r\n"));
    EXPECT_TRUE(report.contains("\r\nFontes: NFC-e\r\n"));
    EXPECT_TRUE(report.contains("\r\nDocumentos usados: 4\r\nNF-e: 0\r\n"));
    EXPECT_TRUE(report.endsWith("\r\n\r\nAvisos\r\n- Produto sem NCM\r\n- CFOP 5102\r\n"))
        << report.toStdString();
    // A blank line written with CR LF is "\r\n\r\n", which does not contain "\n\n", so this fails
    // only on a bare LF line break.
    EXPECT_FALSE(report.contains("\n\n")) << "every line ends with CR LF";

    // Only the tax file is opened, never its report.
    EXPECT_EQ(opened, QStringList{downloads() + "/efd_saidas.txt"});
    ASSERT_FALSE(exportUi.messages.isEmpty());
    EXPECT_EQ(exportUi.messages.last().kind, LegacyMessageKind::Success);
    EXPECT_EQ(exportUi.messages.last().title, "SPED Fiscal");
    EXPECT_EQ(exportUi.messages.last().text,
              "SPED gerado: efd_saidas.txt. Relatorio: efd_saidas_relatorio.txt. Avisos: 2.");
    // One progress window titled for the SPED, closed by the end as openProgress returns to 0.
    EXPECT_EQ(exportUi.progressTitles, QStringList{"Gerando SPED Fiscal"});
    EXPECT_EQ(exportUi.openProgress, 0);
    QStringList steps;
    for (const auto& step : exportUi.progress)
        steps << step.message;
    EXPECT_TRUE(steps.contains("Processando XMLs do sistema antigo"));
    EXPECT_TRUE(steps.contains("Salvando arquivo SPED"));
    EXPECT_TRUE(exportUi.errors.isEmpty());
    EXPECT_FALSE(state.busy());
}

// A file of the name, the notes page's SPED of the same month, is kept: the file and its report
// take the next number free for both, so that their names still pair, and the message names
// the files written.
TEST_F(LegacySpedExportTest, ServerNameIsMadeSafeAndNeverReplacesAnEarlierFile) {
    // Walkthrough: the server name "../efd/2025:02.txt" loses its dots, and its separators and
    // colon become spaces, giving "efd 2025 02.txt", which already exists. The first export then
    // writes the (2) pair and the second the (3) pair.
    auto& state = loggedIn();
    ASSERT_TRUE(QDir().mkpath(downloads()));
    {
        QFile earlier(downloads() + "/efd 2025 02.txt");
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("old");
    }
    server.reply("POST", kSpedExport,
                 StandInReply::json(R"({"filename":"../efd/2025:02.txt","content_base64":"QUJD"})"));
    exportUi.onSpedDialog = [](LegacySpedDialogState* dialog) { dialog->submit(); };
    runTask(state.sped().exportLegacySped());
    // The second export finds the (2) names taken and writes (3) for both files, so the earlier
    // files are never overwritten.
    runTask(state.sped().exportLegacySped());
    EXPECT_EQ(filesUnder(downloads()),
              (QStringList{"2025 02_relatorio (2).txt", "2025 02_relatorio (3).txt", "efd 2025 02 (2).txt",
                           "efd 2025 02 (3).txt", "efd 2025 02.txt"}));
    EXPECT_EQ(readFile(downloads() + "/efd 2025 02.txt"), "old");
    EXPECT_EQ(readFile(downloads() + "/efd 2025 02 (3).txt"), "ABC");
    EXPECT_EQ(opened.last(), downloads() + "/efd 2025 02 (3).txt");
    EXPECT_EQ(exportUi.messages.last().text,
              "SPED gerado: efd 2025 02 (3).txt. Relatorio: 2025 02_relatorio (3).txt.");
}

// A long server name cut on the report's suffix would give the report the tax file's own
// name: the report takes the next one.
TEST_F(LegacySpedExportTest, AReportWhoseNameMeetsItsFilesKeepsTheFile) {
    auto& state = loggedIn();
    // Walkthrough: the server name's 225-character base is cut to 220, stem plus _relatorio. The
    // report's base, that plus _relatorio, cut to 220 equals the file's base, so the report takes
    // (2). The four characters of " (2)" come out of the same 220, which leaves _relat.
    const QString stem = QString(210, u'x');
    server.reply("POST", kSpedExport,
                 StandInReply::json(R"({"filename":")" + stem.toStdString() +
                                    R"(_relatorio_2025.txt","content_base64":"QUJD"})"));
    exportUi.onSpedDialog = [](LegacySpedDialogState* dialog) { dialog->submit(); };
    runTask(state.sped().exportLegacySped());
    const QString file = stem + "_relatorio.txt";
    const QString report = stem + "_relat (2).txt";
    EXPECT_EQ(filesUnder(downloads()), (QStringList{report, file}));
    EXPECT_EQ(readFile(downloads() + "/" + file), "ABC");
    EXPECT_TRUE(readFile(downloads() + "/" + report).startsWith("Relatorio de geracao SPED Fiscal\r\n"));
    EXPECT_EQ(exportUi.messages.last().text, "SPED gerado: " + file + ". Relatorio: " + report + ".");
}

// An empty string, text that does not decode, and a reply with no content field all count as
// missing content: same error, no file, nothing opened, busy cleared.
TEST_F(LegacySpedExportTest, EmptyOrUndecodableContentSavesNothing) {
    auto& state = loggedIn();
    exportUi.onSpedDialog = [](LegacySpedDialogState* dialog) { dialog->submit(); };
    for (const char* reply :
         {R"({"content_base64":""})", R"({"content_base64":"%%%"})", R"({"summary":{}})"}) {
        server.reply("POST", kSpedExport, StandInReply::json(reply));
        exportUi.errors.clear();
        runTask(state.sped().exportLegacySped());
        EXPECT_EQ(exportUi.errors,
                  QStringList{"O servidor nao enviou o conteudo do arquivo. Nenhum arquivo foi salvo."})
            << reply;
        EXPECT_TRUE(filesUnder(downloads()).isEmpty()) << reply;
        EXPECT_TRUE(opened.isEmpty()) << reply;
        EXPECT_FALSE(state.busy());
    }
    // A 422 reply's message is shown as the error and, again, no file is written.
    server.reply("POST", kSpedExport, StandInReply::json(R"({"message":"Periodo sem XML."})", 422));
    exportUi.errors.clear();
    runTask(state.sped().exportLegacySped());
    EXPECT_EQ(exportUi.errors, QStringList{"Periodo sem XML."});
    EXPECT_TRUE(filesUnder(downloads()).isEmpty());
}

TEST_F(LegacySpedExportTest, UnwritableFolderIsShownAndNotOpened) {
    auto& state = loggedIn();
    // Only the parent is created, so that a plain file can take the downloads folder's own name.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(downloads()).path()));
    {
        QFile blocker(downloads());  // a file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Writing fails because the downloads path is a file, not a folder; the error names the file
    // that could not be written and nothing is opened.
    server.reply("POST", kSpedExport, StandInReply::json(R"({"content_base64":"QUJD"})"));
    exportUi.onSpedDialog = [](LegacySpedDialogState* dialog) { dialog->submit(); };
    runTask(state.sped().exportLegacySped());
    ASSERT_EQ(exportUi.errors.size(), 1);
    EXPECT_TRUE(exportUi.errors[0].startsWith("Nao foi possivel gravar o arquivo"))
        << exportUi.errors[0].toStdString();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(state.busy());
}

#ifdef __linux__
// A report that cannot be written (a full disk) leaves no tax file behind either: the export
// writes both or neither, and says it failed.
TEST_F(LegacySpedExportTest, AReportThatCannotBeWrittenLeavesNoFileBehind) {
    // Checked only on Linux. The source is NFC-e and a company with a document is selected, so the
    // SINTEGRA case passes its own checks too.
    auto& state = loggedIn();
    state.changeSource(LegacySource::Nfce);
    state.selectCompany("301");
    // A report larger than the disk's room, beside a file of three bytes.
    const std::string reply = R"({"filename":"efd.txt","content_base64":"QUJD","warnings":[")" +
                              std::string(1536 * 1024, 'a') + R"("]})";
    server.reply("POST", kSpedExport, StandInReply::json(reply));
    server.reply("POST", kSintegraExport, StandInReply::json(reply));
    exportUi.onSpedDialog = [](LegacySpedDialogState* dialog) { dialog->submit(); };
    // Both exports get the server filename efd.txt; the SPED report is efd_relatorio.txt and the
    // SINTEGRA report efd_conferencia.txt.
    const struct {
        const char* name;
        std::function<QCoro::Task<void>()> run;
        QString report;
    } cases[] = {
        {"SPED", [&] { return state.sped().exportLegacySped(); }, "efd_relatorio.txt"},
        {"SINTEGRA", [&] { return state.sped().exportLegacySintegra(); }, "efd_conferencia.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exportUi.errors.clear();
        exportUi.messages.clear();
        {
            // The limit holds only inside this block, so the checks below and the next case's
            // setup run without it.
            const FileSizeLimit fullDisk(1024 * 1024);
            ASSERT_TRUE(fullDisk.isSet());
            runTask(c.run());
        }
        // The error names the report, yet no file is left at all, so the tax file was not kept
        // either; no success message appears and nothing is opened.
        EXPECT_EQ(exportUi.errors,
                  QStringList{"Nao foi possivel gravar o arquivo \"" + downloads() + "/" + c.report + "\"."});
        EXPECT_TRUE(exportUi.messages.isEmpty());
        EXPECT_TRUE(filesUnder(downloads()).isEmpty()) << filesUnder(downloads()).join(", ").toStdString();
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(state.busy());
    }
}
#endif

TEST_F(LegacySpedExportTest, DialogLookupGivesUpAfterEightSeconds) {
    // The reply waits 60 s, far beyond the lookup's limit, so only the dialog's own timeout can
    // end the lookup.
    StandInReply silent = StandInReply::json(kCepReply);
    silent.delay = 60s;
    cepServer.reply("GET", kCep, silent);
    auto& state = loggedIn();
    QString zipError;
    exportUi.onSpedDialog = [&zipError](LegacySpedDialogState* dialog) {
        QPointer<LegacySpedDialogState> guard(dialog);
        // The lookup runs when the dialog opens; when it ends, its field error is read and the
        // dialog cancelled, which ends runSpedDialog's wait and with it the export.
        QCoro::connect(dialog->lookupZipCode(false), dialog, [guard, &zipError] {
            zipError = guard->error("zipcode");
            guard->cancel();
        });
    };
    QElapsedTimer clock;
    clock.start();
    runTask(state.sped().exportLegacySped());
    // Elapsed time between 7.5 and 11.5 s shows the lookup gave up near eight seconds. A timeout
    // ends in the same "not found" field error, after exactly one request.
    EXPECT_GE(clock.elapsed(), 7500);
    EXPECT_LT(clock.elapsed(), 11'500);  // before the service's usual 12 s
    EXPECT_EQ(zipError, "CEP nao encontrado.");
    EXPECT_EQ(cepServer.requestsTo("GET", kCep).size(), 1u);
    // Stops the lookup server while its delayed reply is still pending, before the fixture is
    // destroyed.
    cepServer.stop();
}

// --- SINTEGRA -----------------------------------------------------------------------------------

TEST_F(LegacySpedExportTest, SintegraNeedsNfceACompanyAndAPeriod) {
    auto& state = loggedIn();
    const QString warning = "Selecione a empresa, o tipo NFC-e e um periodo de um unico mes no filtro.";
    // The screen starts on NF-e, so this first run is refused on the source type.
    runTask(state.sped().exportLegacySintegra());  // type NF-e
    state.changeSource(LegacySource::Nfce);
    state.changePeriod(PeriodChoice::All);
    runTask(state.sped().exportLegacySintegra());
    state.changePeriod(PeriodChoice::CurrentMonth);
    state.selectCompany("");
    runTask(state.sped().exportLegacySintegra());
    EXPECT_EQ(messageTexts(), (QStringList{warning, warning, warning}));
    EXPECT_EQ(exportUi.messages[0].title, "SINTEGRA");
    EXPECT_TRUE(server.requestsTo("POST", kSintegraExport).empty());
    EXPECT_FALSE(state.sped().exportingSintegra());
}

// The SINTEGRA export sends the filter and the saved login, with no dialog and no register fetch.
TEST_F(LegacySpedExportTest, SintegraSendsTheFilterAndWritesFileAndCheckReport) {
    auto& state = loggedIn();
    state.changeSource(LegacySource::Nfce);
    state.selectCompany("301");
    // The JSON "..\\..\\x:y.txt" reaches the state as backslash-separated parent steps; they are
    // dropped and the colon becomes a space, giving "x y.txt" inside the downloads folder.
    server.reply("POST", kSintegraExport,
                 StandInReply::json(R"({"filename":"..\\..\\x:y.txt","content_base64":"MTB8MjAyNQ==",)"
                                    R"("summary":{"documents":3,"authorized":2,"cancelled":1},)"
                                    R"("warnings":["NFC-e 7 sem protocolo"]})"));
    runTask(state.sped().exportLegacySintegra());

    const auto sent = server.requestsTo("POST", kSintegraExport);
    ASSERT_EQ(sent.size(), 1u);
    // The period appears twice, inside filters and at the top level, and the company's document is
    // sent; no accountant data goes with it.
    EXPECT_EQ(sent[0].bodyText(), R"({"filters":{"date_from":"2025-02-01","date_to":"2025-02-28"},)"
                                  R"("date_from":"2025-02-01","date_to":"2025-02-28",)"
                                  R"("legacy":{"legacy_user":"contab@x.com","legacy_password":"s3nha",)"
                                  R"("legacy_company_document":"11222333000181"}})");
    // Both names come from the server's and both stay inside the downloads folder.
    EXPECT_EQ(filesUnder(downloads()), (QStringList{"x y.txt", "x y_conferencia.txt"}));
    EXPECT_EQ(readFile(downloads() + "/x y.txt"), "10|2025");
    // The check report uses bare LF line breaks, unlike the SPED report, with a blank line before
    // the warnings.
    EXPECT_EQ(
        readFile(downloads() + "/x y_conferencia.txt"),
        "SINTEGRA - NFC-e do filtro\nDocumentos: 3\nAutorizadas: 2\nCanceladas: 1\n\nNFC-e 7 sem protocolo");
    ASSERT_FALSE(exportUi.messages.isEmpty());
    EXPECT_EQ(exportUi.messages.last().kind, LegacyMessageKind::Success);
    EXPECT_EQ(exportUi.messages.last().title, "SINTEGRA");
    // The success message gives full paths, unlike the SPED message's bare names, and appends the
    // warnings after a blank line.
    EXPECT_EQ(exportUi.messages.last().text, "Arquivo: " + downloads() +
                                                 "/x y.txt\nConferencia: " + downloads() +
                                                 "/x y_conferencia.txt\n\nNFC-e 7 sem protocolo");
    EXPECT_EQ(opened, QStringList{downloads() + "/x y.txt"});
    EXPECT_EQ(exportUi.progressTitles, QStringList{"Gerando SINTEGRA"});
    EXPECT_FALSE(state.sped().exportingSintegra());
}

// With no server filename the SINTEGRA file is sintegra.txt, and an existing SPED file in the same
// folder is left unchanged.
TEST_F(LegacySpedExportTest, SintegraWithoutNameIsSavedAsSintegraBesideTheSpedFile) {
    auto& state = loggedIn();
    ASSERT_TRUE(QDir().mkpath(downloads()));
    {
        QFile sped(downloads() + "/efd_saidas.txt");
        ASSERT_TRUE(sped.open(QIODevice::WriteOnly));
        sped.write("SPED");
    }
    state.changeSource(LegacySource::Nfce);
    state.selectCompany("301");
    server.reply("POST", kSintegraExport, StandInReply::json(R"({"content_base64":"QUJD"})"));
    runTask(state.sped().exportLegacySintegra());
    EXPECT_EQ(filesUnder(downloads()),
              (QStringList{"efd_saidas.txt", "sintegra.txt", "sintegra_conferencia.txt"}));
    EXPECT_EQ(readFile(downloads() + "/efd_saidas.txt"), "SPED");
    // A reply with no summary gives zero counts, and with no warnings the report ends on its blank
    // line.
    EXPECT_EQ(readFile(downloads() + "/sintegra_conferencia.txt"),
              "SINTEGRA - NFC-e do filtro\nDocumentos: 0\nAutorizadas: 0\nCanceladas: 0\n\n");
    // With no warnings the message ends at the check report's path, with no blank line.
    EXPECT_EQ(exportUi.messages.last().text, "Arquivo: " + downloads() + "/sintegra.txt\nConferencia: " +
                                                 downloads() + "/sintegra_conferencia.txt");
}

// An empty content_base64 gives the missing-content error even with a filename, and the exporting
// flag clears afterwards.
TEST_F(LegacySpedExportTest, SintegraWithoutContentSavesNothing) {
    auto& state = loggedIn();
    state.changeSource(LegacySource::Nfce);
    state.selectCompany("301");
    server.reply("POST", kSintegraExport, StandInReply::json(R"({"filename":"s.txt","content_base64":""})"));
    runTask(state.sped().exportLegacySintegra());
    EXPECT_EQ(exportUi.errors,
              QStringList{"O servidor nao enviou o conteudo do arquivo. Nenhum arquivo foi salvo."});
    EXPECT_TRUE(filesUnder(downloads()).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(state.sped().exportingSintegra());
}

// --- The SPED dialog's state --------------------------------------------------------------------

class LegacySpedDialogTest : public ::testing::Test {
protected:
    // Builds a dialog for a fixed company and a custom period from the given register JSON; its
    // lookup service points at this fixture's server with the lookup's standard timeout.
    std::unique_ptr<LegacySpedDialogState> dialog(const char* registerJson = kRegister) {
        LegacyCompany company;
        company.document = "11222333000181";
        company.name = "Mercado";
        const SpedConfig config = SpedConfig::fromJson(*JsonValue::parse(registerJson));
        return std::make_unique<LegacySpedDialogState>(
            company, config, FilterPeriod{PeriodChoice::Custom, QDate(2025, 2, 1), QDate(2025, 2, 28)},
            std::make_unique<ViaCepService>(cep.baseUrl(), ZipCodeLookup::kTimeoutMs));
    }
    // Sets each longer prefix in turn, as typing would, so every intermediate value goes through
    // setText.
    void type(LegacySpedDialogState& state, const QString& key, const QString& text) {
        for (int i = 1; i <= text.size(); ++i)
            state.setText(key, text.left(i));
    }
    // Counts the lookup requests the server received for the tested code.
    size_t lookups() const { return cep.requestsTo("GET", kCep).size(); }

    StandInServer cep;
};

TEST_F(LegacySpedDialogTest, TypingTheEighthDigitLooksUpOnceAndFillsTheAddress) {
    cep.reply("GET", kCep, StandInReply::json(kCepReply));
    // The register holds only a street, so city is required and the lookup's street must replace
    // the saved one.
    auto state = dialog(R"({"accountant":{"street":"Velha"}})");
    EXPECT_EQ(state->companyLine(), "Mercado - 11222333000181");
    state->submit();
    ASSERT_EQ(state->error("city"), "Obrigatorio.");
    // Eight characters but seven digits: the dash does not count, so no lookup starts.
    type(*state, "zipcode", "01001-00");
    spinFor(50ms);
    EXPECT_EQ(lookups(), 0u);
    // The eighth digit starts the lookup at once, so lookingUpZipCode is already true when setText
    // returns.
    state->setText("zipcode", "01001-000");
    EXPECT_TRUE(state->lookingUpZipCode());
    ASSERT_TRUE(waitUntil([&] { return !state->lookingUpZipCode(); }));
    EXPECT_EQ(lookups(), 1u);
    EXPECT_EQ(state->form().text("zipcode"), "01001000");
    EXPECT_EQ(state->form().text("street"), "Praca da Se");
    EXPECT_EQ(state->form().text("district"), "Se");
    EXPECT_EQ(state->form().text("city"), "Sao Paulo");
    EXPECT_EQ(state->form().text("state"), "SP");
    EXPECT_EQ(state->form().text("city_ibge_code"), "3550308");
    EXPECT_EQ(state->error("city"), "") << "a filled field loses its error";
    EXPECT_EQ(state->error("zipcode"), "");

    // The same digits again send nothing; "Buscar" sends again.
    state->setText("zipcode", "01001000");
    spinFor(50ms);
    EXPECT_EQ(lookups(), 1u);
    runTask(state->lookupZipCode(false));
    EXPECT_EQ(lookups(), 2u);
}

TEST_F(LegacySpedDialogTest, UnknownCodeMarksTheFieldAndOnlyButtonShowsTheGeneralText) {
    // A reply flagged as erro counts as an unknown code.
    cep.reply("GET", kCep, StandInReply::json(R"({"erro": true})"));
    auto state = dialog();
    state->setText("zipcode", "01001000");
    ASSERT_TRUE(waitUntil([&] { return !state->lookingUpZipCode(); }));
    EXPECT_EQ(state->error("zipcode"), "CEP nao encontrado.");
    // An automatic lookup marks only the field; the form-wide text appears only after an explicit
    // lookup.
    EXPECT_EQ(state->formError(), "");
    // A failed lookup leaves the register's address as it was.
    EXPECT_EQ(state->form().text("street"), "Praca da Se") << "nothing is cleared";

    runTask(state->lookupZipCode(false));
    EXPECT_EQ(state->error("zipcode"), "CEP nao encontrado.");
    EXPECT_EQ(state->formError(),
              "Nao foi possivel buscar o CEP. Confira o numero ou preencha o endereco manualmente.");

    // Editing the code clears its error. An explicit lookup on four digits is refused locally with
    // both messages and sends no request, so the count stays at 2.
    state->setText("zipcode", "0100");
    EXPECT_EQ(state->error("zipcode"), "");
    runTask(state->lookupZipCode(false));
    EXPECT_EQ(state->error("zipcode"), "Informe 8 digitos.");
    EXPECT_EQ(state->formError(), "Informe um CEP valido para buscar o endereco.");
    EXPECT_EQ(lookups(), 2u);
}

TEST_F(LegacySpedDialogTest, LookupsDoNotOverlapAndAnAnswerAfterCloseIsDropped) {
    StandInReply slow = StandInReply::json(kCepReply);
    slow.delay = 300ms;
    // Each answer takes 300 ms, so the explicit lookup below runs while the automatic one is still
    // pending.
    cep.reply("GET", kCep, slow);
    auto state = dialog(R"({"accountant":{}})");
    state->setText("zipcode", "01001000");
    runTask(state->lookupZipCode(false));  // refused while the first runs
    // After markClosed the late answer is ignored: the street stays empty and the lookup flag is
    // never cleared.
    state->markClosed();
    spinFor(500ms);
    EXPECT_EQ(lookups(), 1u);
    EXPECT_EQ(state->form().text("street"), "");
    EXPECT_TRUE(state->lookingUpZipCode()) << "nothing of the answer was applied";
}

TEST_F(LegacySpedDialogTest, DialogGoneDuringALookupEndsQuietly) {
    StandInReply slow = StandInReply::json(kCepReply);
    slow.delay = 200ms;
    cep.reply("GET", kCep, slow);
    auto state = dialog();
    state->setText("zipcode", "01001000");
    ASSERT_TRUE(state->lookingUpZipCode());
    // Destroying the dialog also destroys its lookup service while the request waits; the test
    // passes when the pending answer changes nothing and nothing fails.
    state.reset();  // its service goes with it while the request waits
    spinFor(400ms);
    // The request may not have reached the server before the service was destroyed, so zero or one
    // are both accepted.
    EXPECT_LE(lookups(), 1u);
}

TEST_F(LegacySpedDialogTest, SubmitErrorsClearFieldByFieldAndChipsClearTheSourceError) {
    auto state = dialog();
    bool closed = false;
    QObject::connect(state.get(), &LegacySpedDialogState::closeRequested, [&closed] { closed = true; });
    state->setIncludeNfe(false);
    state->setIncludeNfce(false);
    state->setText("phone", "123456789");
    // Picking a start after the current end moves the end to the same day.
    state->pickDate(PeriodEnd::From, QDate(2025, 3, 10));  // moves the end too
    EXPECT_EQ(state->form().period.to, QDate(2025, 3, 10));
    // Three problems at once: no source type, an invalid phone, and therefore a form-wide error;
    // submit neither closes the dialog nor gives an answer.
    state->submit();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(state->answer());
    EXPECT_EQ(state->periodRowError(), "Marque NF-e, NFC-e ou ambos.");
    EXPECT_EQ(state->error("phone"), "Telefone invalido.");
    EXPECT_EQ(state->formError(), "Corrija os campos marcados antes de gerar o SPED.");

    // Ticking a source clears the period row's error and the form-wide text, but the phone keeps
    // its error until that field changes.
    state->setIncludeNfce(true);
    EXPECT_EQ(state->periodRowError(), "");
    EXPECT_EQ(state->formError(), "");
    EXPECT_EQ(state->error("phone"), "Telefone invalido.") << "stays until the field changes";
    state->setText("phone", "");
    EXPECT_EQ(state->error("phone"), "");

    // Picking an end before the start moves the start to the same day, so the answer is a one-day
    // period with NFC-e as its only source.
    state->pickDate(PeriodEnd::To, QDate(2025, 1, 5));  // moves the start too
    EXPECT_EQ(state->form().period.from, QDate(2025, 1, 5));
    state->submit();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(state->answer());
    EXPECT_EQ(state->answer()->sourceTypes, QList<LegacySource>{LegacySource::Nfce});
    EXPECT_EQ(state->answer()->dateFrom, QDate(2025, 1, 5));
    EXPECT_EQ(state->answer()->dateTo, QDate(2025, 1, 5));
}

}  // namespace
