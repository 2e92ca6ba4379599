#include "standalone/frameBuffers/BenchmarkDialogs.h"

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "standalone/BenchmarkTesting.h"
#include "base/widgets/CustomButton.h"
#include "core/ui/CoreWindowTestApp.h"

#include <gtest/gtest.h>

#include <fstream>

#include <wx/textctrl.h>

namespace Velmix {
namespace {

TEST(BenchmarkEmail, AnAddressIsEmptyOrMatchesTheWildcardPattern) {
    struct Case {
        const char16_t* email;
        bool valid;
    };
    const Case cases[] = {{u"", true}, {u"jo@x.org", true}, {u"@.", true}, {u"a@b.c.d", true},
                          {u"jo@xorg", false}, {u"jo.x@org", false}, {u"jo", false}, {u"jo x", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isEmailValid(c.email), c.valid) << String(c.email).toUtf8();
    }
}

/// The dialogs under a virtual display (the entry VelmixStandaloneApp_window_tests_xvfb).
class BenchmarkWindowTest : public Testing::CoreWindowTestApp {};

TEST_F(BenchmarkWindowTest, TheResultDialogShowsTheReportAndSubmitsIt) {
    TestDirectory dir;
    const FilePath file = dir / u"stats.xml";
    std::ofstream(file.nativeUtf8())
        << "<velmix_report><scene><file>/home/bob/secret.scn</file></scene><stats><stat name=\"passes\">5</stat>"
           "</stats></velmix_report>";
    BenchmarkResultDialog dialog(nullptr, EnviroConfig(), file, 2.0);
    EXPECT_NE(dialog.resultText().find(u"\nPLX Scene 5 passes\n"), String::nPos) << dialog.resultText().toUtf8();
    EXPECT_EQ(dialog.reportText().find(u"secret"), String::nPos);

    Testing::LocalLeaderboard leaderboard(dir / u"cert", "ok");
    dialog.setSettings(leaderboard.settings());
    std::vector<Benchmark::Outcome> outcomes;
    dialog.setReporter(makeFunction<void(const Benchmark::Outcome&)>(
        [&outcomes](const Benchmark::Outcome& outcome) { outcomes.push_back(outcome); }));
    dialog.submit(u"Jo", u"");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].success);
    ASSERT_EQ(leaderboard.server.requests().size(), 1u);
    EXPECT_EQ(leaderboard.server.requests()[0].body.find("secret"), std::string::npos);

    BenchmarkResultDialog unreadable(nullptr, EnviroConfig(), dir / u"missing.xml", 0.0);
    EXPECT_EQ(unreadable.resultText(), "Benchmark report could not be read: " + (dir / u"missing.xml").nativeStr());
}

TEST_F(BenchmarkWindowTest, SubmitResultsWithoutAServerSaysSoBeforeAskingForANickname) {
    TestDirectory dir;
    const FilePath file = dir / u"stats.xml";
    std::ofstream(file.nativeUtf8()) << "<velmix_report><stats><stat name=\"passes\">5</stat></stats></velmix_report>";
    BenchmarkResultDialog dialog(nullptr, EnviroConfig(), file, 2.0);
    EXPECT_EQ(dialog.GetTitle(), "Velmix 1.3 Benchmark Result");
    int asked = 0;
    std::vector<Benchmark::Outcome> outcomes;
    dialog.setAsker(makeFunction<Optional<std::pair<String, String>>()>([&asked]() -> Optional<std::pair<String, String>> {
        ++asked;
        return std::make_pair(String(u"Jo"), String());
    }));
    dialog.setReporter(makeFunction<void(const Benchmark::Outcome&)>(
        [&outcomes](const Benchmark::Outcome& outcome) { outcomes.push_back(outcome); }));

    dialog.setSettings(Benchmark::Settings());
    dialog.requestSubmission();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].success);
    EXPECT_TRUE(outcomes[0].text.startsWith(u"No benchmark server is set")) << outcomes[0].text.toUtf8();

    // With a server the user is asked, then the result goes out.
    Testing::LocalLeaderboard leaderboard(dir / u"cert", "ok");
    dialog.setSettings(leaderboard.settings());
    dialog.requestSubmission();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[1].success);
    ASSERT_EQ(leaderboard.server.requests().size(), 1u);
    EXPECT_NE(leaderboard.server.requests()[0].body.find("benchName=Jo"), std::string::npos);
}

TEST_F(BenchmarkWindowTest, AnInvalidAddressIsMarkedAndKeepsSubmitDisabled) {
    SubmissionDialog dialog(nullptr, EnviroConfig());
    EXPECT_TRUE(dialog.submitButton()->state.has(TilkBorderState::ENABLED));
    dialog.emailField()->SetValue("jo@xorg");
    EXPECT_TRUE(dialog.isEmailMarked());
    EXPECT_FALSE(dialog.submitButton()->state.has(TilkBorderState::ENABLED));
    dialog.emailField()->SetValue("jo@x.org");
    EXPECT_FALSE(dialog.isEmailMarked());
    EXPECT_TRUE(dialog.submitButton()->state.has(TilkBorderState::ENABLED));
    dialog.nameField()->SetValue(" Jo ");
    EXPECT_EQ(dialog.nickname(), String(u" Jo "));
    EXPECT_EQ(dialog.email(), String(u"jo@x.org"));
}

} // namespace
} // namespace Velmix
