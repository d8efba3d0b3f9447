#include "screens/tax_review_screen/bulk_change/bulk_tax_dialog_state.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

#include "ncm_answers.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"

using namespace std::chrono_literals;
using namespace tax_review;

namespace {

QString json(const std::optional<BulkTaxChange>& change) {
    return change ? QString::fromUtf8(change->fields.toJson()) : QStringLiteral("<none>");
}

class BulkTaxDialogStateTest : public ::testing::Test {
protected:
    void SetUp() override { client.setBaseUrl(server.baseUrl()); }

    // Only GET requests to the NCM path count, so tests can tell how many lookups went out and
    // with which query.
    std::vector<RecordedRequest> lookups() const { return server.requestsTo("GET", kNcmPath); }
    // Types the code and waits for the lookup to settle.
    void lookUp(const QString& code) {
        state.setText(BulkText::Ncm, code);
        // Settled means neither waiting out the delay nor awaiting an answer. Checking ncmLoading
        // alone would pass at once, before the timer has even fired.
        ASSERT_TRUE(waitUntil([&] { return !state.ncmLookupPending() && !state.ncmLoading(); }));
    }

    // Members are built in declaration order. NcmAnswers takes the server and the state takes the
    // client, so each must come after what it refers to.
    StandInServer server;
    NcmAnswers answers{server};
    // SetUp replaces this base URL. A host under .invalid never resolves, so nothing sent before
    // SetUp could reach a real server.
    PradelsoApiClient client{"https://default.invalid"};
    BulkTaxDialogState state{client, 3};
};

// Each keystroke restarts the wait, so only the last code goes out, and no sooner than
// kNcmLookupDelayMs after the final setText.
TEST_F(BulkTaxDialogStateTest, LooksTheCodeUpOnce280MsAfterTheLastChange) {
    state.setAction(BulkTaxAction::Ncm);
    QElapsedTimer sinceLastKey;
    for (const QString code : {"8", "84", "8471", "8471301", "84713012"}) {
        state.setText(BulkText::Ncm, code);
        // Restarted on every key, so after the loop the timer measures from the last one.
        sinceLastKey.start();
    }
    EXPECT_TRUE(state.ncmLookupPending());
    ASSERT_TRUE(waitUntil([&] { return !lookups().empty(); }));
    // Had the delay counted from the first key, the request could arrive before a full wait had
    // passed since the last one.
    EXPECT_GE(sinceLastKey.elapsed(), BulkTaxDialogState::kNcmLookupDelayMs);
    ASSERT_TRUE(waitUntil([&] { return !state.ncmLoading(); }));
    // Long enough for any still-armed 280 ms timer to fire, so the count of one below rules out a
    // second lookup.
    spinFor(350ms);
    ASSERT_EQ(lookups().size(), 1u);
    EXPECT_EQ(lookups()[0].query, "code=84713012");
    ASSERT_TRUE(state.ncmInfo());
    // The Valid notice joins the code, the answer's description and its validity text with " | ".
    EXPECT_EQ(state.notice().kind, NcmNoticeKind::Valid);
    EXPECT_EQ(state.notice().text.toStdString(),
              "NCM 84713012: Maquinas automaticas para processamento de dados, portateis, de peso nao "
              "superior a 3,5 kg | Valido ate 31/12/2026");
}

// A second code typed inside the wait must cancel the first lookup rather than queue another one.
TEST_F(BulkTaxDialogStateTest, AnotherCodeWithinTheWaitReplacesTheFirst) {
    state.setAction(BulkTaxAction::Ncm);
    QElapsedTimer sinceTyped;
    sinceTyped.start();
    state.setText(BulkText::Ncm, "84713012");
    spinFor(100ms);
    // After 100 ms the first timer should still be pending. If the loop stalled past the delay,
    // the first lookup may already be out, so the test skips instead of failing on timing.
    if (sinceTyped.elapsed() >= BulkTaxDialogState::kNcmLookupDelayMs)
        GTEST_SKIP() << "the event loop was held up past the wait";
    state.setText(BulkText::Ncm, "84713019");
    ASSERT_TRUE(waitUntil([&] { return !lookups().empty() && !state.ncmLoading(); }));
    spinFor(350ms);
    ASSERT_EQ(lookups().size(), 1u);
    EXPECT_EQ(lookups()[0].query, "code=84713019");
}

TEST_F(BulkTaxDialogStateTest, ShortCodesAskForEightDigitsAndSendNothing) {
    state.setAction(BulkTaxAction::Ncm);
    // "8471-30" counts six digits once the hyphen is dropped. Fewer than eight digits never arm
    // the timer and show an Error notice.
    for (const QString code : {"8", "8471-30", "8471301"}) {
        state.setText(BulkText::Ncm, code);
        EXPECT_FALSE(state.ncmLookupPending()) << code.toStdString();
        EXPECT_EQ(state.ncmMessage(), "Informe os 8 digitos do NCM para validar.");
        EXPECT_EQ(state.notice().kind, NcmNoticeKind::Error);
    }
    // An empty field hides the notice instead of asking for digits.
    state.setText(BulkText::Ncm, "");
    EXPECT_EQ(state.notice().kind, NcmNoticeKind::Hidden);
    // Separators typed or pasted between the digits do not count.
    state.setText(BulkText::Ncm, "8471.30.12");
    EXPECT_EQ(state.ncmDigits(), "84713012");
    EXPECT_TRUE(state.ncmLookupPending());
    // Ticking clear value disarms the pending lookup and blanks the message. The 400 ms spin
    // outlasts the delay, which proves nothing was sent.
    state.setClearValue(true);
    EXPECT_FALSE(state.ncmLookupPending());
    EXPECT_EQ(state.ncmMessage(), "");
    spinFor(400ms);
    EXPECT_TRUE(lookups().empty());
}

TEST_F(BulkTaxDialogStateTest, AnAnswerForCodeNoLongerTypedIsDropped) {
    answers.answer("84713012", "valid", 400ms);
    state.setAction(BulkTaxAction::Ncm);
    state.setText(BulkText::Ncm, "84713012");
    // ncmLoading turns true only once the timer has fired and the request is out, and the notice
    // then shows the validating text.
    ASSERT_TRUE(waitUntil([&] { return state.ncmLoading(); }));
    EXPECT_EQ(state.notice().text, "Validando NCM 84713012...");
    // Dropping the eighth digit while the request is out leaves the code no longer matching the
    // answer that will arrive.
    state.setText(BulkText::Ncm, "8471301");
    ASSERT_TRUE(waitUntil([&] { return !lookups().empty(); }));
    spinFor(600ms);  // its answer, 400 ms later, comes by now and is dropped
    ASSERT_EQ(lookups().size(), 1u);
    // The late answer sets no info and does not leave loading on, and the short-code message
    // stays.
    EXPECT_FALSE(state.ncmInfo());
    EXPECT_FALSE(state.ncmLoading());
    EXPECT_EQ(state.ncmMessage(), "Informe os 8 digitos do NCM para validar.");
}

TEST_F(BulkTaxDialogStateTest, AnAnswerAfterTheDialogClosedChangesNothing) {
    answers.answer("84713012", "valid", 300ms);
    state.setAction(BulkTaxAction::Ncm);
    state.setText(BulkText::Ncm, "84713012");
    ASSERT_TRUE(waitUntil([&] { return state.ncmLoading(); }));
    // Closing while the request is out means the answer arriving 300 ms later must set no info.
    state.close();
    spinFor(500ms);
    EXPECT_FALSE(state.ncmInfo());
}

TEST_F(BulkTaxDialogStateTest, NcmSubmitFollowsTheLookup) {
    state.setText(BulkText::Reason, "Ajuste da tabela");
    state.setAction(BulkTaxAction::Ncm);
    state.setText(BulkText::Ncm, "8471301");
    // Seven digits are refused before any lookup state is looked at, with the eight-digit message.
    EXPECT_FALSE(state.submit());
    EXPECT_EQ(state.error(), "Informe um NCM com 8 digitos.");

    // Pressed before the wait is over: no answer yet, and the wait starts again.
    QElapsedTimer sinceTyped;
    sinceTyped.start();
    state.setText(BulkText::Ncm, "84713012");
    spinFor(150ms);
    if (sinceTyped.elapsed() >= BulkTaxDialogState::kNcmLookupDelayMs)
        GTEST_SKIP() << "the event loop was held up past the wait";
    QElapsedTimer sinceSubmit;
    sinceSubmit.start();
    EXPECT_FALSE(state.submit());
    EXPECT_EQ(state.error(), "Valide o NCM antes de aplicar.");
    EXPECT_TRUE(state.ncmLookupPending());
    ASSERT_TRUE(waitUntil([&] { return !lookups().empty(); }));
    // The request comes no sooner than a full delay after the press, so the press restarted the
    // wait instead of letting the first timer run out.
    EXPECT_GE(sinceSubmit.elapsed(), BulkTaxDialogState::kNcmLookupDelayMs);
    ASSERT_TRUE(waitUntil([&] { return !state.ncmLoading(); }));
    // With the answer in and the code unchanged, submit succeeds and carries the reason that was
    // set before the action.
    const auto change = state.submit();
    EXPECT_EQ(json(change), R"({"ncm_code":"84713012"})");
    ASSERT_TRUE(change);
    EXPECT_EQ(change->reason, "Ajuste da tabela");
}

// The answer's code is compared with the typed one by its digits only.
TEST_F(BulkTaxDialogStateTest, TheAnswersCodeCountsByItsDigits) {
    // The typed code is always 22021000, and only the code the server echoes back varies.
    // "2202.10.01" differs in its last digit and "220210" has six digits, so both leave the NCM
    // unvalidated.
    const struct {
        const char* answered;
        const char* error;  // nullptr: applied
    } cases[] = {
        {"22021000", nullptr},
        {"2202.10.00", nullptr},
        {" 2202.10-00 ", nullptr},
        {"2202.10.01", "Valide o NCM antes de aplicar."},
        {"220210", "Valide o NCM antes de aplicar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered);
        // Each case builds its own state and closes it at the end, so no answer from one case can
        // land on the next.
        BulkTaxDialogState dialog{client, 3};
        const std::string body =
            std::string(R"({"ok":true,"ncm":{"code":")") + c.answered +
            R"(","description":"Agua mineral","status":"valid","status_label":"Vigente"}})";
        answers.set("22021000", StandInReply::json(body));
        dialog.setText(BulkText::Reason, "Ajuste da tabela");
        dialog.setAction(BulkTaxAction::Ncm);
        dialog.setText(BulkText::Ncm, "22021000");
        ASSERT_TRUE(waitUntil([&] { return !dialog.ncmLookupPending() && !dialog.ncmLoading(); }));
        ASSERT_TRUE(dialog.ncmInfo());
        const auto change = dialog.submit();
        if (!c.error) {
            EXPECT_EQ(json(change), R"({"ncm_code":"22021000"})");
            EXPECT_EQ(dialog.error(), "");
        } else {
            EXPECT_FALSE(change);
            EXPECT_EQ(dialog.error(), c.error);
        }
        dialog.close();
    }
}

