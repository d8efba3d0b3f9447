// The board's pure rules: markup, editor edits, dates, draft checks, images, addresses, frame.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "screens/suggestions_screen/suggestion_board_texts.h"
#include "screens/suggestions_screen/suggestion_draft.h"
#include "screens/suggestions_screen/suggestion_image_loader.h"
#include "screens/suggestions_screen/suggestion_list_view.h"
#include "screens/suggestions_screen/suggestion_markup.h"
#include "screens/suggestions_screen/suggestions_board_layout.h"

// Lets gtest print a MarkupEdit as its quoted text and caret when a comparison fails.
void PrintTo(const MarkupEdit& edit, std::ostream* out) {
    *out << '"' << edit.text.toStdString() << "\" caret " << edit.caret;
}

namespace {

using K = MarkupLineKind;
using S = MarkupStyle;

// Writes the runs compactly, e.g. a plain run "a " and a bold run "b" become "P(a )B(b)".
QString describe(const QList<MarkupRun>& runs) {
    QString out;
    for (const MarkupRun& run : runs) {
        const char* mark = run.style == S::Bold ? "B" : run.style == S::Italic ? "I" : "P";
        out += QStringLiteral("%1(%2)").arg(QLatin1String(mark), run.text);
    }
    return out;
}

// A heading needs "## " with a space, and the line is trimmed first; "  -   " trims to "-", so it
// has no item text and stays a paragraph. An image marker must fill the whole line, and raw HTML
// stays literal text.
TEST(SuggestionMarkup, Lines) {
    const struct {
        QString line;
        MarkupLineKind kind;
        QString text;
        QString runs;
    } cases[] = {
        {"", K::Blank, "", ""},
        {"   \t", K::Blank, "", ""},
        {"## Titulo da parte", K::Heading, "Titulo da parte", ""},
        {"  ## **nao** negrito  ", K::Heading, "**nao** negrito", ""},  // no inline marks in headings
        {"##Sem espaco", K::Paragraph, "##Sem espaco", "P(##Sem espaco)"},
        {"- item _um_", K::Bullet, "item _um_", "P(item )I(um)"},
        {"  -   ", K::Paragraph, "-", "P(-)"},
        {"[imagem: a.png]", K::Image, "a.png", ""},
        {"[imagem:tela]final.png]", K::Image, "tela]final.png", ""},
        {"[imagem: a.png] depois", K::Paragraph, "[imagem: a.png] depois", "P([imagem: a.png] depois)"},
        {"texto <b>cru</b> & mais", K::Paragraph, "texto <b>cru</b> & mais", "P(texto <b>cru</b> & mais)"},
    };
    for (const auto& c : cases) {
        const MarkupLine line = parseMarkupLine(c.line);
        EXPECT_EQ(line.kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(line.text, c.text) << c.line.toStdString();
        EXPECT_EQ(describe(line.runs), c.runs) << c.line.toStdString();
    }
}

// An unclosed marker, an empty pair like "__", or "****" all stay plain text. Inside a run the
// other marker is shown as typed, because runs do not nest.
TEST(SuggestionMarkup, InlineRuns) {
    const struct {
        QString text;
        QString runs;
    } cases[] = {
        {"a **b** c _d_ e", "P(a )B(b)P( c )I(d)P( e)"},
        {"arquivo_de_teste.png", "P(arquivo)I(de)P(teste.png)"},
        {"**um_dois_tres**", "B(um_dois_tres)"},  // no nesting: underscores shown as typed
        {"_a*b*c_", "I(a*b*c)"},
        {"**aberto sem fim", "P(**aberto sem fim)"},
        {"vazio __ aqui", "P(vazio __ aqui)"},
        {"****", "P(****)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(parseInlineMarkup(c.text)), c.runs) << c.text.toStdString();
}

// Both inputs must give four lines, and the empty line between "- a" and "fim" is Blank.
TEST(SuggestionMarkup, CrLfAndLfSplitAlike) {
    const QList<MarkupLine> crlf = parseSuggestionMarkup("## T\r\n- a\r\n\r\nfim");
    const QList<MarkupLine> lf = parseSuggestionMarkup("## T\n- a\n\nfim");
    ASSERT_EQ(crlf.size(), 4);
    ASSERT_EQ(lf.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(crlf[i].kind, lf[i].kind);
        EXPECT_EQ(crlf[i].text, lf[i].text);
    }
    EXPECT_EQ(lf[2].kind, K::Blank);
}

// At 2000 px nothing wraps, so these cases test only line breaks. At most two lines are shown, and
// the second gains an ellipsis only when real text follows it.
TEST(SuggestionTile, DescriptionKeepsItsLineBreaksWithinTwoLines) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int wide = 2000;
    const QString ellipsis(QChar(0x2026));
    const struct {
        const char* name;
        QString description;
        QStringList lines;
    } cases[] = {
        {"one short line", "Uma linha", {"Uma linha"}},
        {"two typed lines", "Primeira\nSegunda", {"Primeira", "Segunda"}},
        {"CR LF", "Primeira\r\nSegunda", {"Primeira", "Segunda"}},
        {"more lines than fit", "Um\nDois\nTres", {"Um", "Dois" + ellipsis}},
        {"a blank line after is not more", "Um\nDois\n  ", {"Um", "Dois"}},
        {"markup as typed", "## Titulo\n- item **forte**", {"## Titulo", "- item **forte**"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SuggestionTileDelegate::descriptionLines(c.description, metrics, wide), c.lines) << c.name;
    }

    // A long first line wraps at a blank; its rest shares the second line up to the next break.
    const QString words = "palavra palavra palavra palavra";
    // The width fits exactly two words plus 2 px, so the first line breaks after "palavra palavra"
    // and the second line is cut with an ellipsis before "Outra".
    const int width = metrics.horizontalAdvance("palavra palavra") + 2;
    const QStringList wrapped = SuggestionTileDelegate::descriptionLines(words + "\nOutra", metrics, width);
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_EQ(wrapped.at(0), "palavra palavra");
    EXPECT_TRUE(wrapped.at(1).startsWith("palavra")) << wrapped.at(1).toStdString();
    EXPECT_TRUE(wrapped.at(1).endsWith(ellipsis)) << wrapped.at(1).toStdString();
    EXPECT_FALSE(wrapped.at(1).contains("Outra"));
}

// The placeholder fills an empty selection, and the caret lands after the closing marker. For
// example, "a" + "**texto em destaque**" puts it at 1 + 21 = 22. With no selection the text goes
// at the end: 3 + 21 = 24.
TEST(SuggestionEditorEdits, WrapSelection) {
    const QString bold = "**";
    const struct {
        const char* name;
        QString text;
        MarkupSelection selection;
        MarkupEdit expected;
    } cases[] = {
        {"caret", "ab", std::make_pair(1, 1), {"a**texto em destaque**b", 22}},
        {"word", "um dois", std::make_pair(3, 7), {"um **dois**", 11}},
        {"reversed ends", "um dois", std::make_pair(7, 3), {"um **dois**", 11}},
        {"never focused", "fim", std::nullopt, {"fim**texto em destaque**", 24}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wrapSelection(c.text, c.selection, bold, bold, "texto em destaque"), c.expected) << c.name;
    }
}

// The heading is 19 characters including its newline. A newline is added before it only when the
// insertion point is not at a line start. In the middle of "abcd" this gives "ab\n" + heading, so
// the caret is at 3 + 19 = 22.
TEST(SuggestionEditorEdits, InsertWholeLines) {
    const QString heading = "## Titulo da parte\n";
    const struct {
        const char* name;
        QString text;
        MarkupSelection selection;
        MarkupEdit expected;
    } cases[] = {
        {"start of text", "abc", std::make_pair(0, 0), {"## Titulo da parte\nabc", 19}},
        {"after a line break", "a\nb", std::make_pair(2, 2), {"a\n## Titulo da parte\nb", 21}},
        {"middle of a line", "abcd", std::make_pair(2, 2), {"ab\n## Titulo da parte\ncd", 22}},
        {"replaces the selection", "abcd", std::make_pair(1, 3), {"a\n## Titulo da parte\nd", 21}},
        {"never focused", "abc", std::nullopt, {"abc\n## Titulo da parte\n", 23}},
        {"empty text", "", std::nullopt, {"## Titulo da parte\n", 19}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(insertEditorText(c.text, c.selection, heading), c.expected) << c.name;
    EXPECT_EQ(imageMarkerLine("a.png"), "[imagem: a.png]\n");
}

// Empty text shows "-", and text that is not a date passes through as given. The zone suffix and
// fractions are dropped with no conversion, and a trailing space stops parsing. The invalid 30
// February rolls over to 1 March.
TEST(SuggestionTexts, DateTimeLabel) {
    const struct {
        QString text;
        QString label;
    } cases[] = {
        {"", "-"},
        {"ontem", "ontem"},
        {"2024-05-06 14:03:09", "06/05/2024 14:03"},
        {"2024-05-06T14:03:00", "06/05/2024 14:03"},
        {"2024-05-06T14:03:00.123456Z", "06/05/2024 14:03"},
        {"2024-05-06T23:59:00-03:00", "06/05/2024 23:59"},  // the written clock, no conversion
        {"2024-05-06", "06/05/2024 00:00"},
        {"2024-05-06 ", "2024-05-06 "},
        {"2024-02-30 10:00", "01/03/2024 10:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggestionDateTimeLabel(c.text), c.label) << c.text.toStdString();
}

// The expected answers come from the type and label together: "comment" counts as a like only when
// labelled "Curtida".
TEST(SuggestionTexts, LikeEventsAndRequester) {
    const struct {
        QString type;
        QString label;
        bool like;
    } events[] = {
        {"LIKE", "", true},    {"Liked", "", true},          {"unlike", "x", true},
        {"joined", "", true},  {"comment", "Curtida", true}, {"comment", "Comentario", false},
        {"status", "", false},
    };
    for (const auto& e : events) {
        PradelsoSuggestionEvent event;
        event.type = e.type;
        event.typeLabel = e.label;
        EXPECT_EQ(isLikeEvent(event), e.like) << e.type.toStdString() << "/" << e.label.toStdString();
    }

    OrderedMap<QString> requester;
    requester.insert("company_name", "Mercado");
    requester.insert("user_name", "  ");
    requester.insert("other", "ignorado");
    requester.insert("accounting_name", "Boa Vista");
    requester.insert("contact_whatsapp", "81999990000");
    // Lines come in a fixed order regardless of insertion order. The blank user_name and the
    // unknown key "other" produce no line.
    EXPECT_EQ(requesterLines(requester),
              QStringList({"Contabilidade: Boa Vista", "WhatsApp: 81999990000", "Cliente: Mercado"}));
    EXPECT_EQ(suggestionQueueLabel(12), "12 sugestao(oes) na fila");
}

// Titles are trimmed before counting, so "  abcd  " with 4 characters fails and 5 passes. A
// 9-character description fails. WhatsApp counts digits only: 9 or 15 fail, and the masked 11
// pass.
TEST(SuggestionDraft, Checks) {
    const struct {
        const char* name;
        SuggestionDraftInput input;
        QString error;  // empty: accepted
    } cases[] = {
        {"short title",
         {"  abcd  ", "descricao longa", "", "", {}, {}, {}},
         "Informe um titulo claro para a sugestao."},
        {"5-char title", {"abcde", "descricao longa", "", "", {}, {}, {}}, ""},
        {"short description",
         {"Titulo", "  123456789  ", "", "", {}, {}, {}},
         "Descreva a sugestao com mais detalhes."},
        {"bad e-mail",
         {"Titulo", "descricao longa", "a@b", "", {}, {}, {}},
         "Informe um e-mail valido ou deixe em branco."},
        {"e-mail with blank",
         {"Titulo", "descricao longa", "a b@c.d", "", {}, {}, {}},
         "Informe um e-mail valido ou deixe em branco."},
        {"9 digits",
         {"Titulo", "descricao longa", "", "(81) 9999-999", {}, {}, {}},
         "Informe WhatsApp com DDD ou deixe em branco."},
        {"15 digits",
         {"Titulo", "descricao longa", "", "+55 81 99999-000012", {}, {}, {}},
         "Informe WhatsApp com DDD ou deixe em branco."},
        {"masked 11 digits", {"Titulo", "descricao longa", " a@b.co ", "(81) 99999-0000", {}, {}, {}}, ""},
    };
    for (const auto& c : cases) {
        const auto result = checkSuggestionDraft(c.input);
        EXPECT_EQ(result ? QString() : result.error().message, c.error) << c.name;
    }
    // The accepted request holds trimmed fields and a phone number reduced to digits.
    SuggestionDraftInput input{" Titulo ",       " descricao longa \n", " a@b.co ", "(81) 99999-0000",
                               "11222333000181", "Boa Vista",           {}};
    const auto request = checkSuggestionDraft(input);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->title, "Titulo");
    EXPECT_EQ(request->description, "descricao longa");
    EXPECT_EQ(request->contactEmail, "a@b.co");
    EXPECT_EQ(request->contactWhatsapp, "81999990000");
    EXPECT_EQ(request->accountingDocument, "11222333000181");
    // A company id of 0 is treated like no id at all.
    EXPECT_FALSE(request->toNewSuggestion(0).companyId);
    EXPECT_FALSE(request->toNewSuggestion(std::nullopt).companyId);
    EXPECT_EQ(request->toNewSuggestion(9).companyId, 9);
}

// Extensions match in any letter case; a missing or unlisted extension falls back to JPEG.
TEST(SuggestionDraft, MimeFromName) {
    const struct {
        QString name;
        QString mime;
    } cases[] = {
        {"TELA.PNG", "image/png"},  {"a.webp", "image/webp"},       {"a.Gif", "image/gif"},
        {"FOTO.JPG", "image/jpeg"}, {"sem_extensao", "image/jpeg"}, {"a.bmp", "image/jpeg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggestionImageMime(c.name), c.mime) << c.name.toStdString();
}

class SuggestionImages : public ::testing::Test {
protected:
    // Writes a file of exactly size bytes, so a test can hit the image size limit precisely.
    QString file(const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(size, 'x'));
        return path;
    }
    QTemporaryDir dir;
};

// With second argument 2 both first files are read; with 4 the result is an empty list, not an
// error.
TEST_F(SuggestionImages, ReadsUpToTheFreePlacesWithTheFilesOwnName) {
    const QStringList paths = {file("a.png", 10), file("b.jpg", 20), file("c.gif", 30)};
    const auto picked = readSuggestionImages(paths, 2);
    ASSERT_TRUE(picked);
    ASSERT_EQ(picked->size(), 2);
    EXPECT_EQ(picked->at(0).fileName, "a.png");  // not the folder path
    EXPECT_EQ(picked->at(0).mimeType, "image/png");
    EXPECT_EQ(picked->at(1).bytes.size(), 20);
    EXPECT_TRUE(readSuggestionImages(paths, 4)->isEmpty());
}

// One file a byte over the limit rejects the whole pick, while a file exactly at the limit is
// accepted.
TEST_F(SuggestionImages, OneOversizedImageAttachesNone) {
    const QStringList paths = {file("a.png", 1'000'000), file("b.png", kMaxSuggestionImageBytes + 1)};
    const auto picked = readSuggestionImages(paths, 0);
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error().message, "Cada imagem deve ter no maximo 5 MB.");
    EXPECT_TRUE(readSuggestionImages({file("c.png", kMaxSuggestionImageBytes)}, 0));
}

// One unreadable path fails the whole pick instead of attaching the files that do exist.
TEST_F(SuggestionImages, AMissingFileFailsTheWholePick) {
    const auto picked = readSuggestionImages({file("a.png", 5), dir.filePath("nao-existe.png")}, 0);
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error().message, "Nao foi possivel anexar a imagem.");
}

// Relative paths, even those starting with "//", are joined under the base with one slash.
// Absolute addresses are only trimmed and keep their scheme's letter case.
TEST(SuggestionImageAddress, JoinsWithOneSlash) {
    const struct {
        QString base;
        QString url;
        QString address;
    } cases[] = {
        {"https://srv.example", "/files/a.png", "https://srv.example/files/a.png"},
        {"https://srv.example", "files/a.png", "https://srv.example/files/a.png"},
        {"https://srv.example/", "//evil.example/a.png", "https://srv.example/evil.example/a.png"},
        {"https://srv.example", "  https://cdn.example/a.png ", "https://cdn.example/a.png"},
        {"https://srv.example", "HTTPS://cdn.example/a.png", "HTTPS://cdn.example/a.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggestionAttachmentUrl(c.base, c.url), c.address) << c.url.toStdString();
}

TEST(SuggestionImageAddress, TokenOnlyToTheApisOwnOrigin) {
    const struct {
        QString image;
        QString base;
        bool token;
    } cases[] = {
        {"https://srv.example/files/a.png", "https://srv.example", true},
        {"https://SRV.example:443/a.png", "https://srv.example", true},
        {"https://cdn.example/a.png", "https://srv.example", false},
        {"https://srv.example:8443/a.png", "https://srv.example", false},
        {"http://srv.example/a.png", "https://srv.example", false},
        {"http://srv.example/a.png", "http://srv.example", false},  // plain http off this computer
        {"http://127.0.0.1:8080/a.png", "http://127.0.0.1:8080", true},
        {"http://localhost:8080/a.png", "http://127.0.0.1:8080", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sendsBearerTo(QUrl(c.image), QUrl(c.base)), c.token) << c.image.toStdString();
    }
}

// In these rows compact holds below 1180 wide or 760 high, and side by side needs 980 wide. The
// dialog is 94% of the width capped at 1220 and 90% of the height capped at 780; for example,
// 1180x760 gives 1109x684.
TEST(SuggestionsBoardFrame, SizesAndModes) {
    const struct {
        QSize window;
        bool compact;
        bool sideBySide;
        QSize dialog;
        int listWidth;
        int listHeight;
    } cases[] = {
        {{1179, 900}, true, true, {1108, 780}, 390, 265}, {{1180, 760}, false, true, {1109, 684}, 430, 232},
        {{1180, 759}, true, true, {1109, 683}, 390, 232}, {{2560, 1440}, false, true, {1220, 780}, 430, 265},
        {{979, 700}, true, false, {920, 630}, 390, 214},  {{980, 700}, true, true, {921, 630}, 390, 214},
        {{800, 400}, true, false, {752, 360}, 390, 190},  // never less than 190 high
    };
    for (const auto& c : cases) {
        const SuggestionsBoardGeometry g = suggestionsBoardGeometry(c.window);
        const std::string name = std::to_string(c.window.width()) + "x" + std::to_string(c.window.height());
        EXPECT_EQ(g.compact, c.compact) << name;
        EXPECT_EQ(g.sideBySide, c.sideBySide) << name;
        EXPECT_EQ(g.dialog, c.dialog) << name;
        EXPECT_EQ(g.listWidth, c.listWidth) << name;
        EXPECT_EQ(g.listHeight, c.listHeight) << name;
    }
}

}  // namespace
