// The SPED Fiscal and SINTEGRA exports of the fiscal documents screen against the stand-in
// server (company 7), with the files written into a temporary data folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "file_size_limit.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "recording_notes_ui.h"
#include "run_task.h"
#include "screens/notes_screen/notes_screen_state.h"
#include "stand_in_server.h"

namespace {

// Endpoints of company 7, matching the company id set in SetUp. The config GET comes before each
// SPED dialog, while the SINTEGRA export posts directly.
const std::string kCompany = "/api/ovrin-pradelso/companies/7";
const std::string kConfig = kCompany + "/sped/config";
const std::string kSped = kCompany + "/sped/export";
const std::string kSintegra = kCompany + "/sintegra/export";
// "|0000|\r\n|9999|1|\r\n"
const std::string kContent = "fDAwMDB8DQp8OTk5OXwxfA0K";
// What each file written from kContent must hold, byte for byte.
const QByteArray kBytes = "|0000|\r\n|9999|1|\r\n";

// Config reply with the structure ready. Its accountant texts are padded, punctuated and in lower
// case, and the SPED request test expects them trimmed, reduced to digits or upper-cased, with the
// null office_document sent as an empty string.
const char* kReadyConfig = R"({"ok":true,"tables_ready":true,
  "settings":{"sped_profile":"A","default_source":"new"},
  "accountant":{"id":12,"name":" Ana Contadora ","cpf":"529.982.247-25","crc":"PE-012345/O-1","crc_state":"pe",
    "email":"ana@exemplo.com.br","phone":"null","office_document":null,"zipcode":"50030-230","street":"Rua A",
    "number":"125","district":"Recife Antigo","city":"Recife","state":"pe","city_ibge_code":"2611606"}})";

// Export UI that answers the SPED dialog the way the form would. It counts the calls, keeps the
// config and dates it was shown, and returns no request when cancel is set.
class ExportUi : public RecordingExportsUi {
public:
    int dialogs = 0;
    SpedConfig shownConfig;
    QDate shownFrom, shownTo;
    bool cancel = false;
    // Changes the form's starting values the way a user would before "Gerar".
    std::function<void(SpedExportValues&)> edit;

    QCoro::Task<std::optional<SpedExportRequest>> askSpedExport(PradelsoCompany company, SpedConfig config,
                                                                QDate dateFrom, QDate dateTo) override {
        ++dialogs;
        shownConfig = config;
        shownFrom = dateFrom;
        shownTo = dateTo;
        std::optional<SpedExportRequest> request;
        if (cancel)
            co_return request;
        // The form starts from the company, the config and a custom period of the shown dates, and
        // edit then plays the user's changes.
        SpedExportValues values = SpedExportForm::initialValues(
            company, config, FilterPeriod{PeriodChoice::Custom, dateFrom, dateTo});
        if (edit)
            edit(values);
        // A form that fails validation also gives no request, the same outcome as cancelling. The
        // accountant id comes from the loaded config.
        if (SpedExportForm::validateFields(values).isEmpty())
            request = SpedExportForm::buildRequest(values, config.accountant["id"]);
        co_return request;
    }
};

// A file that cannot be opened reads as <missing>, so EXPECT_NE against that marker proves the
// file exists.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class NotesExportsTest : public ::testing::Test {
protected:
    // SetUp points the client at the local server and gives the screen fixed services. Settings
    // always save, and today is 12 March 2025, so the default period is that month. Data goes into
    // the temporary folder, and opening a folder is recorded and returns no message.
    void SetUp() override {
        client.setBaseUrl(server.baseUrl());
        client.setToken("T0k3n");
        NotesScreenServices services;
        services.writeSetting = [](QString, QString) -> QCoro::Task<Result<void>> {
            co_return Result<void>{};
        };
        services.today = [] { return QDate(2025, 3, 12); };
        services.dataDirectory = [this] { return data.path(); };
        services.openFolder = [this](const QString& path) -> std::optional<QString> {
            openedFolders << path;
            return std::nullopt;
        };
        PradelsoCompany company;
        company.id = 7;
        company.name = QStringLiteral("Mercado Bom Preco Ltda");
        company.document = QStringLiteral("11222333000181");
        NotesFlowUis flows = fakes.flows();
        // Only the exports flow uses ExportUi; the other flows keep the shared fakes.
        flows.exports = &ui;
        state = std::make_unique<NotesScreenState>(client, company, false, fakes.page, flows,
                                                   std::move(services));
    }
    // Uses native separators because notices are compared with paths as shown to the user.
    // openedFolders, by contrast, is compared with the plain filePath form.
    QString downloads(const QString& name) const {
        return QDir::toNativeSeparators(QDir(data.path()).filePath("downloads/" + name));
    }
    // Lists files only, so a folder made under downloads is not counted.
    QStringList writtenFiles() const {
        return QDir(QDir(data.path()).filePath("downloads")).entryList(QDir::Files);
    }
    void replyReadyConfig() { server.reply("GET", kConfig, StandInReply::json(kReadyConfig)); }

    // state is declared last so it is destroyed first, before the client, fakes and ui it was
    // built with.
    StandInServer server;
    // This base URL is replaced in SetUp.
    PradelsoApiClient client{"https://default.invalid"};
    QTemporaryDir data;
    NotesFakeUis fakes;
    ExportUi ui;
    QStringList openedFolders;
    std::unique_ptr<NotesScreenState> state;
};