// Submit while the request is out is refused with the wait message instead of the validate
// message.
TEST_F(BulkTaxDialogStateTest, NcmSubmitWaitsForARunningLookup) {
    answers.answer("84713012", "valid", 400ms);
    state.setText(BulkText::Reason, "Ajuste da tabela");
    state.setAction(BulkTaxAction::Ncm);
    state.setText(BulkText::Ncm, "84713012");
    ASSERT_TRUE(waitUntil([&] { return state.ncmLoading(); }));
    EXPECT_FALSE(state.submit());
    EXPECT_EQ(state.error(), "Aguarde a validacao do NCM.");
    // Waiting out the 400 ms answer lets it land while the state still exists.
    ASSERT_TRUE(waitUntil([&] { return !state.ncmLoading(); }));
}

// The answer's status decides, not just its arrival. Expired gives an Invalid notice and blocks
// submit with its status label, while unknown counts as Valid and lets the change through.
TEST_F(BulkTaxDialogStateTest, StatusOfTheAnswerDecides) {
    state.setText(BulkText::Reason, "Ajuste da tabela");
    state.setAction(BulkTaxAction::Ncm);
    answers.answer("84713012", "expired");
    lookUp("84713012");
    EXPECT_EQ(state.notice().kind, NcmNoticeKind::Invalid);
    // For an expired code the notice also carries the answer's extra text and its replacement
    // code.
    EXPECT_EQ(state.notice().text,
              "NCM 84713012: Vencido | Codigo extinto na tabela vigente | Substituto 84713019");
    EXPECT_FALSE(state.submit());
    EXPECT_EQ(state.error(), "NCM 84713012 nao esta valido: Vencido.");

    answers.answer("84713019", "unknown");
    lookUp("84713019");
    EXPECT_EQ(state.notice().kind, NcmNoticeKind::Valid);
    EXPECT_EQ(state.notice().text, "NCM 84713019: Nao conferido");
    EXPECT_EQ(json(state.submit()), R"({"ncm_code":"84713019"})");
}

