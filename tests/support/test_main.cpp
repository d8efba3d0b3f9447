// Test programs start here: a Qt application on the offscreen platform, and a private data
// folder and configuration folder so that no test touches a real user's files.
#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// After each test, once its fixture is gone, lets the loop deliver what the fixture's
// destruction queued (a dropped client's cancelled requests resume through the loop), so a
// waiting coroutine never outlives the test that started it.
class DrainEventsAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        const QDeadlineTimer deadline(20);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// GoogleTest's filter patterns: '*' and '?', ':' between patterns, negative ones after '-'.
bool matchesPattern(const char* pattern, const char* name) {
    for (;; ++pattern, ++name) {
        if (*pattern == '*') {
            for (;; ++name) {
                if (matchesPattern(pattern + 1, name))
                    return true;
                if (*name == '\0')
                    return false;
            }
        }
        if (*pattern == '\0' || *pattern == ':')
            return *name == '\0';
        if (*name == '\0' || (*pattern != '?' && *pattern != *name))
            return false;
    }
}

bool matchesAny(const std::string& patterns, const std::string& name) {
    for (std::size_t start = 0; start <= patterns.size();) {
        const std::size_t end = std::min(patterns.find(':', start), patterns.size());
        if (end > start && matchesPattern(patterns.c_str() + start, name.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

bool matchesFilter(const std::string& filter, const std::string& name) {
    const std::size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    return matchesAny(positive.empty() ? std::string("*") : positive, name) && !matchesAny(negative, name);
}

// A test program holds the tests of a whole area; `--test_sources=a.cpp,b.cpp` (paths from the
// source root) runs only those the given sources define, within any --gtest_filter. Returns
// false when that selects no test, so that a wrong path fails rather than passes empty.
bool selectTestSources(const std::string& list) {
    std::vector<std::string> sources;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (end > start)
            sources.push_back("/" + list.substr(start, end - start));
        start = end + 1;
    }
    const auto fromSources = [&](const char* file) {
        // Compilers see the sources by absolute or build-relative paths: compare the ends.
        const std::string path = std::string("/") + file;
        for (const std::string& source : sources) {
            if (path.size() >= source.size() &&
                path.compare(path.size() - source.size(), source.size(), source) == 0)
                return true;
        }
        return false;
    };
    const std::string filter = GTEST_FLAG_GET(filter);
    std::string selected;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *tests.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(j);
            const std::string name = std::string(test.test_suite_name()) + "." + test.name();
            if (fromSources(test.file()) && matchesFilter(filter, name))
                selected += (selected.empty() ? "" : ":") + name;
        }
    }
    if (selected.empty()) {
        std::fprintf(stderr, "--test_sources=%s: no test of this program is defined there\n", list.c_str());
        return false;
    }
    GTEST_FLAG_SET(filter, selected);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("OVRIN_PRADELSO_DATA_DIR")) {
        qputenv("OVRIN_PRADELSO_DATA_DIR", (home.path() + QStringLiteral("/dados")).toUtf8());
    }
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    constexpr const char* sourcesFlag = "--test_sources=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], sourcesFlag, std::strlen(sourcesFlag)) == 0 &&
            !selectTestSources(argv[i] + std::strlen(sourcesFlag)))
            return 1;
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainEventsAfterEachTest);
    return RUN_ALL_TESTS();
}