TEST_F(NotesExportsTest, StructureNotReadyWarnsAndKeepsTheLoadingStatus) {
    // tables_ready false stops the run right after the config request.
    server.reply("GET", kConfig, StandInReply::json(R"({"ok":true,"tables_ready":false})"));
    runTask(state->exports().exportSpedOutOnly());

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.lastRequest().method, "GET");
    EXPECT_EQ(server.lastRequest().path, kConfig);
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Warning);
    EXPECT_EQ(ui.notices[0].title, "SPED Fiscal");
    EXPECT_EQ(
        ui.notices[0].message,
        "A estrutura de SPED ainda nao foi aplicada no servidor. Aplique a migration e tente novamente.");
    // The status keeps the loading text rather than a failure message, and the exporting flag is
    // still cleared.
    EXPECT_EQ(state->fields().statusMessage, "Carregando configuracao SPED...");
    EXPECT_EQ(ui.dialogs, 0);
    EXPECT_FALSE(state->exports().exportingSped());
}

TEST_F(NotesExportsTest, CancellingTheDialogSendsAndWritesNothing) {
    replyReadyConfig();
    ui.cancel = true;
    runTask(state->exports().exportSpedOutOnly());
    EXPECT_EQ(ui.dialogs, 1);
    // The dialog gets the whole month of the fixed today, 1 to 31 March 2025.
    EXPECT_EQ(ui.shownFrom, QDate(2025, 3, 1));
    EXPECT_EQ(ui.shownTo, QDate(2025, 3, 31));
    EXPECT_TRUE(server.requestsTo("POST", kSped).empty());
    EXPECT_TRUE(writtenFiles().isEmpty());
    // With the dialog cancelled the status stays on the loading text, and no notice or folder
    // follows.
    EXPECT_EQ(state->fields().statusMessage, "Carregando configuracao SPED...");
    EXPECT_TRUE(ui.notices.isEmpty());
    EXPECT_TRUE(openedFolders.isEmpty());
}

