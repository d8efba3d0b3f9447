/*
 * Tests lookUpZipCodeInto, which reads the "zipcode" text, asks a ZipCodeLookup backed by a
 * ViaCepService on a local test server, and writes address texts, per-field errors and a
 * form-level error. A change callback counts how often the form was told to refresh. Silent mode,
 * as while typing, keeps the form-level error empty. A scope whose generation closed before the
 * answer came leaves the form untouched.
 */
#include "screens/zip_code_step.h"

#include <QHash>
#include <QMap>
#include <memory>

#include <gtest/gtest.h>

#include "run_task.h"
#include "stand_in_server.h"
#include "via_cep_service/via_cep_service.h"

namespace {

// The path the service is asked for the digits 50030230; the typed hyphen is not part of it.
const std::string kRecifePath = "/ws/50030230/json/";

// A SPED form's fields as the step fills them.
struct CepForm {
    QHash<QString, QString> texts;
    QMap<QString, QString> errors;
    QString formError;
    int changes = 0;
};

// The lambda holds form by reference, so the form must outlive the returned task.
QCoro::Task<void> lookUpCep(AsyncScope scope, ZipCodeLookup& lookup, bool silent, CepForm& form) {
    return lookUpZipCodeInto(scope, lookup, silent, form.texts, form.errors, form.formError,
                             [&form] { ++form.changes; });
}

class ZipCodeStep : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered for every test; the failure test adds its own path for a CEP that is not
        // found.
        server.reply("GET", kRecifePath,
                     StandInReply::json(R"({"cep":"50030-230","logradouro":"Rua do Bom Jesus",)"
                                        R"("localidade":"Recife","uf":"PE","ibge":"2611606"})"));
    }
    std::shared_ptr<ViaCepService> service() {
        // A new service and lookup per case, so no case inherits a running lookup from another.
        return std::make_shared<ViaCepService>(server.baseUrl() + "/");
    }

    StandInServer server;
};

TEST_F(ZipCodeStep, FillsTheAddressAndClearsTheFieldErrors) {
    QObject owner;
    ZipCodeLookup lookup(service());
    CepForm form;
    form.texts.insert("zipcode", "50030-230");
    // Errors are set beforehand on both the zipcode and city fields, and on the form, to show that
    // a filled address clears them all, not just the zipcode one.
    form.errors.insert("zipcode", ZipCodeLookup::kNotFoundText);
    form.errors.insert("city", "Informe a cidade.");
    form.formError = "antes";
    runTask(lookUpCep(AsyncScope(&owner), lookup, false, form));
    // After a fill the field keeps only digits: "50030-230" becomes "50030230".
    EXPECT_EQ(form.texts.value("zipcode"), "50030230");
    EXPECT_EQ(form.texts.value("street"), "Rua do Bom Jesus");
    EXPECT_EQ(form.texts.value("city"), "Recife");
    EXPECT_TRUE(form.errors.isEmpty());
    EXPECT_TRUE(form.formError.isEmpty());
    EXPECT_FALSE(lookup.running());
    // Two changes: one when the lookup starts, one when the address is filled.
    EXPECT_EQ(form.changes, 2) << "once when started, once when filled";
}

TEST_F(ZipCodeStep, FailuresAndWrongDigitsShowTheirTexts) {
    struct Case {
        const char* name;
        QString typed;
        bool silent;
        QString fieldError, formError;
        int changes;
    };
    const Case cases[] = {
        {"wrong digits", "5003-02", false, ZipCodeLookup::kWrongDigitsText,
         ZipCodeLookup::kWrongDigitsFormText, 1},
        {"wrong digits while typing", "5003-02", true, QString(), QString(), 0},
        {"not found", "01001000", false, ZipCodeLookup::kNotFoundText, ZipCodeLookup::kFailedFormText, 2},
        {"not found while typing", "01001000", true, ZipCodeLookup::kNotFoundText, QString(), 2},
    };
    server.reply("GET", "/ws/01001000/json/", StandInReply::json(R"({"erro":true})"));
    for (const Case& c : cases) {
        QObject owner;
        ZipCodeLookup lookup(service());
        CepForm form;
        form.texts.insert("zipcode", c.typed);
        runTask(lookUpCep(AsyncScope(&owner), lookup, c.silent, form));
        EXPECT_EQ(form.errors.value("zipcode"), c.fieldError) << c.name;
        EXPECT_EQ(form.formError, c.formError) << c.name;
        EXPECT_EQ(form.changes, c.changes) << c.name;
        // On every failure the zipcode text stays exactly as typed.
        EXPECT_EQ(form.texts.value("zipcode"), c.typed) << c.name;
    }
}

TEST_F(ZipCodeStep, AnAnswerAfterTheFormClosedIsDropped) {
    QObject owner;
    ScopeGeneration generation;
    ZipCodeLookup lookup(service());
    CepForm form;
    form.texts.insert("zipcode", "50030230");
    QCoro::Task<void> looking =
        lookUpCep(AsyncScope(&owner, generation, AsyncScope::Follow::Open), lookup, true, form);
    // running() is already true when lookUpCep returns, before any loop turn, so the request has
    // been started before the generation closes.
    EXPECT_TRUE(lookup.running());
    generation.close();
    runTask(std::move(looking));
    // The request still reaches the server; only its answer is dropped.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(form.texts.contains("street"));
    EXPECT_EQ(form.changes, 1) << "only the start was told";
}

}  // namespace
