#include "core/ui/ErrorWindow.h"

#include "base/widgets/CustomComboBox.h"
#include "core/core/CoreLib.h"
#include "core/ui/CoreWindowTestApp.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/textctrl.h>

namespace Velmix {
namespace {

using Testing::pumpEvents;
using Testing::pumpUntil;

class ErrorWindowTest : public Testing::CoreWindowTestApp {
protected:
    void SetUp() override {
        CoreWindowTestApp::SetUp();
        ErrorWindow::clearIgnored();
        ErrorWindow::setFilter(ErrorFilter{});
    }
    void TearDown() override {
        ErrorWindow::close();
        pumpEvents(10);
    }
    static LogMessage message(int type, int code, const char* text, const char* detail = "") {
        return LogMessage(type, code, String::fromUtf8(text), String::fromUtf8(detail));
    }
    const char* noDisplayReason() const override { return nullptr; }
    static constexpr const char* ROWS = "the window's rows and buttons are its own";
    static ErrorWindow& window() {
        EXPECT_NE(ErrorWindow::instance(), nullptr);
        return *ErrorWindow::instance();
    }
};

TEST_F(ErrorWindowTest, ARenderErrorFromAnotherThreadOpensTheWindowWithItsText) {
    std::vector<std::pair<WindowHandle, WindowEvent>> events;
    ICore::setWindowEventCallback(makeFunction<void(WindowHandle, WindowEvent)>(
        [&events](WindowHandle handle, WindowEvent event) { events.emplace_back(handle, event); }));
    std::thread([] { ErrorWindow::report(message(LogMessage::ERROR, 12, "Cannot load texture 'wood.png'")); }).join();
    if (headless()) {
        // No window and no window events: the message stays in the program's log only.
        ErrorWindow::report(message(LogMessage::WARNING, 13, "on the main thread"));
        pumpEvents(10);
        EXPECT_EQ(ErrorWindow::instance(), nullptr);
        EXPECT_TRUE(events.empty());
        ICore::setWindowEventCallback(SharedPtr<WindowEventCallback>());
        return;
    }
    ASSERT_TRUE(pumpUntil([] { return ErrorWindow::instance() != nullptr; }));
    ErrorWindow& w = window();
    EXPECT_TRUE(w.IsShown());
    EXPECT_EQ(w.GetTitle(), "Velmix Error Message(s)");
    ASSERT_EQ(w.rowCount(), 1);
    EXPECT_TRUE(w.rowText(0)->GetValue().StartsWith("Cannot load texture 'wood.png'"));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].second, WindowEvent::CREATED);
    EXPECT_EQ(events[1].second, WindowEvent::CONTENT_CHANGING);
    EXPECT_EQ(events[2].second, WindowEvent::CONTENT_CHANGED);
    EXPECT_EQ(events[0].first.native(), nativeWindow(&w));
    ICore::setWindowEventCallback(SharedPtr<WindowEventCallback>());
}

TEST_F(ErrorWindowTest, FullWindowCountsWhatItDropsAndDismissMakesRoom) {
    VELMIX_SKIP_WITHOUT_DISPLAY(ROWS);
    for (int i = 0; i < 51; ++i) {
        ErrorWindow::report(message(LogMessage::WARNING, i, "warning"));
    }
    ErrorWindow& w = window();
    EXPECT_EQ(w.rowCount(), 50);
    EXPECT_EQ(w.droppedCount(), 1);
    w.dismissRow(0);
    ErrorWindow::report(message(LogMessage::ERROR, 99, "after"));
    EXPECT_EQ(w.rowCount(), 50);
    EXPECT_EQ(w.rowMessage(49).code, 99);
    w.clearLog();
    EXPECT_EQ(w.rowCount(), 0);
    EXPECT_EQ(w.droppedCount(), 0);
    EXPECT_TRUE(w.IsShown());
}

TEST_F(ErrorWindowTest, IgnoreSimilarRemovesEveryRowOfTheCodeUntilCleared) {
    VELMIX_SKIP_WITHOUT_DISPLAY(ROWS);
    ErrorWindow::report(message(LogMessage::WARNING, 5, "a"));
    ErrorWindow::report(message(LogMessage::ERROR, 6, "b"));
    ErrorWindow::report(message(LogMessage::WARNING, 5, "c"));
    ErrorWindow& w = window();
    w.ignoreSimilar(2);
    ASSERT_EQ(w.rowCount(), 1);
    EXPECT_EQ(w.rowMessage(0).code, 6);
    EXPECT_EQ(ErrorWindow::ignoredCount(), 1);
    ErrorWindow::report(message(LogMessage::WARNING, 5, "d"));
    EXPECT_EQ(w.rowCount(), 1);
    ErrorWindow::clearIgnored();
    ErrorWindow::report(message(LogMessage::WARNING, 5, "e"));
    EXPECT_EQ(w.rowCount(), 2);
}