TEST_F(NotesExportsTest, SpedSendsTheConfirmedFormAndWritesTheFileAndItsReport) {
    replyReadyConfig();
    server.reply(
        "POST", kSped,
        StandInReply::json(R"({"ok":true,"content_base64":")" + kContent +
                           R"(","summary":{"documents":4,"nfe":1,"nfce":3,"cancelled":1,"products":9},)"
                           R"("warnings":[]})"));
    // Typed, then hidden again by choosing the new system only: the login must not travel.
    ui.edit = [](SpedExportValues& values) {
        values.texts["legacy_user"] = "contabil.recife";
        values.texts["legacy_password"] = "s3nha";
        values.texts["phone"] = "(81) 3224-0000";
    };
    runTask(state->exports().exportSpedOutOnly());

    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join("\n").toStdString();
    ASSERT_EQ(server.requestsTo("POST", kSped).size(), 1u);
    // The body shows the form's cleaning: the name is trimmed, CPF, phone and ZIP are reduced to
    // digits, and states are upper-cased. The missing complement and office name go as empty
    // strings. With source new the typed legacy login is blanked, while the company's CNPJ and
    // both source types are still sent.
    EXPECT_EQ(
        server.requestsTo("POST", kSped)[0].body,
        R"({"date_from":"2025-03-01","date_to":"2025-03-31","source":"new",)"
        R"("settings":{"sped_profile":"A","efd_purpose":"0","activity_indicator":"1","default_source":"new",)"
        R"("simple_national_only":true},)"
        R"("accountant":{"id":12,"name":"Ana Contadora","cpf":"52998224725","crc":"PE-012345/O-1",)"
        R"("crc_state":"PE","email":"ana@exemplo.com.br","phone":"8132240000","office_document":"",)"
        R"("office_name":"","zipcode":"50030230","street":"Rua A","number":"125","complement":"",)"
        R"("district":"Recife Antigo","city":"Recife","state":"PE","city_ibge_code":"2611606"},)"
        R"("legacy":{"legacy_user":"","legacy_password":"","legacy_company_document":"11222333000181",)"
        R"("source_types":["tolvar_nfe","tolvar_nfce"]},"save_config":true})");

    // With no filename in the reply, the file is efd_saidas.txt and its report
    // efd_saidas_relatorio.txt.
    const QString file = downloads("efd_saidas.txt");
    const QString report = downloads("efd_saidas_relatorio.txt");
    EXPECT_EQ(fileBytes(file), kBytes);
    // The summary has no participant count and the report prints 0 for it. An empty warnings list
    // prints the no-warnings line.
    EXPECT_EQ(fileBytes(report),
              QByteArray("Relatorio de geracao SPED Fiscal\n"
                         "Empresa: Mercado Bom Preco Ltda\n"
                         "Documento: 11222333000181\n"
                         "Periodo: 01/03/2025 a 31/03/2025\n"
                         "Fonte: Novo\n"
                         "Perfil: A\n"
                         "Arquivo: efd_saidas.txt\n"
                         "\n"
                         "Aviso: este arquivo foi gerado somente com documentos fiscais de saida "
                         "encontrados nos XMLs do Ovrin Pradelso.\n"
                         "Na primeira fase, a geracao e destinada a empresas do Simples "
                         "Nacional/MEI.\n"
                         "\n"
                         "Resumo:\n"
                         "Documentos lidos: 4\n"
                         "NF-e: 1\n"
                         "NFC-e: 3\n"
                         "Canceladas: 1\n"
                         "Participantes: 0\n"
                         "Produtos: 9\n"
                         "\n"
                         "Avisos:\n"
                         "- Sem avisos adicionais."));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].kind, NotesNoticeKind::Success);
    EXPECT_EQ(ui.notices[0].title, "SPED Fiscal");
    EXPECT_EQ(ui.notices[0].message,
              "Arquivo gerado em:\n" + file + "\n\nRelatorio:\n" + report + "\n\nSem avisos adicionais.");
    EXPECT_EQ(state->fields().statusMessage, "SPED gerado: efd_saidas.txt. Sem avisos adicionais.");
    // The downloads folder is opened once after a successful export.
    EXPECT_EQ(openedFolders, QStringList{QDir(data.path()).filePath("downloads")});
    EXPECT_FALSE(state->exports().exportingSped());
}

TEST_F(NotesExportsTest, SpedNameWithAFolderIsSavedFlatAndReportedAsSent) {
    replyReadyConfig();
    // The reply's name carries a folder, and its warnings carry padding.
    server.reply("POST", kSped,
                 StandInReply::json(R"({"filename":"a/b.txt","content_base64":")" + kContent +
                                    R"(","warnings":["  Primeiro aviso ","Segundo aviso"]})"));
    ui.edit = [](SpedExportValues& values) {
        // Source both keeps the legacy login: the user is sent trimmed while the password keeps
        // its spaces. Turning legacyNfe off leaves only tolvar_nfce among the source types.
        values.source = "both";
        values.texts["legacy_user"] = " contabil ";
        values.texts["legacy_password"] = " s3nha ";
        values.legacyNfe = false;
    };
    runTask(state->exports().exportSpedOutOnly());

    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join("\n").toStdString();
    EXPECT_TRUE(server.lastRequest().bodyText().contains(
        R"("legacy":{"legacy_user":"contabil","legacy_password":" s3nha ","legacy_company_document":"11222333000181",)"
        R"("source_types":["tolvar_nfce"]})"));
    // a/b.txt is saved flat as a_b.txt. The report's name takes only the last component, b, while
    // the report text records the name the server sent.
    EXPECT_EQ(fileBytes(downloads("a_b.txt")), kBytes);
    const QString report = QString::fromUtf8(fileBytes(downloads("b_relatorio.txt")));
    EXPECT_TRUE(report.contains("\nFonte: Novo + antigo\n"));
    EXPECT_TRUE(report.contains("\nArquivo: a/b.txt\n"));
    // A reply without a summary prints zero documents read.
    EXPECT_TRUE(report.contains("\nDocumentos lidos: 0\n"));
    EXPECT_TRUE(report.endsWith("\nAvisos:\n- Primeiro aviso\n- Segundo aviso"));
    // Two warnings turn the status and the notice into a count pointing at the report, and the
    // report lists the warnings trimmed.
    EXPECT_EQ(state->fields().statusMessage, "SPED gerado: a_b.txt. 2 aviso(s) no relatorio.");
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices[0].message.endsWith("\n\n2 aviso(s) no relatorio."));
}