// A 500 reply with ok false puts its message in an Error notice and sets no info, so submit
// reports the NCM as unvalidated.
TEST_F(BulkTaxDialogStateTest, AFailedLookupShowsTheServersTextAndBlocksApplying) {
    answers.set("84713012",
                StandInReply::json(R"({"ok":false,"message":"Tabela NCM indisponivel no momento."})", 500));
    state.setText(BulkText::Reason, "Ajuste da tabela");
    state.setAction(BulkTaxAction::Ncm);
    lookUp("84713012");
    EXPECT_EQ(state.notice().kind, NcmNoticeKind::Error);
    EXPECT_EQ(state.notice().text, "Tabela NCM indisponivel no momento.");
    EXPECT_FALSE(state.ncmInfo());
    EXPECT_FALSE(state.submit());
    EXPECT_EQ(state.error(), "Valide o NCM antes de aplicar.");
}

TEST_F(BulkTaxDialogStateTest, ActionAgainLooksTheTypedCodeUpAndOtherActionsDropIt) {
    state.setAction(BulkTaxAction::Ncm);
    lookUp("84713012");
    ASSERT_TRUE(state.ncmInfo());
    // Leaving the NCM action discards the looked-up info.
    state.setAction(BulkTaxAction::Cest);
    EXPECT_FALSE(state.ncmInfo());
    // Coming back with the code still typed re-arms the lookup, so the server sees a second
    // request for the same code.
    state.setAction(BulkTaxAction::Ncm);
    EXPECT_TRUE(state.ncmLookupPending());
    ASSERT_TRUE(waitUntil([&] { return lookups().size() == 2u && !state.ncmLoading(); }));
    EXPECT_TRUE(state.ncmInfo());
}

