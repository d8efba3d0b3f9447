// A tour of the application's screens, through their state classes, against the stand-in
// server with its sample office: what `scripts/run` shows a new user.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "local_database/local_database.h"
#include "pradelso_api_client/pradelso_api_client.h"
#include "run_task.h"
#include "sample_routes.h"
#include "stand_in_server.h"

class StandInTour : public ::testing::Test {
protected:
    void SetUp() override {
        addSampleRoutes(server, OVRIN_TEST_FIXTURES);
        const auto login = runTask(client.login(server.baseUrl(), kSampleIdentifier, kSamplePassword));
        ASSERT_TRUE(login) << login.error().message.toStdString();
        companies = login->companies;
    }

    // A company of the sample login.
    PradelsoCompany company(qint64 id) const {
        for (const PradelsoCompany& c : companies) {
            if (c.id == id)
                return c;
        }
        ADD_FAILURE() << "no sample company " << id;
        return {};
    }
    QString dataFolder() const { return folder.path() + QStringLiteral("/dados"); }
    QStringList filesUnder(const QString& path) const {
        QStringList files;
        QDir dir(path);
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (info.isDir())
                files << filesUnder(info.filePath());
            else
                files << info.filePath();
        }
        return files;
    }

    static constexpr qint64 kMarket = 7;        // Mercado Bom Preco: the documents with every state
    static constexpr qint64 kBakery = 12;       // Padaria Pao Quente: a small shop
    static constexpr qint64 kConvenience = 31;  // Conveniencias Rota Norte: 52,000 NFC-e this month

    StandInServer server;
    PradelsoApiClient client;
    QList<PradelsoCompany> companies;
    QTemporaryDir folder;
    LocalDatabase database{folder.path() + QStringLiteral("/dados")};
};