// The same month asked for again, here or in the legacy module, gives the server's same names:
// each export keeps the files before it and the message names the ones it wrote.
TEST_F(NotesExportsTest, ASecondExportOfTheSameNamesKeepsTheFirst) {
    replyReadyConfig();
    const struct {
        std::function<QCoro::Task<void>(NotesScreenState&)> run;
        std::string path;
        const char* filename;
        QString file, report, second, secondReport, status;
    } cases[] = {
        {[](NotesScreenState& s) { return s.exports().exportSpedOutOnly(); }, kSped, "efd_saidas_122026.txt",
         "efd_saidas_122026.txt", "efd_saidas_122026_relatorio.txt", "efd_saidas_122026 (2).txt",
         "efd_saidas_122026_relatorio (2).txt",
         "SPED gerado: efd_saidas_122026 (2).txt. Sem avisos adicionais."},
        {[](NotesScreenState& s) { return s.exports().exportSintegra(); }, kSintegra, "sintegra_122026.txt",
         "sintegra_122026.txt", "sintegra_122026_conferencia.txt", "sintegra_122026 (2).txt",
         "sintegra_122026_conferencia (2).txt", "SINTEGRA gerado: sintegra_122026 (2).txt"},
    };
    // Each export runs twice under the same server name, first with kContent and then with a
    // different content, so the second file can be told apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        for (const char* content : {kContent.c_str(), "QUJD"}) {
            server.reply("POST", c.path,
                         StandInReply::json(std::string(R"({"filename":")") + c.filename +
                                            R"(","content_base64":")" + content + R"("})"));
            // Notices are cleared before each run, so only the second run's notice is checked.
            ui.notices.clear();
            runTask(c.run(*state));
        }
        ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join("\n").toStdString();
        // The first file keeps kContent's bytes, and the second, numbered (2), holds the new
        // content beside its numbered report.
        EXPECT_EQ(fileBytes(downloads(c.file)), kBytes);
        EXPECT_EQ(fileBytes(downloads(c.second)), "ABC");
        EXPECT_NE(fileBytes(downloads(c.report)), "<missing>");
        EXPECT_NE(fileBytes(downloads(c.secondReport)), "<missing>");
        EXPECT_EQ(state->fields().statusMessage, c.status);
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_TRUE(ui.notices[0].message.contains(downloads(c.second) + "\n"))
            << ui.notices[0].message.toStdString();
        EXPECT_TRUE(ui.notices[0].message.contains(downloads(c.secondReport)))
            << ui.notices[0].message.toStdString();
    }
    // Two exports, two runs each, and a file plus a report per run give 8 files.
    EXPECT_EQ(writtenFiles().size(), 8);
}