// Switching action wipes the last submit error and unticks clear value.
TEST_F(BulkTaxDialogStateTest, ANewActionClearsTheErrorAndTheTick) {
    state.setAction(BulkTaxAction::Cest);
    state.setClearValue(true);
    // With no reason set, the reason check fails first, although a cleared Cest with a reason is
    // accepted in the table below.
    EXPECT_FALSE(state.submit());
    EXPECT_EQ(state.error(), "Informe o motivo da alteracao.");
    state.setAction(BulkTaxAction::Benefit);
    EXPECT_EQ(state.error(), "");
    EXPECT_FALSE(state.clearValue());
}

// One row of the submit table: the action, an optional fill step for that action's input, the
// reason set last, and the expected fields and error.
struct SubmitCase {
    const char* name;
    BulkTaxAction action;
    std::function<void(BulkTaxDialogState&)> fill;
    const char* reason;
    const char* fields;  // the fields sent, or "<none>"
    const char* error;
};

class BulkTaxSubmit : public BulkTaxDialogStateTest, public ::testing::WithParamInterface<SubmitCase> {};

// Each row submits once with no wait, so it checks only validation and the built fields.
TEST_P(BulkTaxSubmit, ChecksAndFields) {
    const SubmitCase& c = GetParam();
    state.setAction(c.action);
    if (c.fill)
        c.fill(state);
    // The reason is set after the fill step, so a fill that sets its own text cannot be
    // overwritten by it.
    state.setText(BulkText::Reason, c.reason);
    EXPECT_EQ(json(state.submit()), c.fields);
    EXPECT_EQ(state.error(), c.error);
    // No row, ClearNcm included, may trigger an NCM lookup.
    EXPECT_TRUE(lookups().empty());
}

