// Thumbnails over real HTTP: who gets the token, joining, decoding, the cache.
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

#include "hostile_server.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "screens/suggestions_screen/suggestion_image_loader.h"
#include "stand_in_server.h"

namespace {

// Encodes a solid red image of the given size as PNG and returns the bytes as a reply body.
std::string pngBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

StandInReply png(QSize size = {40, 20}) {
    StandInReply reply;
    reply.body = pngBytes(size);
    reply.contentType = "image/png";
    return reply;
}

// The client starts on an unreachable default address that SetUp replaces with the api server;
// otherHost is a second origin that must never receive the token.
class SuggestionImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.setBaseUrl(api.baseUrl());
        client.setToken("T0k3n");
    }
    StandInServer api;
    StandInServer otherHost;
    PradelsoApiClient client{"https://default.invalid"};
    SuggestionImageLoader loader{client};
};

TEST_F(SuggestionImageLoaderTest, RelativeAddressGetsTheTokenFromTheApiOrigin) {
    api.reply("GET", "/files/a.png", png());
    // The relative address is joined to the API base, so the request lands on api with the bearer
    // token.
    const auto image = runTask(loader.fetch(loader.addressOf("files/a.png")));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 20));
    const RecordedRequest request = api.lastRequest();
    EXPECT_EQ(request.path, "/files/a.png");
    EXPECT_EQ(request.header("Authorization"), "Bearer T0k3n");
}

TEST_F(SuggestionImageLoaderTest, AnotherOriginGetsNoToken) {
    otherHost.reply("GET", "/a.png", png());
    const auto image = runTask(loader.fetch(loader.addressOf(otherHost.baseUrl() + "/a.png")));
    ASSERT_TRUE(image);
    EXPECT_FALSE(otherHost.lastRequest().hasHeader("Authorization"));
}

// An empty token still yields an Authorization header, which is just "Bearer" once trimmed.
TEST_F(SuggestionImageLoaderTest, EmptyTokenStillSendsTheHeaderToTheApi) {
    client.setToken(QString());
    api.reply("GET", "/a.png", png());
    ASSERT_TRUE(runTask(loader.fetch(loader.addressOf("/a.png"))));
    const RecordedRequest request = api.lastRequest();
    ASSERT_TRUE(request.hasHeader("Authorization"));
    EXPECT_EQ(QString::fromStdString(request.header("Authorization")).trimmed(), "Bearer");
}

TEST_F(SuggestionImageLoaderTest, LargePicturesAreDecodedSmall) {
    // The picture is 2000x1000, a 2:1 ratio, so covering the box fixes the height and lets the
    // width run past it.
    api.reply("GET", "/big.png", png({2000, 1000}));
    const auto image = runTask(loader.fetch(loader.addressOf("/big.png")));
    ASSERT_TRUE(image);
    // Covers the decode box: the short side fits, the long one overflows.
    EXPECT_EQ(image->height(), SuggestionImageLoader::kDecodeBox.height());
    EXPECT_GE(image->width(), SuggestionImageLoader::kDecodeBox.width());
}

// Neither a 404 nor a 200 with an HTML body can be decoded, and both must end Broken.
TEST_F(SuggestionImageLoaderTest, BrokenAnswersAreKeptAndNotRetried) {
    api.reply("GET", "/missing.png", StandInReply::json("{}", 404));
    api.reply("GET", "/garbage.png", StandInReply::html("not an image", 200));
    api.reply("GET", "/ok.png", png());
    for (const QString url : {"/missing.png", "/garbage.png", "/ok.png"})
        loader.request(url);
    // request() returns before the fetch ends, so the state is still Loading right after.
    EXPECT_EQ(loader.state("/ok.png"), SuggestionImageLoader::State::Loading);
    ASSERT_TRUE(waitUntil([&] {
        return loader.state("/missing.png") != SuggestionImageLoader::State::Loading &&
               loader.state("/garbage.png") != SuggestionImageLoader::State::Loading &&
               loader.state("/ok.png") != SuggestionImageLoader::State::Loading;
    }));
    EXPECT_EQ(loader.state("/missing.png"), SuggestionImageLoader::State::Broken);
    EXPECT_EQ(loader.state("/garbage.png"), SuggestionImageLoader::State::Broken);
    EXPECT_EQ(loader.state("/ok.png"), SuggestionImageLoader::State::Ready);
    EXPECT_FALSE(loader.image("/ok.png").isNull());

    // Asking again for a Broken and a Ready address sends nothing new within 100 ms; both answers
    // are kept.
    const size_t sent = api.requests().size();
    for (const QString url : {"/missing.png", "/ok.png"})
        loader.request(url);
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(api.requests().size(), sent);
}

}  // namespace

namespace {

// The silent server accepts connections but never answers. The loader is destroyed after both
// requests have reached the server.
TEST(SuggestionImageLoaderLifetime, ClosingTheBoardEndsItsFetches) {
    HostileServer silent(HostileServer::Behaviour::Silent);
    PradelsoApiClient client{"https://default.invalid"};
    client.setBaseUrl(silent.baseUrl());
    auto loader = std::make_unique<SuggestionImageLoader>(client);
    auto fetch = loader->fetch(loader->addressOf("/a.png"));
    loader->request("/b.png");  // a fetch nobody awaits
    ASSERT_TRUE(waitUntil([&] { return silent.requests() == 2; }));
    loader.reset();
    // The awaited fetch must finish with no image instead of hanging once its loader is gone.
    EXPECT_FALSE(runTask(std::move(fetch)));
    // Lets the loop run so that the unawaited fetch can wind down after the loader's destruction.
    spinFor(std::chrono::milliseconds(50));
}

}  // namespace