// An export's file and its report take one number free for both, whichever of an earlier pair
// is left on disk (or whatever else takes one of the names), so that their names still pair.
TEST_F(NotesExportsTest, AFileAndItsReportTakeOneFreeNumberTogether) {
    replyReadyConfig();
    const struct {
        const char* name;
        std::function<QCoro::Task<void>(NotesScreenState&)> run;
        std::string path;
        QString file, report;
    } exports[] = {
        {"SPED", [](NotesScreenState& s) { return s.exports().exportSpedOutOnly(); }, kSped,
         "efd_saidas_122026", "efd_saidas_122026_relatorio"},
        {"SINTEGRA", [](NotesScreenState& s) { return s.exports().exportSintegra(); }, kSintegra,
         "sintegra_11222333000181_122026", "sintegra_11222333000181_122026_conferencia"},
    };
    // Bit flags naming which earlier names are already taken on disk before the run.
    enum Taken { File = 1, Report = 2, SecondFile = 4, ReportFolder = 8 };
    // A leftover report alone still moves both names to (2), because the unnumbered pair is not
    // free as a pair. With the report and file (2) both taken, (2) is not free for the file, so
    // the pair takes (3).
    const struct {
        const char* name;
        int taken;
        QString number;  // of the new pair
    } cases[] = {
        {"only the report left", Report, " (2)"},
        {"only the file left", File, " (2)"},
        {"the report and the file's second name", Report | SecondFile, " (3)"},
        {"a folder at the report's name", ReportFolder, " (2)"},
    };
    const QString folder = QDir(data.path()).filePath("downloads");
    for (const auto& e : exports) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.name);
            // Each case starts from an empty downloads folder.
            QDir(folder).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            QStringList earlier;
            if (c.taken & File)
                earlier << e.file + ".txt";
            if (c.taken & Report)
                earlier << e.report + ".txt";
            if (c.taken & SecondFile)
                earlier << e.file + " (2).txt";
            for (const QString& name : earlier) {
                QFile file(QDir(folder).filePath(name));
                // NewOnly fails if the file already exists, so each leftover is freshly made with
                // its own bytes.
                ASSERT_TRUE(file.open(QIODevice::NewOnly));
                file.write("antigo");
            }
            // A folder at the report's name blocks that name the same way a file does.
            if (c.taken & ReportFolder) {
                ASSERT_TRUE(QDir(folder).mkdir(e.report + ".txt"));
            }
            server.reply("POST", e.path,
                         StandInReply::json(R"({"filename":")" + e.file.toStdString() +
                                            R"(.txt","content_base64":"QUJD"})"));
            ui.notices.clear();
            ui.errors.clear();
            runTask(e.run(*state));
            ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join("\n").toStdString();
            // Both new names carry the same number.
            const QString file = downloads(e.file + c.number + ".txt");
            const QString report = downloads(e.report + c.number + ".txt");
            EXPECT_EQ(fileBytes(file), "ABC");
            EXPECT_NE(fileBytes(report), "<missing>");
            ASSERT_EQ(ui.notices.size(), 1);
            EXPECT_TRUE(ui.notices[0].message.contains(file + "\n")) << ui.notices[0].message.toStdString();
            EXPECT_TRUE(ui.notices[0].message.contains(report)) << ui.notices[0].message.toStdString();
            // Earlier files keep their bytes, and the count shows exactly two new files. The
            // folder case adds none, since writtenFiles lists only files.
            for (const QString& name : earlier)
                EXPECT_EQ(fileBytes(downloads(name)), "antigo") << name.toStdString();
            EXPECT_EQ(writtenFiles().size(), earlier.size() + 2);
        }
    }
}