// Builds a fill step that types one value into one text field. It keeps the pointer, so the value
// must outlive the case, as string literals do.
const auto text = [](BulkText which, const char* value) {
    return [which, value](BulkTaxDialogState& s) { s.setText(which, value); };
};

// Covers missing, clearing and filled input for each action. It also covers the Deson rate: "12,5"
// goes out as "12.50", "1.234,5" is refused as not a number and "100,01" as above 100. The reason
// is trimmed and then needs five characters: "  abcd  " fails and "  abcde  " passes. A tax
// profile id of 0 clears the profile.
INSTANTIATE_TEST_SUITE_P(
    Cases, BulkTaxSubmit,
    ::testing::Values(
        SubmitCase{"NoProfileChosen", BulkTaxAction::TaxProfile, nullptr, "Motivo ok", "<none>",
                   "Escolha o perfil tributario ou Limpar."},
        SubmitCase{"ClearProfile", BulkTaxAction::TaxProfile, [](auto& s) { s.setTaxProfileId(0); },
                   "Motivo ok", R"({"tax_profile_id":0})", ""},
        SubmitCase{"Profile", BulkTaxAction::TaxProfile, [](auto& s) { s.setTaxProfileId(12); }, "Motivo ok",
                   R"({"tax_profile_id":12})", ""},
        SubmitCase{"NoReformProfile", BulkTaxAction::ReformProfile, nullptr, "Motivo ok", "<none>",
                   "Escolha o perfil da Reforma ou Limpar."},
        SubmitCase{"ReformProfile", BulkTaxAction::ReformProfile, [](auto& s) { s.setReformProfileId(21); },
                   "Motivo ok", R"({"tax_reform_profile_id":21})", ""},
        SubmitCase{"ClearNcm", BulkTaxAction::Ncm, [](auto& s) { s.setClearValue(true); }, "Motivo ok",
                   R"({"ncm_code":""})", ""},
        SubmitCase{"EmptyCest", BulkTaxAction::Cest, nullptr, "Motivo ok", "<none>",
                   "Informe o valor que sera aplicado."},
        SubmitCase{"Cest", BulkTaxAction::Cest, text(BulkText::Cest, " 2803800 "), "Motivo ok",
                   R"({"cest_code":"2803800"})", ""},
        SubmitCase{"ClearCestIgnoresTheText", BulkTaxAction::Cest,
                   [](auto& s) {
                       // Clear value is ticked after typing, so the text is ignored and the code
                       // goes out empty.
                       s.setText(BulkText::Cest, "2803800");
                       s.setClearValue(true);
                   },
                   "Motivo ok", R"({"cest_code":""})", ""},
        SubmitCase{"Benefit", BulkTaxAction::Benefit, text(BulkText::Benefit, "SP810001"), "Motivo ok",
                   R"({"benefit_code":"SP810001"})", ""},
        SubmitCase{"Anp", BulkTaxAction::Anp, text(BulkText::Anp, "820101034"), "Motivo ok",
                   R"({"anp_code":"820101034"})", ""},
        SubmitCase{"NoOrigin", BulkTaxAction::Origin, nullptr, "Motivo ok", "<none>",
                   "Escolha a origem fiscal."},
        SubmitCase{"ClearOrigin", BulkTaxAction::Origin, [](auto& s) { s.setClearValue(true); }, "Motivo ok",
                   R"({"origin_code":""})", ""},
        SubmitCase{"Origin", BulkTaxAction::Origin, [](auto& s) { s.setOriginCode("2"); }, "Motivo ok",
                   R"({"origin_code":"2"})", ""},
        SubmitCase{"DesonRate", BulkTaxAction::Deson,
                   [](auto& s) {
                       // Comma decimal separator. The Deson reason is sent trimmed.
                       s.setText(BulkText::DesonRate, "12,5");
                       s.setText(BulkText::DesonReason, " Motivo ");
                   },
                   "Motivo ok", R"({"icms_deson_rate":"12.50","icms_deson_reason":"Motivo"})", ""},
        SubmitCase{"DesonReasonAlone", BulkTaxAction::Deson, text(BulkText::DesonReason, "Motivo"),
                   "Motivo ok", R"({"icms_deson_rate":"","icms_deson_reason":"Motivo"})", ""},
        SubmitCase{"DesonThousands", BulkTaxAction::Deson, text(BulkText::DesonRate, "1.234,5"), "Motivo ok",
                   "<none>", "ICMS deson. % deve ser um numero valido."},
        SubmitCase{"DesonAbove100", BulkTaxAction::Deson, text(BulkText::DesonRate, "100,01"), "Motivo ok",
                   "<none>", "ICMS deson. % deve ficar entre 0 e 100."},
        SubmitCase{"DesonEmpty", BulkTaxAction::Deson, nullptr, "Motivo ok", "<none>",
                   "Informe o valor que sera aplicado."},
        SubmitCase{"ClearDeson", BulkTaxAction::Deson,
                   [](auto& s) {
                       // An unparsable rate is not checked once clear is ticked, and both Deson
                       // fields go out empty.
                       s.setText(BulkText::DesonRate, "abc");
                       s.setClearValue(true);
                   },
                   "Motivo ok", R"({"icms_deson_rate":"","icms_deson_reason":""})", ""},
        SubmitCase{"NoSpecial", BulkTaxAction::Special, nullptr, "Motivo ok", "<none>",
                   "Escolha o tipo fiscal especial."},
        SubmitCase{"SpecialNone", BulkTaxAction::Special, [](auto& s) { s.setSpecialFiscalType("none"); },
                   "Motivo ok", R"({"special_fiscal_type":"none"})", ""},
        SubmitCase{"ReasonOfFour", BulkTaxAction::Cest, text(BulkText::Cest, "2803800"), "  abcd  ", "<none>",
                   "Informe o motivo da alteracao."},
        SubmitCase{"ReasonOfFive", BulkTaxAction::Cest, text(BulkText::Cest, "2803800"), "  abcde  ",
                   R"({"cest_code":"2803800"})", ""}),
    [](const ::testing::TestParamInfo<SubmitCase>& info) { return std::string(info.param.name); });