TEST_F(ErrorWindowTest, ShowOnceMessagesReturnAfterTheirRowOrWindowGoes) {
    VELMIX_SKIP_WITHOUT_DISPLAY(ROWS);
    LogMessage once = message(LogMessage::WARNING, 30, "low memory");
    once.flags = LogMessage::SHOW_ONCE;
    ErrorWindow::report(once);
    ErrorWindow::report(once);
    EXPECT_EQ(window().rowCount(), 1);
    window().dismissRow(0);
    ErrorWindow::report(once);
    EXPECT_EQ(window().rowCount(), 1);
    // Closing keeps position and size for the next window, and forgets the shown codes.
    window().SetSize(700, 450);
    const wxSize size = window().GetSize();
    ErrorWindow::close();
    pumpEvents(20);
    EXPECT_EQ(ErrorWindow::instance(), nullptr);
    ErrorWindow::report(once);
    EXPECT_EQ(window().rowCount(), 1);
    EXPECT_EQ(window().GetSize(), size);
}

TEST_F(ErrorWindowTest, CopyWritesOneBlockPerRowInWindowOrder) {
    VELMIX_SKIP_WITHOUT_DISPLAY(ROWS);
    ErrorWindow::report(message(LogMessage::ERROR, 7, "first"));
    ErrorWindow::report(message(LogMessage::WARNING, 12, "second"));
    ErrorWindow::report(message(LogMessage::INFO, LogMessage::NO_CODE, "third"));
    window().copyToClipboard();
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText().utf8_string(),
              "===== Error(7) =====\nfirst\n\n===== Warning(12) =====\nsecond\n\n"
              "===== Warning(2147483647) =====\nthird\n\n");
}

TEST_F(ErrorWindowTest, LinksShowOnlyWhenComplete) {
    VELMIX_SKIP_WITHOUT_DISPLAY(ROWS);
    int runs = 0;
    LogMessage withLinks = message(LogMessage::ERROR, 3, "text", "https://example.com/help");
    withLinks.attachment = LogAttachment{u"Open log", makeFunction<void()>([&runs] { ++runs; })};
    ErrorWindow::report(withLinks);
    LogMessage bare = message(LogMessage::ERROR, 4, "text");
    bare.attachment = LogAttachment{String(), makeFunction<void()>([&runs] { ++runs; })};
    ErrorWindow::report(bare);
    ErrorWindow& w = window();
    const auto [aStart, aEnd] = w.attachmentRange(0);
    const auto [lStart, lEnd] = w.learnMoreRange(0);
    EXPECT_EQ(w.rowText(0)->GetRange(aStart, aEnd), wxString::FromUTF8("Open log \xc2\xbb"));
    EXPECT_EQ(w.rowText(0)->GetRange(lStart, lEnd), wxString::FromUTF8("Learn more \xc2\xbb"));
    w.clickText(0, aStart + 1);
    EXPECT_EQ(runs, 1);
    w.clickText(0, aEnd);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(w.attachmentRange(1), (std::pair<long, long>(0, 0)));
    EXPECT_EQ(w.learnMoreRange(1), (std::pair<long, long>(0, 0)));
    EXPECT_EQ(w.rowText(1)->GetValue().Trim(), "text");
}

TEST_F(ErrorWindowTest, FilterChoiceStoresTheFilterOnly) {
    VELMIX_SKIP_WITHOUT_DISPLAY(ROWS);
    ErrorWindow::setFilter(ErrorFilter{1, 0});
    ErrorWindow::report(message(LogMessage::ERROR, 1, "x"));
    CustomComboBox* choice = window().filterChoice();
    EXPECT_EQ(choice->getSelectedId(), 0);
    choice->selectId(1, true);
    EXPECT_EQ(ErrorWindow::getFilter(), (ErrorFilter{1, 1}));
    choice->selectId(0, true);
    EXPECT_EQ(ErrorWindow::getFilter(), (ErrorFilter{1, 0}));
    // A filter set from outside shows from the next window on.
    ErrorWindow::setFilter(ErrorFilter{1, 1});
    EXPECT_EQ(choice->getSelectedId(), 0);
}

} // namespace
} // namespace Velmix