#ifdef __linux__
// A report that cannot be written (a full disk) leaves no tax file behind either: the export
// writes both or neither, and says it failed.
TEST_F(NotesExportsTest, AReportThatCannotBeWrittenLeavesNoFileBehind) {
    replyReadyConfig();
    // A report larger than the disk's room, beside a file of three bytes.
    const std::string warnings = R"([")" + std::string(1536 * 1024, 'a') + R"(","b"])";
    const struct {
        const char* name;
        bool sped;
    } cases[] = {{"SPED", true}, {"SINTEGRA", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("POST", c.sped ? kSped : kSintegra,
                     StandInReply::json(R"({"filename":"efd.txt","content_base64":"QUJD","warnings":)" +
                                        warnings + "}"));
        ui.errors.clear();
        ui.notices.clear();
        {
            const FileSizeLimit fullDisk(1024 * 1024);
            ASSERT_TRUE(fullDisk.isSet());
            runTask(c.sped ? state->exports().exportSpedOutOnly() : state->exports().exportSintegra());
        }
        EXPECT_EQ(ui.errors, QStringList{"Nao foi possivel gravar o arquivo baixado."});
        EXPECT_TRUE(ui.notices.isEmpty());
        EXPECT_EQ(state->fields().statusMessage,
                  c.sped ? "Nao foi possivel gerar o SPED." : "Nao foi possivel gerar o SINTEGRA.");
        // Hidden entries are listed too, so not even a hidden leftover from the failed write may
        // remain.
        EXPECT_TRUE(
            QDir(QDir(data.path()).filePath("downloads")).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << writtenFiles().join(", ").toStdString();
    }
    // A failed export opens no folder.
    EXPECT_TRUE(openedFolders.isEmpty());
}
#endif

// A long server name cut on the report's suffix would give the report the tax file's own name:
// the report takes the next one, and the tax file keeps its bytes.
TEST_F(NotesExportsTest, AReportWhoseNameMeetsItsFilesKeepsTheFile) {
    replyReadyConfig();
    // The 229-character server name is cut to stem_relatorio.txt for the tax file. The report's
    // name, made from it and cut the same way, would equal that name, so the report takes (2). It
    // is then cut further to stem_relat (2).txt so that it keeps the number and the extension.
    const QString stem = QString(210, u'x');
    const QString filename = stem + "_relatorio_2025.txt";
    server.reply("POST", kSped,
                 StandInReply::json(R"({"filename":")" + filename.toStdString() + R"(","content_base64":")" +
                                    kContent + R"("})"));
    runTask(state->exports().exportSpedOutOnly());

    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join("\n").toStdString();
    const QString file = stem + "_relatorio.txt";
    const QString report = stem + "_relat (2).txt";
    // entryList sorts by name, and the space before (2) sorts ahead of the o in _relatorio, so the
    // report is listed first.
    EXPECT_EQ(writtenFiles(), QStringList({report, file}));
    EXPECT_EQ(fileBytes(downloads(file)), kBytes);
    EXPECT_TRUE(fileBytes(downloads(report)).startsWith("Relatorio de geracao SPED Fiscal\n"));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices[0].message.startsWith("Arquivo gerado em:\n" + downloads(file) +
                                                 "\n\nRelatorio:\n" + downloads(report) + "\n\n"))
        << ui.notices[0].message.toStdString();
}

TEST_F(NotesExportsTest, SintegraPostsTheFilterAndWritesTheFileAndItsCheckReport) {
    // No config reply is set here: SINTEGRA goes straight to its POST.
    server.reply("POST", kSintegra,
                 StandInReply::json(R"({"filename":"sintegra_032025.txt","content_base64":")" + kContent +
                                    R"(","summary":{"documents":10,"cancelled":1},"warnings":[]})"));
    runTask(state->exports().exportSintegra());

    ASSERT_TRUE(ui.errors.isEmpty()) << ui.errors.join("\n").toStdString();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.lastRequest().path, kSintegra);
    // The screen's filter is sent twice: inside filters, with environment production and the limit
    // 1000 as text, and again as top-level dates.
    EXPECT_EQ(
        server.lastRequest().body,
        R"({"filters":{"date_from":"2025-03-01","date_to":"2025-03-31",)"
        R"("environment":"production","limit":"1000"},"date_from":"2025-03-01","date_to":"2025-03-31"})");
    const QString file = downloads("sintegra_032025.txt");
    const QString report = downloads("sintegra_032025_conferencia.txt");
    EXPECT_EQ(fileBytes(file), kBytes);
    // authorized is missing from the summary and is written as null. An empty warnings list leaves
    // the report ending in a blank line.
    EXPECT_EQ(fileBytes(report),
              "SINTEGRA - NFC-e do filtro\nDocumentos: 10\nAutorizadas: null\nCanceladas: 1\n\n");
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].title, "SINTEGRA");
    EXPECT_EQ(ui.notices[0].message, "Arquivo: " + file + "\nConferencia: " + report + "\n\n");
    EXPECT_EQ(state->fields().statusMessage, "SINTEGRA gerado: sintegra_032025.txt");
    EXPECT_EQ(openedFolders, QStringList{QDir(data.path()).filePath("downloads")});
    EXPECT_FALSE(state->exports().exportingSintegra());
}

