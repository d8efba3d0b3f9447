/*
 * Tests ZipCodeLookup, which cleans a typed CEP, decides whether to start a lookup, and turns a
 * ViaCepService result into named form fields. The second argument of start marks a silent call.
 * With seven digits, false gives WrongDigits and true gives Nothing, and a silent call for the
 * code last looked up is skipped. While one lookup runs, start returns Nothing until finish() is
 * called.
 */
#include "via_cep_service/zip_code_lookup.h"

#include <gtest/gtest.h>

#include "run_task.h"
#include "stand_in_server.h"
#include "via_cep_service/via_cep_service.h"

namespace {

const std::string kPath = "/ws/50030230/json/";

TEST(ZipCodeLookup, StartsOneLookupAtATimeAndSkipsASilentRepeat) {
    // Loopback port 9 is never contacted here because lookUp is not run; the service is needed
    // only to construct the lookup.
    ZipCodeLookup lookup(std::make_shared<ViaCepService>(QStringLiteral("http://127.0.0.1:9/")));
    EXPECT_EQ(lookup.start("5003-023", false), ZipCodeLookup::Start::WrongDigits);
    EXPECT_EQ(lookup.start("5003-023", true), ZipCodeLookup::Start::Nothing);
    EXPECT_EQ(lookup.start("500302301", false), ZipCodeLookup::Start::WrongDigits);
    EXPECT_FALSE(lookup.running());

    // Spaces and the hyphen are dropped, leaving the eight digits that lastCode reports.
    EXPECT_EQ(lookup.start(" 50030-230 ", true), ZipCodeLookup::Start::Started);
    EXPECT_TRUE(lookup.running());
    EXPECT_EQ(lookup.lastCode(), "50030230");
    EXPECT_EQ(lookup.start("01001000", false), ZipCodeLookup::Start::Nothing) << "one at a time";

    lookup.finish();
    EXPECT_EQ(lookup.start("50030230", true), ZipCodeLookup::Start::Nothing) << "a silent repeat";
    // A non-silent call repeats the same code after finish().
    EXPECT_EQ(lookup.start("50030230", false), ZipCodeLookup::Start::Started) << "Buscar asks again";
}

TEST(ZipCodeLookup, GivesTheFieldsTheAddressFills) {
    StandInServer server;
    server.reply("GET", kPath,
                 StandInReply::json(R"({"cep":"50030-230","logradouro":" Rua do Bom Jesus ","bairro":"null",)"
                                    R"("localidade":"Recife","uf":"pe","ibge":"26-11606"})"));
    // The expected fields show the street trimmed, the state uppercased, the hyphen dropped from
    // both codes, and no district entry although bairro holds the text "null".
    ZipCodeLookup lookup(std::make_shared<ViaCepService>(server.baseUrl() + "/"));
    ASSERT_EQ(lookup.start("50030230", false), ZipCodeLookup::Start::Started);
    const Result<ZipCodeLookup::Fields> fields = runTask(lookup.lookUp());
    ASSERT_TRUE(fields) << fields.error().message.toStdString();
    EXPECT_EQ(*fields, (ZipCodeLookup::Fields{{"zipcode", "50030230"},
                                              {"street", "Rua do Bom Jesus"},
                                              {"city", "Recife"},
                                              {"state", "PE"},
                                              {"city_ibge_code", "2611606"}}));
}

}  // namespace
