#include "base/widgets/FileDialogs.h"

#include "base/platform/gui/NativeHandles.h"
#include "base/platform/gui/WindowTestApp.h"
#include "base/platform/gui/WindowTesting.h"

#include <gtest/gtest.h>

#include <functional>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>

namespace Velmix::Utils {
namespace {

using Testing::DialogAnswer;

class FileDialogWindowTest : public WindowTestApp {
protected:
    const char* noDisplayReason() const override { return "a file dialog is opened only from a window on one"; }
};

TEST_F(FileDialogWindowTest, DialogsAreMadeWithTheFiltersFoldersAndParentsGiven) {
    // A dialog takes a parent only when it is shown.
    wxFrame first(nullptr, wxID_ANY, "first");
    wxFrame second(nullptr, wxID_ANY, "second");
    first.Show();
    second.Show();
    const String wildcard = u"EXR (*.exr)|*.exr|PNG (*.png)|*.png";
    struct Seen {
        wxWindow* parent = nullptr;
        wxString message, directory, name, wildcard;
        long style = 0;
    } seen;
    DialogAnswer hook;
    hook.answer = [&](wxDialog* dialog) {
        auto* file = dynamic_cast<wxFileDialog*>(dialog);
        EXPECT_NE(file, nullptr);
        const long style = file->GetWindowStyle();
        seen = Seen{dialog->GetParent(), file->GetMessage(), file->GetDirectory(),
                    style & wxFD_MULTIPLE ? wxString() : file->GetFilename(), file->GetWildcard(), style};
        return int(wxID_CANCEL);
    };

    EXPECT_TRUE(filenameSaveDlg(nativeWindow(&first), wildcard, FileSelect::OVERWRITE_PROMPT,
                                FilePath(u"D:\\work\\image.exr"))
                    .isEmpty());
    EXPECT_EQ(seen.parent, &first);
    EXPECT_EQ(seen.message, "Select file");
    EXPECT_EQ(seen.directory, "D:/work");
    EXPECT_EQ(seen.name, "image.exr");
    EXPECT_EQ(seen.wildcard, "EXR (*.exr)|*.exr|PNG (*.png)|*.png");
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);

    EXPECT_TRUE(filenameSaveDlg(nativeWindow(&second), wildcard, FileSelect::NONE, FilePath()).isEmpty());
    EXPECT_EQ(seen.parent, &second);
    EXPECT_FALSE(seen.style & wxFD_OVERWRITE_PROMPT);

    EXPECT_TRUE(filenameOpenDlg(nullptr, u"Velmix scene (*.scn)|*.scn", FilePath(u"/tmp/a.scn"), u"Open scene")
                    .isEmpty());
    EXPECT_EQ(seen.message, "Open scene");
    EXPECT_EQ(seen.wildcard, "Velmix scene (*.scn)|*.scn");
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_TRUE(seen.style & wxFD_FILE_MUST_EXIST);

    EXPECT_EQ(multiFilenameOpenDlg(nativeWindow(&first), u"All (*.*)|*.*", FilePath(u"/tmp")).size(), 0);
    EXPECT_EQ(seen.message, "Select file(s)");
    EXPECT_TRUE(seen.style & wxFD_MULTIPLE);
    EXPECT_EQ(hook.entered, 4);
}

TEST_F(FileDialogWindowTest, AChosenFileComesBackAsAPath) {
    DialogAnswer hook;
    hook.answer = [](wxDialog* dialog) {
        auto* file = dynamic_cast<wxFileDialog*>(dialog);
        file->SetPath("/tmp/out.png");
        // The native chooser takes the path once it has read the folder.
        Testing::pumpUntil([file] { return !file->GetPath().empty(); });
        return int(wxID_OK);
    };
    EXPECT_EQ(filenameSaveDlg(nullptr, u"PNG (*.png)|*.png", FileSelect::NONE, FilePath()).genericStr(),
              String(u"/tmp/out.png"));
}

} // namespace
} // namespace Velmix::Utils