TEST_F(NotesExportsTest, SintegraForTheWholePeriodSendsNullDatesAndDefaultsItsOwnName) {
    // A SPED file already there must survive a SINTEGRA reply without a name.
    ASSERT_TRUE(QDir().mkpath(QDir(data.path()).filePath("downloads")));
    QFile earlier(QDir(data.path()).filePath("downloads/efd_saidas.txt"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("sped anterior");
    earlier.close();
    // The whole period sends null dates and leaves the dates out of filters.
    state->changePeriod(PeriodChoice::All);
    server.reply("POST", kSintegra,
                 StandInReply::json(R"({"content_base64":")" + kContent +
                                    R"(","summary":{"documents":2,"authorized":2},"warnings":["w1","w2"]})"));
    runTask(state->exports().exportSintegra());

    EXPECT_EQ(server.lastRequest().body, R"({"filters":{"environment":"production",)"
                                         R"("limit":"1000"},"date_from":null,"date_to":null})");
    // With no filename the default is SINTEGRA's own sintegra.txt, so the earlier efd_saidas.txt
    // keeps its bytes.
    EXPECT_EQ(fileBytes(downloads("sintegra.txt")), kBytes);
    // Warnings follow the blank line, one per line, and the notice ends with the same lines.
    EXPECT_EQ(fileBytes(downloads("sintegra_conferencia.txt")),
              "SINTEGRA - NFC-e do filtro\nDocumentos: 2\nAutorizadas: 2\nCanceladas: null\n\nw1\nw2");
    EXPECT_EQ(fileBytes(downloads("efd_saidas.txt")), "sped anterior");
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices[0].message.endsWith("\n\nw1\nw2"));
}

TEST_F(NotesExportsTest, TwoQuickPressesStartOneRun) {
    // Both replies are delayed 300 ms, so the first runs are still waiting when the second presses
    // come.
    StandInReply slow = StandInReply::json(R"({"content_base64":")" + kContent + R"("})");
    slow.delay = std::chrono::milliseconds(300);
    server.reply("POST", kSintegra, slow);
    StandInReply slowConfig = StandInReply::json(kReadyConfig);
    slowConfig.delay = std::chrono::milliseconds(300);
    server.reply("GET", kConfig, slowConfig);
    // Cancelling the dialog ends the SPED run before any POST.
    ui.cancel = true;

    // The first tasks are only created here and run to their end below; the exporting flags are
    // already set once they are created.
    auto firstSintegra = state->exports().exportSintegra();
    auto firstSped = state->exports().exportSpedOutOnly();
    EXPECT_TRUE(state->exports().exportingSintegra());
    EXPECT_TRUE(state->exports().exportingSped());
    // These second presses finish at once while the flags are set, and send nothing.
    runTask(state->exports().exportSintegra());
    runTask(state->exports().exportSpedOutOnly());
    runTask(std::move(firstSintegra));
    runTask(std::move(firstSped));

    // Across both pairs of presses there is one POST, one config GET and one dialog.
    EXPECT_EQ(server.requestsTo("POST", kSintegra).size(), 1u);
    EXPECT_EQ(server.requestsTo("GET", kConfig).size(), 1u);
    EXPECT_EQ(ui.dialogs, 1);
    EXPECT_FALSE(state->exports().exportingSintegra());
    EXPECT_FALSE(state->exports().exportingSped());
    // A new press after the run starts a new one.
    runTask(state->exports().exportSintegra());
    EXPECT_EQ(server.requestsTo("POST", kSintegra).size(), 2u);
}

TEST_F(NotesExportsTest, BadAnswersWriteNothingAndSayWhy) {
    // Missing, blank and non-Base64 content all share one message, and nothing is saved for any of
    // them.
    const QString noContent = "O servidor nao enviou o conteudo do arquivo. Nenhum arquivo foi salvo.";
    const struct {
        const char* name;
        bool sped;
        StandInReply reply;
        QString error;
    } cases[] = {
        {"SPED without content", true, StandInReply::json(R"({"filename":"efd.txt","summary":{}})"),
         noContent},
        {"SPED blank content", true, StandInReply::json(R"({"content_base64":"  "})"), noContent},
        {"SPED not Base64", true, StandInReply::json(R"({"content_base64":"@@@not base64"})"), noContent},
        {"SPED refused", true, StandInReply::json(R"({"ok":false,"message":"Periodo sem documentos."})", 500),
         "Periodo sem documentos."},
        {"SPED server down", true, StandInReply::json("{}", 500), "Nao foi possivel gerar o SPED de saidas."},
        {"SINTEGRA without content", false, StandInReply::json(R"({"filename":"s.txt"})"), noContent},
        {"SINTEGRA not Base64", false, StandInReply::json(R"({"content_base64":"abc"})"), noContent},
        {"SINTEGRA refused", false, StandInReply::json(R"({"message":"Filtro invalido."})", 500),
         "Filtro invalido."},
    };
    // The config is ready for every SPED case, so each failure comes from the export reply.
    replyReadyConfig();
    for (const auto& c : cases) {
        ui.errors.clear();
        ui.notices.clear();
        server.reply("POST", c.sped ? kSped : kSintegra, c.reply);
        runTask(c.sped ? state->exports().exportSpedOutOnly() : state->exports().exportSintegra());
        // A refusal shows the server's own message, while a 500 with no message shows the generic
        // one.
        EXPECT_EQ(ui.errors, QStringList{c.error}) << c.name;
        EXPECT_TRUE(ui.notices.isEmpty()) << c.name;
        EXPECT_EQ(state->fields().statusMessage,
                  c.sped ? "Nao foi possivel gerar o SPED." : "Nao foi possivel gerar o SINTEGRA.")
            << c.name;
        EXPECT_TRUE(writtenFiles().isEmpty()) << c.name << ": " << writtenFiles().join(", ").toStdString();
        // Each failure clears both exporting flags.
        EXPECT_FALSE(state->exports().exportingSped() || state->exports().exportingSintegra()) << c.name;
    }
    EXPECT_TRUE(openedFolders.isEmpty());
}