// ncmNotice takes the first case that applies. No digits hide it, a true second argument gives
// Loading, and an error text comes before info. Without info, eight digits wait and fewer ask for
// eight. With info, a Valid status shows Valid and Other shows Invalid.
TEST(NcmNotice, FirstCaseThatApplies) {
    TaxReviewNcmInfo info;
    info.code = "84713012";
    info.status = NcmStatus::Valid;
    info.statusLabel = "Vigente";
    EXPECT_EQ(ncmNotice(info, true, "falhou", "").kind, NcmNoticeKind::Hidden);
    EXPECT_EQ(ncmNotice(info, true, "falhou", "84713012").kind, NcmNoticeKind::Loading);
    EXPECT_EQ(ncmNotice(info, false, "falhou", "84713012").text, "falhou");
    EXPECT_EQ(ncmNotice(std::nullopt, false, "", "84713012").text, "Aguardando validacao do NCM.");
    EXPECT_EQ(ncmNotice(std::nullopt, false, "", "8471").text, "Informe os 8 digitos do NCM.");
    // Without a description the status label stands in.
    EXPECT_EQ(ncmNotice(info, false, "", "84713012").text, "NCM 84713012: Vigente");
    // A status other than Valid turns the same label-only text into an Invalid notice.
    info.status = NcmStatus::Other;
    info.statusLabel = "Outro";
    EXPECT_EQ(ncmNotice(info, false, "", "84713012").text, "NCM 84713012: Outro");
    EXPECT_EQ(ncmNotice(info, false, "", "84713012").kind, NcmNoticeKind::Invalid);
}

}  // namespace