TEST_F(NotesExportsTest, ConfigurationFailureEndsTheRun) {
    // A failed config load ends the run before the dialog, with its own error message.
    server.reply("GET", kConfig, StandInReply::json("{}", 503));
    runTask(state->exports().exportSpedOutOnly());
    EXPECT_EQ(ui.errors, QStringList{"Nao foi possivel carregar a configuracao SPED."});
    EXPECT_EQ(state->fields().statusMessage, "Nao foi possivel gerar o SPED.");
    EXPECT_EQ(ui.dialogs, 0);
}

TEST_F(NotesExportsTest, ClosedScreenKeepsTheFilesButShowsNothing) {
    StandInReply slow = StandInReply::json(R"({"filename":"s.txt","content_base64":")" + kContent + R"("})");
    slow.delay = std::chrono::milliseconds(200);
    server.reply("POST", kSintegra, slow);
    // The screen is closed while the reply is still delayed.
    auto run = state->exports().exportSintegra();
    state->close();
    runTask(std::move(run));
    // The files are still written, but no notice is shown and no folder is opened.
    EXPECT_EQ(fileBytes(downloads("s.txt")), kBytes);
    EXPECT_TRUE(QFile::exists(downloads("s_conferencia.txt")));
    EXPECT_TRUE(ui.notices.isEmpty());
    EXPECT_TRUE(openedFolders.isEmpty());
}

TEST(NotesExportReports, FileNamesAndSourceLabels) {
    const struct {
        // Report names drop any folder from the server name, split by slash or backslash, and its
        // extension. A blank stem falls back to EFD_SAIDAS for SPED but stays as it is for
        // SINTEGRA, so an empty name gives _conferencia.txt and " .txt" keeps its space. .bashrc
        // has nothing before its dot and is kept whole.
        QString filename, report, check;
    } names[] = {
        {"efd_saidas.txt", "efd_saidas_relatorio.txt", "efd_saidas_conferencia.txt"},
        {"", "EFD_SAIDAS_relatorio.txt", "_conferencia.txt"},
        {"pasta/efd 03.2025.txt", "efd 03.2025_relatorio.txt", "efd 03.2025_conferencia.txt"},
        {"c:\\x\\sintegra", "sintegra_relatorio.txt", "sintegra_conferencia.txt"},
        {".bashrc", ".bashrc_relatorio.txt", ".bashrc_conferencia.txt"},
        {" .txt", "EFD_SAIDAS_relatorio.txt", " _conferencia.txt"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(NotesExports::spedReportFilename(n.filename), n.report) << n.filename.toStdString();
        EXPECT_EQ(NotesExports::sintegraReportFilename(n.filename), n.check) << n.filename.toStdString();
    }
    // Any source value other than legacy or both is labelled Novo.
    EXPECT_EQ(NotesExports::spedSourceLabel("legacy"), "Modulo antigo");
    EXPECT_EQ(NotesExports::spedSourceLabel("both"), "Novo + antigo");
    EXPECT_EQ(NotesExports::spedSourceLabel("new"), "Novo");
    EXPECT_EQ(NotesExports::spedSourceLabel("outro"), "Novo");
}

}  // namespace
