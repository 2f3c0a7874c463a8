// The desktop program's dialogs, driven in-process with a real wx application on the
// display given by DISPLAY (Xvfb in CI). Modal dialogs that the code under test opens
// are answered by ModalResponder, which checks each one once it runs and ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include <wx/html/htmlwin.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/textctrl.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/converter_app.h"
#include "app/converter_dlg.h"
#include "app/command_line.h"
#include "app/help.h"
#include "app/message_dlg.h"
#include "app/resource.h"
#include "app/wx_command_ui.h"
#include "commands/commands.h"
#include "commands/dropped_files.h"
#include "test_files.h"

using namespace vorlix;

namespace {

// ---------------------------------------------------------------------------
// Fixtures: a 3 by 2 picture as a 24-bit BMP and as the ZRV file that it makes.
// The bottom row is red, red, red; the top row red, red, blue.

const Bytes kPhotoBmp = FromHex(
    "42 4D | 4E 00 00 00 | 00 00 00 00 | 36 00 00 00"
    "28 00 00 00 | 03 00 00 00 | 02 00 00 00 | 01 00 | 18 00 | 00 00 00 00"
    "18 00 00 00 | 13 0B 00 00 | 13 0B 00 00 | 00 00 00 00 | 00 00 00 00"
    "00 00 FF  00 00 FF  00 00 FF | 00 00 00"
    "00 00 FF  00 00 FF  FF 00 00 | 00 00 00");

// Serves both as the expected result of encoding kPhotoBmp and as the input of the decoding tests,
// so the two directions have to agree on the same bytes. A change to the written format has to be
// made here as well.
const Bytes kPhotoZrv = FromHex(
    "4D 50 | 03 00 00 00 | 03 00 | 02 00 | 00 00 | 07 00"
    "| 03 00 F8 | 02 00 F8 | 01 1F 00");

// The pixel rows of the BMP that kPhotoZrv gives back: each channel keeps its top
// bits, so 255 comes back as 248.
const Bytes kPhotoBackPixels = FromHex(
    "00 00 F8  00 00 F8  00 00 F8 | 00 00 00"
    "00 00 F8  00 00 F8  F8 00 00 | 00 00 00");

// Written under the names notes.bmp and notes.zrv, so that a refusal can come only from the
// content and not from the extension. Other tests use it as a file whose content doesn't matter,
// such as an old output or a help page that only has to exist.
const Bytes kNotAnImage = FromHex("54 68 69 73 20 69 73 20 74 65 78 74 2E 0A");  // "This is text.\n"

// Skips the 14-byte file header and the 40-byte info header, 54 bytes together, so that a
// comparison covers pixel data and row padding but no header field. A file of 54 bytes or fewer
// gives an empty result, which then differs from the expected rows instead of being read past its
// end.
Bytes PixelRowsOf(const Bytes& bmp) { return bmp.size() > 54 ? Bytes(bmp.begin() + 54, bmp.end()) : Bytes(); }

// ---------------------------------------------------------------------------
// Event helpers.

// Lets the display and wx deliver what is pending.
void Settle() {
    // One round isn't enough, because handling an event may queue another and the display answers
    // in its own time. Five rounds with a 10 ms pause take at least 50 ms, and the fixed count
    // means that a steady stream of events can't keep a test here.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(10);
    }
}

// Hands the event straight to the button's handler, from where a command event travels up to the
// dialog. Unlike a press of the mouse this doesn't move the focus by itself. The call returns only
// after the handler has, including any modal dialog that it ran. The assertion on a missing button
// leaves this function only, not the calling test.
void Click(wxWindow* dialog, int buttonId) {
    wxWindow* button = dialog->FindWindow(buttonId);
    ASSERT_NE(button, nullptr) << "no control " << buttonId;
    wxCommandEvent click(wxEVT_BUTTON, buttonId);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// The event carries just the number and starts at the dialog itself, so no menu or menu item has
// to exist for the id. Like Click it is synchronous: a modal box opened by the command has already
// ended on return.
void SendMenuCommand(wxWindow* dialog, int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(command);
}

// A key as GTK hands it to wx: a char hook event at the focused control, which goes up
// to its dialog and then to the application.
void PressKey(wxWindow* focused, int keyCode, int modifiers = wxMOD_NONE) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = keyCode;
    // The argument is a set of bits and each flag is tested on its own, so wxMOD_SHIFT |
    // wxMOD_CONTROL presses both keys while Alt stays up.
    key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.m_altDown = (modifiers & wxMOD_ALT) != 0;
    key.SetEventObject(focused);
    focused->GetEventHandler()->ProcessEvent(key);
}

// ---------------------------------------------------------------------------
// Answers modal dialogs. Each dialog that starts a modal run is handed, from inside
// its modal loop, to the next queued action, which checks it and must end it. A
// dialog for which no action is queued, or which an action leaves open, is a test
// failure and is cancelled, so that a fault never hangs the test.
class ModalResponder : public wxModalDialogHook {
public:
    using Action = std::function<void(wxDialog*)>;

    // Registering makes wx call Enter and Exit for each modal dialog of the whole program, so the
    // object must be alive before the code under test opens one. Tests that expect no dialog
    // create a responder with an empty queue.
    ModalResponder() { Register(); }
    // Unregisters first, then turns leftover actions into a failure. A test thus needs no check of
    // its own that its expected dialogs opened, but the responder has to go out of scope after the
    // code that opens them.
    ~ModalResponder() override {
        Unregister();
        EXPECT_TRUE(actions_.empty()) << actions_.size() << " expected dialog(s) never opened";
    }

    // Actions are used first in, first out, so they have to be queued in the order in which the
    // dialogs will open. Queue them before the call that opens a dialog, since that call doesn't
    // return until the dialog has been answered.
    void Expect(Action action) { actions_.push_back(std::move(action)); }
    int seen() const { return seen_; }

protected:
    // wx calls this before the dialog starts its modal loop. Returning wxID_NONE lets the dialog
    // run as usual; another value would become the result of ShowModal without the dialog ever
    // being shown.
    int Enter(wxDialog* dialog) override {
        // Some dialogs (the file chooser, wx's message box) pass through the hook
        // twice, once in their own modal run and once in wxDialog's: the outer one counts.
        if (depth_[dialog]++ > 0) return wxID_NONE;
        ++seen_;
        // The action is taken from the queue when the dialog opens and not when it is answered, so
        // a dialog that opens inside another one's action gets the next entry. With an empty queue
        // the function object stays empty, which the deferred code below reports as an unexpected
        // dialog.
        Action action;
        if (!actions_.empty()) {
            action = std::move(actions_.front());
            actions_.pop_front();
        }
        // Deferred, because the dialog isn't running yet at this point: the queued call is
        // delivered by the dialog's own modal loop, where it can be inspected and ended. The
        // pointer and the action are captured by value, since Enter has returned by then and its
        // locals are gone.
        wxTheApp->CallAfter([dialog, action] {
            if (action)
                action(dialog);
            else
                ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle() << "\"";
            // An action that ended the dialog leaves IsModal false, and nothing more happens. The
            // pointer is still valid in that case, because the dialog's ShowModal can't return
            // before this handler does. Otherwise, as after an assertion that left the action
            // early, the dialog is cancelled here so that its loop ends.
            if (dialog->IsModal()) {
                if (action) ADD_FAILURE() << "dialog \"" << dialog->GetTitle() << "\" left open";
                dialog->EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    }
    // Balances the count kept by Enter. For a dialog that passes through the hook twice it goes 1,
    // 2, 1, 0, and only the last step removes the entry, so the map doesn't keep pointers to
    // dialogs that have finished.
    void Exit(wxDialog* dialog) override {
        if (--depth_[dialog] == 0) depth_.erase(dialog);
    }

private:
    std::deque<Action> actions_;
    // Open modal runs of each dialog. A dialog that isn't in the map gets 0 on first access, which
    // is how Enter recognises the outer run.
    std::map<wxDialog*, int> depth_;
    int seen_ = 0;
};

// What a message box showed, and how it sat on the screen.
struct ShownMessage {
    wxString caption;
    wxString text;  // heading and details, joined by a line break
    long style = 0;
    bool question = false;
    bool iconShown = false;
    bool headingSelectable = false;
    // Starts as true and is overwritten only when the box has a details control, so a message of
    // one line passes the read-only check too.
    bool detailsReadOnly = true;
    // Null when the box was opened without an owner, as for files given on the command line.
    wxWindow* parent = nullptr;
    wxRect box;       // the window, on the screen
    wxRect button;    // its default button, on the screen
    wxRect workArea;  // of the box's screen
};

// An action for ModalResponder: records a CMessageDlg and presses `answer` (OK for a
// message; wxID_YES, Replace, or wxID_CANCEL for a question).
ModalResponder::Action RecordMessageBox(ShownMessage* shown, int answer = wxID_OK) {
    // Everything is copied out while the box runs, because the box may be gone once the call that
    // showed it returns. The ShownMessage is captured as a pointer and therefore must outlive the
    // dialog.
    return [shown, answer](wxDialog* dialog) {
        auto* box = dynamic_cast<CMessageDlg*>(dialog);
        // On a dialog of another class this returns from the action with the dialog still open;
        // ModalResponder then adds its own failure and cancels it.
        ASSERT_NE(box, nullptr) << "not the program's message box";
        shown->caption = box->GetTitle();
        // The joined form equals the text that was passed in: "ERROR creating x.zrv\nnot a BMP
        // file" is split by the box into heading and details and put together again here. Without
        // details no line break is added.
        shown->text = box->GetHeading() + (box->GetDetails().empty() ? "" : "\n" + box->GetDetails());
        shown->style = box->GetIconStyle();
        shown->question = box->IsQuestion();
        shown->parent = box->GetParent();
        for (wxWindow* child : box->GetChildren()) {
            auto* picture = wxDynamicCast(child, wxStaticBitmap);
            // A picture counts only when it can be seen: shown, with a valid bitmap, and at least
            // 16 pixels wide. A control that exists but is hidden, empty or squeezed to nothing
            // leaves iconShown false.
            if (picture && picture->IsShown() && picture->GetBitmap().IsOk() && picture->GetSize().x >= 16)
                shown->iconShown = true;
        }
        // Whether a label's text can be selected is asked of the GTK widget behind the wx control.
        // The type check comes first, so the label function is never called on another kind of
        // widget.
        GtkWidget* label = box->GetHeadingControl()->GetHandle();
        shown->headingSelectable = GTK_IS_LABEL(label) && gtk_label_get_selectable(GTK_LABEL(label));
        if (box->GetDetailsControl()) shown->detailsReadOnly = !box->GetDetailsControl()->IsEditable();
        shown->box = box->GetScreenRect();
        wxWindow* defaultButton = wxDynamicCast(box->GetDefaultItem(), wxWindow);
        // Without a default button the rectangle stays empty, and the width check in
        // MessageBoxStaysInsideTheScreen fails on that.
        if (defaultButton) shown->button = defaultButton->GetScreenRect();
        // The client area of the display that the box is on, which leaves out desktop panels. With
        // several screens the limits are therefore those of the box's own screen.
        shown->workArea = wxDisplay(wxDisplay::GetFromWindow(box)).GetClientArea();
        // Has to stay last: ending the box hides it, and the measurements above are taken from a
        // box that is on the screen.
        box->EndModal(answer);
    };
}

wxString AppName() { return wxTheApp->GetAppName(); }
// The cast is valid because main installs a CConverterApp as the application object before any
// test runs.
CConverterApp& App() { return *static_cast<CConverterApp*>(wxTheApp); }

// ---------------------------------------------------------------------------
// The CommandUi that the tests give the dialog: a chooser that answers from the test
// and a message box that records, around wx's real busy cursor.
class ScriptedUi : public WxCommandUi {
public:
    // Only the chooser, the message box and the single replace question are replaced. The busy
    // cursor stays the inherited one, so wxIsBusy in the overrides below reports what the command
    // under test really did.
    explicit ScriptedUi(wxWindow* owner) : WxCommandUi(owner) {}

    std::string choice;  // empty: the chooser is cancelled
    std::vector<ChooserRequest> requests;
    struct Message {
        std::string text;
        MessageIcon icon;
        bool busy;  // the busy cursor was still on when the message was shown
    };
    std::vector<Message> messages;
    bool replace = true;  // the answer to the replace question
    std::vector<std::string> questions;

    // Records the question before checking the cursor, so a test can still look at the wording
    // after a failure. The answer is the same for each question until the test changes `replace`.
    bool AskToReplace(const std::string& question) override {
        questions.push_back(question);
        if (wxIsBusy()) ADD_FAILURE() << "busy cursor on while the question is asked";
        return replace;
    }
    bool ChooseFile(const ChooserRequest& request, std::string* path) override {
        requests.push_back(request);
        if (wxIsBusy()) ADD_FAILURE() << "busy cursor on while the chooser runs";
        // A cancelled chooser reports false and leaves *path as it was, the same contract that
        // ChooserIsAnOpenDialogForExistingFilesOfAnyCase checks on the real one.
        if (choice.empty()) return false;
        *path = choice;
        return true;
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        // The cursor state is sampled now, since by the time the test looks at the record the
        // command has returned and the cursor is normal in either case.
        messages.push_back({text, icon, wxIsBusy()});
    }
};

// A main dialog shown without its modal loop, so that the test can drive it.
struct ShownMainDialog {
    CConverterDlg dialog;
    ShownMainDialog() {
        // Show returns at once, where ShowModal would keep control until the dialog closed. Settle
        // then gives the display time to place the window and set the focus, which the layout and
        // focus checks depend on.
        dialog.Show();
        Settle();
    }
    ~ShownMainDialog() {
        // Tests declare their ScriptedUi after this object, so it has already been destroyed when
        // this destructor runs. The dialog is told to let go of it first, before hiding can set
        // off any event.
        dialog.SetCommandUi(nullptr);
        dialog.Hide();
    }
};

// ---------------------------------------------------------------------------
// The dialog templates.

struct ExpectedControl {
    const char* kind;    // wx class name
    int id;              // wxID_ANY: a control without an id of its own
    // Null means that the label isn't compared, as for a bitmap or for a text whose wording the
    // test leaves open.
    const char* label;   // with its mnemonic '&'
    int x, y, w, h;      // dialog units
};

// Compares the children in the order in which the dialog created them, so a swapped pair fails
// even when each control sits in the right place. Positions are given in dialog units and
// converted by the dialog itself, which makes the expectation hold for whatever font the machine
// uses.
void ExpectLayout(wxDialog& dialog, const std::vector<ExpectedControl>& expected) {
    const wxWindowList& children = dialog.GetChildren();
    // Fatal on purpose: the loop indexes `expected` once per child, so a surplus child would read
    // past its end.
    ASSERT_EQ(children.size(), expected.size());
    size_t i = 0;
    for (wxWindow* child : children) {
        // The index moves on here, before the trace is built, so the controls are numbered from 1
        // in failure messages.
        const ExpectedControl& want = expected[i++];
        SCOPED_TRACE(std::string("control ") + std::to_string(i) + " " + want.kind);
        EXPECT_STREQ(child->GetClassInfo()->GetClassName(), wxString(want.kind).wc_str());
        if (want.id == wxID_ANY)
            EXPECT_LT(child->GetId(), 0) << "a control without an id gets an automatic (negative) one";
        else
            EXPECT_EQ(child->GetId(), want.id);
        if (want.label) {
            EXPECT_EQ(child->GetLabel(), wxString::FromUTF8(want.label));
        }
        EXPECT_EQ(child->GetPosition(), dialog.ConvertDialogToPixels(wxPoint(want.x, want.y)));
        EXPECT_EQ(child->GetSize(), dialog.ConvertDialogToPixels(wxSize(want.w, want.h)));
    }
}

// Every text fits its control: nothing is cut off (wrapped texts get their lines).
void ExpectTextsFit(wxDialog& dialog) {
    for (wxWindow* child : dialog.GetChildren()) {
        auto* control = wxDynamicCast(child, wxControl);
        // GetLabelText drops the mnemonic '&', which takes no room on the screen and would make
        // the measured text too wide. Children that aren't controls, or have no text, are skipped.
        const wxString text = control ? control->GetLabelText() : wxString();
        if (text.empty()) continue;
        SCOPED_TRACE(text.ToStdString());
        const wxSize extent = child->GetTextExtent(text);
        const wxSize size = child->GetSize();
        if (wxDynamicCast(child, wxButton)) {
            // Strictly smaller, because a button also needs room for its border; a text exactly as
            // wide as the button would already touch it.
            EXPECT_LT(extent.x, size.x);
            EXPECT_LT(extent.y, size.y);
        } else {
            // The text's width divided by the control's, rounded up. A text 500 pixels wide in a
            // control of 191 gives (500 + 190) / 191 = 3 lines, and three line heights then have
            // to fit into the control.
            const int lines = (extent.x + size.x - 1) / size.x;
            EXPECT_LE(lines * extent.y, size.y) << lines << " line(s) of " << extent.y << " px";
        }
    }
}

TEST(app, MainDialogIsBuiltFromItsTemplate) {
    ShownMainDialog shown;
    CConverterDlg& dialog = shown.dialog;
    EXPECT_EQ(dialog.GetTitle(), "Convert BMP to ZRV");
    EXPECT_EQ(dialog.GetId(), IDD_MAIN);
    // The client size is compared, not the window size, because the title bar and frame are added
    // by the window manager and differ between desktops.
    EXPECT_EQ(dialog.GetClientSize(), dialog.ConvertDialogToPixels(wxSize(226, 86)));
    // Fixed size, with a close box but no minimise or maximise box.
    const long style = dialog.GetWindowStyle();
    EXPECT_TRUE(style & wxCAPTION);
    EXPECT_TRUE(style & wxCLOSE_BOX);
    // The mask covers three styles at once; any one of them being set makes the expression
    // non-zero and fails the check.
    EXPECT_FALSE(style & (wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX));

    // Template order, which is the tab order.
    ExpectLayout(dialog, {
        {"wxButton", wxID_OK, "Close", 161, 55, 50, 16},
        {"wxButton", IDC_ENCODE, "&BMP --> ZRV", 19, 37, 60, 34},
        {"wxStaticText", wxID_ANY, "Program is used to convert arbitrary BMP to ZRV...", 18, 15, 191, 17},
        {"wxButton", IDC_DECODE, "ZR&V --> BMP", 89, 37, 60, 34},
    });
    ExpectTextsFit(dialog);

    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));
    EXPECT_EQ(wxWindow::FindFocus(), dialog.FindWindow(wxID_OK)) << "\"Close\" has the focus at start";
    // Index 2 is the text, as the template order checked above has established.
    EXPECT_FALSE(dialog.GetChildren()[2]->AcceptsFocusFromKeyboard()) << "the text is no tab stop";

    // Centred on the screen.
    const wxRect screen = wxGetClientDisplayRect();
    const wxPoint centre = dialog.GetScreenRect().GetPosition() + dialog.GetSize() / 2;
    const wxPoint screenCentre = screen.GetPosition() + screen.GetSize() / 2;
    // Two pixels of slack, because the sizes are halved in whole numbers on both sides and a
    // window manager may place the frame a little off.
    EXPECT_NEAR(centre.x, screenCentre.x, 2);
    EXPECT_NEAR(centre.y, screenCentre.y, 2);

    // The big and small window icons.
    const wxIconBundle icons = dialog.GetIcons();
    for (int size : {16, 32, 48}) {
        // FALLBACK_NONE makes the bundle answer only with an exact match. With a fallback it could
        // hand out a neighbouring size or a system icon, and a missing size would go unnoticed.
        const wxIcon icon = icons.GetIcon(size, wxIconBundle::FALLBACK_NONE);
        EXPECT_TRUE(icon.IsOk()) << size;
        EXPECT_EQ(icon.GetWidth(), size);
    }
}

TEST(app, AboutBoxIsBuiltFromItsTemplate) {
    ShownMainDialog shown;
    CAboutDlg about(&shown.dialog);
    about.Show();
    Settle();
    EXPECT_EQ(about.GetTitle(), wxString::FromUTF8("Info über Vorlix"));
    EXPECT_EQ(about.GetId(), IDD_ABOUTBOX);
    EXPECT_EQ(about.GetClientSize(), about.ConvertDialogToPixels(wxSize(235, 55)));
    EXPECT_EQ(about.GetParent(), &shown.dialog);
    ExpectLayout(about, {
        {"wxStaticBitmap", wxID_ANY, nullptr, 11, 17, 20, 20},
        {"wxStaticText", wxID_ANY, "Vorlix Version 1.0", 40, 10, 119, 8},
        {"wxStaticText", wxID_ANY, nullptr, 40, 25, 119, 8},
        {"wxButton", wxID_OK, "OK", 178, 7, 50, 16},
    });
    ExpectTextsFit(about);
    // The layout list above leaves this label unchecked, so here the test makes sure that there is
    // at least some text.
    EXPECT_FALSE(about.GetChildren()[2]->GetLabel().empty()) << "the notice line";
    EXPECT_EQ(about.GetDefaultItem(), about.FindWindow(wxID_OK));

    auto* picture = wxDynamicCast(about.GetChildren()[0], wxStaticBitmap);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->GetBitmap().IsOk());
    EXPECT_EQ(picture->GetBitmap().GetSize(), wxSize(32, 32));
    about.Hide();

    // On a screen scaled by 2 the picture is the icon drawn at 64 pixels, not the
    // 32-pixel one blown up.
    const wxBitmapBundle bundle = LoadAboutBoxPicture();
    EXPECT_EQ(bundle.GetDefaultSize(), wxSize(32, 32));
    const wxImage doubled = bundle.GetBitmap(wxSize(64, 64)).ConvertToImage();
    const wxImage drawn = LoadAppBitmap(64).ConvertToImage();
    ASSERT_TRUE(doubled.IsOk() && drawn.IsOk());
    ASSERT_EQ(doubled.GetSize(), wxSize(64, 64));
    // Compares 64 * 64 * 3 = 12288 colour bytes. wxImage keeps transparency in a separate array,
    // which isn't part of this comparison. Enlarging the 32-pixel icon would give different
    // pixels, so equality shows which drawing was used.
    EXPECT_TRUE(std::equal(doubled.GetData(), doubled.GetData() + 64 * 64 * 3, drawn.GetData()))
        << "the 64-pixel drawing";
}

// The identifiers by the numbers other programs and the documentation know them by:
// the dialogs' window ids (which pick the help section), the controls that run the two
// commands, and the string of the menu entry. The menu command is taken by number in
// the about box tests below.
TEST(app, ResourceIdentifiersDoWhatTheirNumbersSay) {
    // The numbers are written out here instead of using the IDD_ and IDC_ constants. A renumbered
    // constant would still agree with itself, while the literal makes the change visible.
    ShownMainDialog shown;
    EXPECT_EQ(shown.dialog.GetId(), 102);
    EXPECT_EQ(HelpSection(102), "main-dialog");
    EXPECT_EQ(HelpSection(100), "about-box");
    CAboutDlg about(&shown.dialog);
    EXPECT_EQ(about.GetId(), 100);

    const struct {
        int control;
        const char* name;
        const char* label;
        const char* title;  // of the chooser the click opens
    } buttons[] = {
        {1000, "IDC_ENCODE", "&BMP --> ZRV", "Source BMP To ZRV:"},
        {1001, "IDC_DECODE", "ZR&V --> BMP", "Source ZRV To BMP:"},
    };
    ScriptedUi ui(&shown.dialog);
    shown.dialog.SetCommandUi(&ui);
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.name);
        EXPECT_EQ(wxXmlResource::GetXRCID(button.name), button.control);
        wxWindow* control = shown.dialog.FindWindow(button.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetLabel(), wxString::FromUTF8(button.label));
        // Cleared for each button, so the count of 1 and the title below belong to this click and
        // not to an earlier one.
        ui.requests.clear();
        Click(&shown.dialog, button.control);  // cancelled: no file chosen
        ASSERT_EQ(ui.requests.size(), 1u);
        EXPECT_STREQ(ui.requests[0].title, button.title);
    }
    EXPECT_EQ(wxXmlResource::GetXRCID("IDD_MAIN"), 102);
    EXPECT_EQ(wxXmlResource::GetXRCID("IDD_ABOUTBOX"), 100);
    EXPECT_EQ(LoadResourceString(101), wxString::FromUTF8("&Info über Vorlix..."));
    // An id without a string gives an empty text and no error.
    EXPECT_TRUE(LoadResourceString(IDS_ABOUTBOX + 1000).empty());
}

TEST(app, MainDialogEndsByCloseEscapeOrTheCloseBox) {
    const struct {
        const char* how;
        std::function<void(wxDialog*)> end;
    } ways[] = {
        {"Close", [](wxDialog* dialog) { Click(dialog, wxID_OK); }},
        {"Escape", [](wxDialog* dialog) { PressKey(dialog->FindWindow(wxID_OK), WXK_ESCAPE); }},
        {"close box", [](wxDialog* dialog) { dialog->Close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // A fresh dialog for each way of closing, since the previous one has finished its modal
        // run and would carry over its return code and focus.
        CConverterDlg dialog;
        ModalResponder responder;  // reports a dialog left open, and ends it
        // Queued before ShowModal, which blocks until this action has ended the dialog. The
        // responder then cancels a dialog that ignored the click, key or close request, so the
        // test fails but doesn't hang.
        responder.Expect(way.end);
        EXPECT_NE(dialog.ShowModal(), -1);
        EXPECT_EQ(responder.seen(), 1);
    }
}

// ---------------------------------------------------------------------------
// The about box from the menu command.

TEST(app, EveryCommandWithTheAboutBoxHighBitsOpensANewModalAboutBox) {
    ShownMainDialog shown;
    CConverterDlg& main = shown.dialog;
    ModalResponder responder;
    // The low four bits of the command don't matter: each id from 0x0010 to 0x001F gives 0x0010
    // when masked with 0xFFF0. That makes 16 commands, and the same number of boxes is expected at
    // the end.
    for (int id = 0x0010; id <= 0x001F; ++id) {
        responder.Expect([&main, id](wxDialog* dialog) {
            SCOPED_TRACE(id);
            EXPECT_NE(dynamic_cast<CAboutDlg*>(dialog), nullptr);
            EXPECT_EQ(dialog->GetParent(), &main) << "modal to the main dialog";
            EXPECT_TRUE(dialog->IsModal()) << "the main dialog takes no input meanwhile";
            const wxPoint centre = dialog->GetScreenRect().GetPosition() + dialog->GetSize() / 2;
            const wxPoint mainCentre = main.GetScreenRect().GetPosition() + main.GetSize() / 2;
            EXPECT_NEAR(centre.x, mainCentre.x, 2);
            EXPECT_NEAR(centre.y, mainCentre.y, 2);
            dialog->EndModal(wxID_OK);
        });
        // Returns only after the action queued just above has ended the box, so there is never
        // more than one about box open and one action waiting.
        SendMenuCommand(&main, id);
    }
    EXPECT_EQ(responder.seen(), 16);
    // wxTopLevelWindows lists the windows that still exist, hidden ones included, so a box that
    // was closed but not destroyed after its run is found here.
    for (wxWindow* window : wxTopLevelWindows) EXPECT_EQ(dynamic_cast<CAboutDlg*>(window), nullptr) << "not destroyed";
}

TEST(app, OtherCommandsOpenNoAboutBox) {
    ShownMainDialog shown;
    ModalResponder responder;  // fails on any dialog
    // 0x000F and 0x0020 lie right beside the accepted range. The last three have 0x10 as their low
    // byte with other bits set above it, so a command handler that looked at the low byte alone
    // would open a box and fail.
    for (int id : {0x0000, 0x000F, 0x0020, 0x0110, 0x1010, 0xF010}) SendMenuCommand(&shown.dialog, id);
    EXPECT_EQ(responder.seen(), 0);
}

// ---------------------------------------------------------------------------
// The conversion buttons, with a scripted chooser and message box.

struct ButtonCase {
    const char* name;
    int button;
    const char* source;  // file name written into the folder; nullptr: cancel
    // Points at one of the fixtures above, which live as long as the program. Null only where
    // `source` is null too, since then nothing is written.
    const Bytes* content;
    const char* output;
    // Also false for a cancelled chooser, but there the test returns before it looks at this field
    // or at `output`.
    bool succeeds;
    const char* reason = nullptr;  // the second line of the failure message
};

class AppButtons : public testing::TestWithParam<ButtonCase> {};

// GoogleTest finds this overload through the parameter's namespace and prints the case's name in
// failures instead of the raw bytes of the structure.
void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.name; }

TEST_P(AppButtons, RunTheirCommand) {
    const ButtonCase& c = GetParam();
    TempDir dir;
    ShownMainDialog shown;
    ScriptedUi ui(&shown.dialog);
    // From here on the dialog talks to the scripted chooser and message box, so the click below
    // runs the whole command without opening a modal window.
    shown.dialog.SetCommandUi(&ui);
    if (c.source) {
        WriteFileBytes(dir.File(c.source), *c.content);
        ui.choice = dir.File(c.source);
    }

    // As after Alt+B: the focus stays where it was, on "Close", during the click.
    shown.dialog.FindWindow(wxID_OK)->SetFocus();
    Settle();
    Click(&shown.dialog, c.button);
    Settle();
    EXPECT_EQ(wxWindow::FindFocus(), shown.dialog.FindWindow(c.button))
        << "after the message (or a cancelled chooser) the focus is on the button that started it";

    ASSERT_EQ(ui.requests.size(), 1u);
    const bool encode = c.button == IDC_ENCODE;
    EXPECT_STREQ(ui.requests[0].title, encode ? "Source BMP To ZRV:" : "Source ZRV To BMP:");
    EXPECT_STREQ(ui.requests[0].pattern, encode ? "*.bmp" : "*.zrv");
    EXPECT_STREQ(ui.requests[0].filter, encode ? "BMP Files (*.BMP)|*.BMP|All pictures|*.BMP;*.PNG;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.WEBP||"
                                                : "ZRV Files (*.ZRV)|*.ZRV||");
    EXPECT_FALSE(wxIsBusy()) << "busy cursor left on";

    // Cancelling must leave no trace: no message, and nothing written into the folder, which is
    // still empty because no source was created for this case.
    if (!c.source) {
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_TRUE(dir.List().empty());
        return;
    }
    ASSERT_EQ(ui.messages.size(), 1u) << "exactly one message";
    EXPECT_FALSE(ui.messages[0].busy) << "the busy cursor ends before the message";
    const std::string output = dir.File(c.output);
    if (c.succeeds) {
        EXPECT_EQ(ui.messages[0].text, output + " created...");
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
        if (encode)
            EXPECT_EQ(ReadFileBytes(output), kPhotoZrv);
        else
            EXPECT_EQ(PixelRowsOf(ReadFileBytes(output)), kPhotoBackPixels);
    } else {
        EXPECT_EQ(ui.messages[0].text, "ERROR creating " + output + "\n" + c.reason);
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
        // A refused source must not leave an empty or half-written output behind under the name
        // that the message mentions.
        EXPECT_FALSE(FileExists(output));
    }
}

// The name of each case becomes part of the test's name, as in
// app/AppButtons.RunTheirCommand/EncodeConverts, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(app, AppButtons,
    testing::Values(
        ButtonCase{"EncodeConverts", IDC_ENCODE, "photo.bmp", &kPhotoBmp, "photo.zrv", true},
        ButtonCase{"EncodeLowerAndMixedCase", IDC_ENCODE, "Holiday Photo.Bmp", &kPhotoBmp, "Holiday Photo.zrv", true},
        ButtonCase{"EncodeCancelled", IDC_ENCODE, nullptr, nullptr, nullptr, false},
        ButtonCase{"EncodeRefusesText", IDC_ENCODE, "notes.bmp", &kNotAnImage, "notes.zrv", false, "not a BMP file"},
        ButtonCase{"DecodeConverts", IDC_DECODE, "photo.zrv", &kPhotoZrv, "photo.bmp", true},
        ButtonCase{"DecodeCancelled", IDC_DECODE, nullptr, nullptr, nullptr, false},
        ButtonCase{"DecodeRefusesText", IDC_DECODE, "notes.zrv", &kNotAnImage, "notes.bmp", false, "not a ZRV file"}),
    [](const testing::TestParamInfo<ButtonCase>& info) { return info.param.name; });

TEST(app, ConversionsInARowLeaveTheCursorNormal) {
    TempDir dir;
    WriteFileBytes(dir.File("photo.bmp"), kPhotoBmp);
    ShownMainDialog shown;
    ScriptedUi ui(&shown.dialog);
    shown.dialog.SetCommandUi(&ui);
    ui.choice = dir.File("photo.bmp");
    // The first run creates photo.zrv; the second and third find it there, and ScriptedUi answers
    // the replace question with its default, yes. The decode below replaces photo.bmp in the same
    // way and the missing file gives an error, so there are 3 + 1 + 1 = 5 messages.
    for (int i = 0; i < 3; ++i) Click(&shown.dialog, IDC_ENCODE);
    ui.choice = dir.File("photo.zrv");
    Click(&shown.dialog, IDC_DECODE);
    ui.choice = dir.File("missing.zrv");
    Click(&shown.dialog, IDC_DECODE);
    EXPECT_EQ(ui.messages.size(), 5u);
    EXPECT_FALSE(wxIsBusy());
}

// Converting photo.zrv back over the photo.bmp it was made from, and the other way.
TEST(app, ButtonsAskBeforeReplacingAnExistingOutput) {
    const struct {
        int button;
        const char* source;
        const Bytes* content;
        const char* output;
    } buttons[] = {
        {IDC_DECODE, "photo.zrv", &kPhotoZrv, "photo.bmp"},
        {IDC_ENCODE, "photo.bmp", &kPhotoBmp, "photo.zrv"},
    };
    const Bytes old = {'o', 'l', 'd'};
    for (const auto& b : buttons) {
        // Each answer gets its own folder and dialog, so the Replace run can't profit from
        // anything that the Cancel run left behind.
        for (bool replace : {false, true}) {
            SCOPED_TRACE(std::string(b.source) + (replace ? ", Replace" : ", Cancel"));
            TempDir dir;
            WriteFileBytes(dir.File(b.source), *b.content);
            WriteFileBytes(dir.File(b.output), old);
            ShownMainDialog shown;
            ScriptedUi ui(&shown.dialog);
            shown.dialog.SetCommandUi(&ui);
            ui.choice = dir.File(b.source);
            ui.replace = replace;
            Click(&shown.dialog, b.button);
            // Comparing the whole vector also proves that the question came exactly once. Its
            // first line has the bare file name, its second the full path.
            EXPECT_EQ(ui.questions, std::vector<std::string>{std::string(b.output) +
                                                             " already exists. Replace it?\n" + dir.File(b.output)});
            EXPECT_FALSE(wxIsBusy());
            if (replace) {
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].text, dir.File(b.output) + " created...");
                EXPECT_NE(ReadFileBytes(dir.File(b.output)), old);
            } else {
                EXPECT_TRUE(ui.messages.empty()) << "Cancel shows no message";
                EXPECT_EQ(ReadFileBytes(dir.File(b.output)), old);
            }
            // Checked for both answers: the source must survive whether or not the output is
            // replaced.
            EXPECT_EQ(ReadFileBytes(dir.File(b.source)), *b.content);
        }
    }
}

// ---------------------------------------------------------------------------
// The wx chooser, message box and busy cursor themselves.

TEST(app, ChooserIsAnOpenDialogForExistingFilesOfAnyCase) {
    ShownMainDialog shown;
    WxCommandUi ui(&shown.dialog);
    ModalResponder responder;
    responder.Expect([&shown](wxDialog* dialog) {
        auto* chooser = wxDynamicCast(dialog, wxFileDialog);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->GetParent(), &shown.dialog);
        EXPECT_EQ(chooser->GetMessage(), "Source BMP To ZRV:");
        EXPECT_EQ(chooser->GetWildcard(), "BMP Files (*.BMP)|*.[bB][mM][pP]");
        EXPECT_TRUE(chooser->HasFlag(wxFD_OPEN));
        EXPECT_TRUE(chooser->HasFlag(wxFD_FILE_MUST_EXIST));
        chooser->EndModal(wxID_CANCEL);
    });
    // A marker value that shows whether a cancelled chooser writes to the path; the check after
    // the call expects it back.
    std::string path = "unchanged";
    EXPECT_FALSE(ui.ChooseFile({"Source BMP To ZRV:", "*.bmp", "BMP Files (*.BMP)|*.BMP||"}, &path));
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(responder.seen(), 1);
}

// Picks `path` in the GTK chooser that `dialog` wraps, as a click on the file and on
// Open would: the chooser loads the folder, selects the file, and is answered.
void PickInChooser(wxDialog* dialog, const std::string& path) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog->GetHandle());
    ASSERT_TRUE(gtk_file_chooser_select_filename(chooser, path.c_str()));
    // GTK loads the folder in the background, so the selection isn't there at once. The loop polls
    // until the chooser reports exactly this path, for at least 3 seconds (300 pauses of 10 ms)
    // before giving up. After that the answer is sent anyway, and the caller's checks fail instead
    // of the test waiting for ever.
    for (int i = 0; i < 300; ++i) {
        gchar* selected = gtk_file_chooser_get_filename(chooser);
        const bool done = selected && path == selected;
        // The string belongs to the caller and is freed in each round; g_free accepts null, which
        // is what GTK returns while nothing is selected.
        g_free(selected);
        if (done) break;
        wxYield();
        wxMilliSleep(10);
    }
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
}

std::string CurrentFolder(wxDialog* dialog) {
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog->GetHandle()));
    // Copied before the GTK string is freed. Null, for a chooser that has no local folder at the
    // moment, becomes an empty string.
    const std::string result = folder ? folder : "";
    g_free(folder);
    return result;
}

// A Latin-1 name, not valid UTF-8: listed by the BMP filter, chosen by its bytes,
// converted, and named in the message; the next chooser starts in its folder.
TEST(app, ChooserTakesTheNamesBytesAndRemembersTheFolder) {
    TempDir dir;
    const std::string folder = dir.File("art");
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // The hex escapes end by themselves here, because neither 't' nor '.' is a hex digit. A
    // following letter from a to f would be read as part of the escape.
    const std::string source = folder + "/\xe9t\xe9.bmp";
    WriteFileBytes(source, kPhotoBmp);
    ShownMainDialog shown;
    // One object serves both commands below, since it is what carries the folder from the first
    // chooser to the second.
    WxCommandUi ui(&shown.dialog);
    ShownMessage message;
    std::string firstFolder = "unset", secondFolder;
    ModalResponder responder;
    // Three dialogs follow in this order: the BMP chooser, the message about the result, and the
    // ZRV chooser that is opened only to read its folder and cancelled.
    responder.Expect([&](wxDialog* dialog) {
        firstFolder = CurrentFolder(dialog);
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog->GetHandle()));
        ASSERT_NE(filter, nullptr);
        EXPECT_STREQ(gtk_file_filter_get_name(filter), "BMP Files (*.BMP)");
        // What GTK asks the filter for this file: its path, and GLib's display name.
        GtkFileFilterInfo info{};
        // Tells GTK which fields of the structure are filled in. Both are offered, as the chooser
        // itself would do.
        info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
        info.filename = source.c_str();
        // This display name ends in " (invalid encoding)", so a pattern that must end in .bmp
        // can't match it. The file is listed only if the filter also looks at the path.
        info.display_name = "\xef\xbf\xbdt\xef\xbf\xbd.bmp (invalid encoding)";
        EXPECT_TRUE(gtk_file_filter_filter(filter, &info)) << "the file is listed";
        const std::string text = folder + "/notes.txt";
        info.filename = text.c_str();
        info.display_name = "notes.txt";
        EXPECT_FALSE(gtk_file_filter_filter(filter, &info));
        PickInChooser(dialog, source);
    });
    responder.Expect(RecordMessageBox(&message));
    responder.Expect([&](wxDialog* dialog) {
        secondFolder = CurrentFolder(dialog);
        dialog->EndModal(wxID_CANCEL);
    });
    // Blocks until the first two queued dialogs have been answered; the second command then meets
    // the third action.
    RunBmpToZrvCommand(ui);
    RunZrvToBmpCommand(ui);

    EXPECT_EQ(ReadFileBytes(folder + "/\xe9t\xe9.zrv"), kPhotoZrv);
    EXPECT_EQ(message.text, wxString::FromUTF8((folder + "/\xef\xbf\xbdt\xef\xbf\xbd.zrv created...").c_str()));
    EXPECT_NE(firstFolder, folder) << "the first chooser starts where GTK starts";
    EXPECT_EQ(secondFolder, folder);
    EXPECT_EQ(ui.ChooserFolder(), folder);
}

TEST(app, ChooserWildcardMatchesEveryCase) {
    const struct {
        const char* filter;
        const char* wildcard;
    } cases[] = {
        {"BMP Files (*.BMP)|*.BMP||", "BMP Files (*.BMP)|*.[bB][mM][pP]"},
        {"ZRV Files (*.ZRV)|*.ZRV||", "ZRV Files (*.ZRV)|*.[zZ][rR][vV]"},
        {"Pictures|*.BMP;*.ZRV|All|*||", "Pictures|*.[bB][mM][pP];*.[zZ][rR][vV]|All|*"},
        {"BMP Files (*.BMP)|*.BMP|All pictures|*.PNG;*.WEBP||",
         "BMP Files (*.BMP)|*.[bB][mM][pP]|All pictures|*.[pP][nN][gG];*.[wW][eE][bB][pP]"},
        {"Numbered|file?_2.x1||", "Numbered|[fF][iI][lL][eE]?_2.[xX]1"},
        {"", ""},
    };
    // Each letter of a pattern becomes a pair in brackets, while digits, '?', '_' and '.' stay:
    // "file?_2.x1" turns into "[fF][iI][lL][eE]?_2.[xX]1". The descriptions between the bars keep
    // their wording, and the closing "||" disappears.
    for (const auto& c : cases) EXPECT_EQ(ChooserWildcard(c.filter), c.wildcard) << c.filter;
}

TEST(app, MessageBoxShowsItsIconUnderTheApplicationName) {
    ShownMainDialog shown;
    WxCommandUi ui(&shown.dialog);
    const struct {
        MessageIcon icon;
        long style;
        std::string text;
        const char* shownText;  // as displayed (UTF-8)
    } cases[] = {
        {MessageIcon::Information, wxICON_INFORMATION, "/tmp/photo.zrv created...", "/tmp/photo.zrv created..."},
        {MessageIcon::Error, wxICON_ERROR, "ERROR creating /tmp/Bilder/\xc3\xa4rger & co.zrv\nnot a BMP file",
         "ERROR creating /tmp/Bilder/\xc3\xa4rger & co.zrv\nnot a BMP file"},
        // A name that is not UTF-8 (Latin-1 "été"): its bytes show as U+FFFD.
        {MessageIcon::Information, wxICON_INFORMATION, "/tmp/\xe9t\xe9.zrv created...",
         "/tmp/\xef\xbf\xbdt\xef\xbf\xbd.zrv created..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownText);
        ShownMessage shownMessage;
        // Created anew for each case, so an unanswered action is reported under the trace of the
        // text that caused it.
        ModalResponder responder;
        responder.Expect(RecordMessageBox(&shownMessage));
        ui.ShowMessage(c.text, c.icon);
        EXPECT_EQ(shownMessage.caption, AppName());
        // The comparison is with the text as displayed: the '&' in the second case has to come
        // through as a plain character, and each byte that isn't UTF-8 as one replacement
        // character.
        EXPECT_EQ(shownMessage.text, wxString::FromUTF8(c.shownText));
        EXPECT_EQ(shownMessage.style, c.style);
        EXPECT_FALSE(shownMessage.question);
        EXPECT_TRUE(shownMessage.iconShown) << "the icon is drawn";
        EXPECT_TRUE(shownMessage.headingSelectable) << "the text can be selected and copied";
        EXPECT_TRUE(shownMessage.detailsReadOnly);
        EXPECT_EQ(shownMessage.parent, &shown.dialog);
    }
}

// A 250-character path wraps, and 60 lines scroll: the box stays within two thirds of
// the work area, and its OK button on the screen.
TEST(app, MessageBoxStaysInsideTheScreen) {
    std::string longPath = "/home/me";
    while (longPath.size() < 240) longPath += "/pictures of the summer";
    // The loop stops at 8 + 11 * 23 = 261 characters, the first length that isn't below 240.
    // Cutting to 241 and adding the 10 characters of "/photo.zrv" gives the 251 asserted below.
    longPath = longPath.substr(0, 241) + "/photo.zrv";
    ASSERT_EQ(longPath.size(), 251u);
    std::string manyLines = "58 created, 2 failed";
    for (int i = 0; i < 60; ++i) manyLines += "\n/home/me/pictures/picture" + std::to_string(i) + ".zrv created...";
    // Three shapes of text: a long heading alone, a long heading with a details line, and a short
    // heading with 60 detail lines. The first two test wrapping, the last one scrolling.
    const std::string texts[] = {longPath + " created...", "ERROR creating " + longPath + "\ntruncated", manyLines};

    // No owner, so the box has only the screen to be placed on.
    WxCommandUi ui(nullptr);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        ShownMessage shown;
        ModalResponder responder;
        responder.Expect(RecordMessageBox(&shown));
        ui.ShowMessage(text, MessageIcon::Information);
        EXPECT_EQ(shown.text, wxString::FromUTF8(text)) << "nothing cut from the text";
        // The limit is computed in whole pixels, and 2 more are allowed for rounding: a work area
        // 1920 wide allows a box of 1282.
        EXPECT_LE(shown.box.width, shown.workArea.width * 2 / 3 + 2);
        EXPECT_LE(shown.box.height, shown.workArea.height * 2 / 3 + 2);
        EXPECT_TRUE(shown.workArea.Contains(shown.box)) << "the whole box is on the screen";
        EXPECT_TRUE(shown.box.Contains(shown.button)) << "OK is inside the box";
        EXPECT_GT(shown.button.width, 0);
    }
}

TEST(app, ReplaceQuestionHasReplaceAndCancel) {
    ShownMainDialog shown;
    WxCommandUi ui(&shown.dialog);
    const std::string question = "photo.bmp already exists. Replace it?\n/tmp/photo.bmp";
    for (int answer : {wxID_YES, wxID_CANCEL}) {
        ShownMessage asked;
        ModalResponder responder;
        responder.Expect([&asked, answer](wxDialog* dialog) {
            EXPECT_EQ(dialog->GetDefaultItem(), dialog->FindWindow(wxID_CANCEL)) << "Cancel is the default";
            EXPECT_EQ(dialog->GetEscapeId(), wxID_CANCEL);
            ASSERT_NE(dialog->FindWindow(wxID_YES), nullptr);
            EXPECT_EQ(dialog->FindWindow(wxID_YES)->GetLabel(), "&Replace");
            EXPECT_EQ(dialog->FindWindow(wxID_OK), nullptr);
            // Runs the recording action on the same dialog, which also presses the answer and so
            // ends it. If an assertion above leaves this action early, the responder cancels the
            // box.
            RecordMessageBox(&asked, answer)(dialog);
        });
        EXPECT_EQ(ui.AskToReplace(question), answer == wxID_YES);
        EXPECT_TRUE(asked.question);
        EXPECT_EQ(asked.text, question);
        EXPECT_EQ(asked.caption, AppName());
        EXPECT_EQ(asked.parent, &shown.dialog);
        EXPECT_TRUE(asked.iconShown);
    }
}

// One of several files: Skip besides Replace and Cancel, and "apply to all" when more
// files are to be asked about.
TEST(app, ReplaceQuestionForOneOfSeveralHasSkipAndApplyToAll) {
    ShownMainDialog shown;
    WxCommandUi ui(&shown.dialog);
    // `remaining` counts the files that would still be asked about after this one, `press` is the
    // button and `tick` the state of the check box. The last two columns are what the caller has
    // to get back.
    const struct {
        size_t remaining;
        int press;
        bool tick;
        CommandUi::ReplaceAnswer answer;
        bool applyToAll;
    } cases[] = {
        {2, wxID_NO, true, CommandUi::ReplaceAnswer::Skip, true},
        {2, wxID_YES, false, CommandUi::ReplaceAnswer::Replace, false},
        {1, wxID_CANCEL, true, CommandUi::ReplaceAnswer::Cancel, false},  // Cancel stands for no other file
        {0, wxID_NO, false, CommandUi::ReplaceAnswer::Skip, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining);
        ModalResponder responder;
        wxString checkLabel;
        responder.Expect([&](wxDialog* box) {
            EXPECT_EQ(box->GetDefaultItem(), box->FindWindow(wxID_CANCEL)) << "Cancel is the default";
            ASSERT_NE(box->FindWindow(wxID_NO), nullptr);
            EXPECT_EQ(box->FindWindow(wxID_NO)->GetLabel(), "&Skip");
            EXPECT_EQ(box->FindWindow(wxID_YES)->GetLabel(), "&Replace");
            wxCheckBox* all = static_cast<CMessageDlg*>(box)->GetApplyToAllControl();
            // With no file remaining there is nothing the box could apply to, so the control must
            // be absent; the tick in the table is then left unused.
            EXPECT_EQ(all != nullptr, c.remaining > 0);
            if (all) {
                checkLabel = all->GetLabel();
                all->SetValue(c.tick);
            }
            box->EndModal(c.press);
        });
        const CommandUi::ReplaceChoice choice =
            ui.AskToReplaceOneOf("a.zrv already exists. Replace it?\n/tmp/a.zrv", c.remaining);
        EXPECT_EQ(choice.answer, c.answer);
        // In the third case the box is ticked and then cancelled: `tick` is true but the result
        // has to be false.
        EXPECT_EQ(choice.applyToAll, c.applyToAll);
        if (c.remaining == 2) EXPECT_EQ(checkLabel, "&Apply to all (2 more files)");
    }
}

TEST(app, BusyCursorNests) {
    WxCommandUi ui(nullptr);
    // Fatal, because a cursor left busy by an earlier test would make the counting below
    // meaningless.
    ASSERT_FALSE(wxIsBusy());
    ui.BeginBusyCursor();
    ui.BeginBusyCursor();
    EXPECT_TRUE(wxIsBusy());
    ui.EndBusyCursor();
    EXPECT_TRUE(wxIsBusy()) << "one level still open";
    ui.EndBusyCursor();
    EXPECT_FALSE(wxIsBusy());
    ui.EndBusyCursor();  // one too many does no harm
    EXPECT_FALSE(wxIsBusy());
    ui.BeginBusyCursor();
    EXPECT_TRUE(wxIsBusy()) << "the count did not go below zero";
    ui.EndBusyCursor();
}

TEST(app, ApplicationNameIsTheExecutableName) {
    wxFileName executable(wxTheApp->argv[0]);
    // The name matters beyond the captions: the help tests build the page's file name from it and
    // expect app_test.html.
    EXPECT_EQ(AppName(), executable.GetName());
    EXPECT_EQ(AppName(), "app_test");
}

// ---------------------------------------------------------------------------
// Dropped files.

TEST(app, FilesDroppedOnTheDialogAreConverted) {
    TempDir dir;
    WriteFileBytes(dir.File("photo.bmp"), kPhotoBmp);
    ShownMainDialog shown;
    ScriptedUi ui(&shown.dialog);
    shown.dialog.SetCommandUi(&ui);
    auto* target = dynamic_cast<wxFileDropTarget*>(shown.dialog.GetDropTarget());
    ASSERT_NE(target, nullptr) << "the dialog takes dropped files";
    wxArrayString names;
    names.push_back(dir.File("photo.bmp"));
    // The handler is called directly, without a real drag; the call only accepts the names and
    // returns before anything is converted. Looking at the messages without the Settle that
    // follows would find none.
    EXPECT_TRUE(target->OnDropFiles(10, 10, names));
    Settle();  // the conversion runs once the drop has ended
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, dir.File("photo.zrv") + " created...");
    EXPECT_EQ(ReadFileBytes(dir.File("photo.zrv")), kPhotoZrv);
}

// A dropped name that is not UTF-8 reaches the conversion with its bytes, the way
// wx hands drops over (through its file-name conversion).
TEST(app, DroppedNameThatIsNotUtf8IsConverted) {
    TempDir dir;
    const std::string source = dir.File("\xe9t\xe9.bmp");
    WriteFileBytes(source, kPhotoBmp);
    ShownMainDialog shown;
    ScriptedUi ui(&shown.dialog);
    shown.dialog.SetCommandUi(&ui);
    auto* target = dynamic_cast<wxFileDropTarget*>(shown.dialog.GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString names;
    // The conversion that wx uses for file names can carry bytes that aren't UTF-8 into a wxString
    // and back. A failed conversion would give an empty string, which the next line rules out
    // before the drop is tried.
    names.push_back(wxString(source.c_str(), *wxConvFileName));
    ASSERT_FALSE(names[0].empty());
    EXPECT_TRUE(target->OnDropFiles(10, 10, names));
    Settle();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, dir.File("\xe9t\xe9.zrv") + " created...");
    EXPECT_EQ(ReadFileBytes(dir.File("\xe9t\xe9.zrv")), kPhotoZrv);
}

// ---------------------------------------------------------------------------
// Files on the command line.

TEST(app, CommandLineSeparatesFilesFromOptions) {
    const struct {
        std::vector<const char*> args;
        bool help;
        std::vector<std::string> files;
        std::vector<std::string> toolkit;
    } cases[] = {
        {{"Vorlix"}, false, {}, {"Vorlix"}},
        {{"Vorlix", "a.bmp", "/x/\xe9t\xe9.zrv"}, false, {"a.bmp", "/x/\xe9t\xe9.zrv"}, {"Vorlix"}},
        {{"Vorlix", "--help"}, true, {}, {"Vorlix"}},
        {{"Vorlix", "a.bmp", "-h"}, true, {"a.bmp"}, {"Vorlix"}},
        {{"Vorlix", "--display=:1", "a.bmp"}, false, {"a.bmp"}, {"Vorlix", "--display=:1"}},
        {{"Vorlix", "--", "--help", "-"}, false, {"--help", "-"}, {"Vorlix"}},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.files, c.files);
        // The toolkit's arguments end with a null pointer in the manner of argv, hence one more
        // entry than expected strings: {"Vorlix", "--display=:1"} comes back with 3 entries, the
        // last of them null.
        ASSERT_EQ(line.toolkitArgs.size(), c.toolkit.size() + 1);
        for (size_t i = 0; i < c.toolkit.size(); ++i) EXPECT_EQ(line.toolkitArgs[i], c.toolkit[i]);
        EXPECT_EQ(line.toolkitArgs.back(), nullptr);
    }
}

TEST(app, CommandLineFilesAreConvertedWithOneMessage) {
    TempDir dir;
    WriteFileBytes(dir.File("a.bmp"), kPhotoBmp);
    WriteFileBytes(dir.File("b.zrv"), kPhotoZrv);
    WriteFileBytes(dir.File("b.bmp"), kNotAnImage);  // exists: asked about first
    // The question is queued first and the message second, so a message shown before the question
    // was answered would meet the wrong action and fail the checks below.
    ShownMessage question, message;
    ModalResponder responder;
    responder.Expect(RecordMessageBox(&question, wxID_YES));
    responder.Expect(RecordMessageBox(&message));
    EXPECT_EQ(App().ConvertFiles({dir.File("a.bmp"), dir.File("b.zrv")}), 0);
    EXPECT_TRUE(question.question);
    EXPECT_EQ(question.text, "b.bmp already exists. Replace it?\n" + dir.File("b.bmp"));
    // One heading with the count, then one line for each file in the order given, even though one
    // of them needed a question first.
    EXPECT_EQ(message.text, "2 created\n" + dir.File("a.zrv") + " created...\n" + dir.File("b.bmp") + " created...");
    EXPECT_EQ(message.caption, AppName());
    EXPECT_EQ(message.parent, nullptr) << "no dialog is open to own it";
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), kPhotoZrv);
    EXPECT_EQ(PixelRowsOf(ReadFileBytes(dir.File("b.bmp"))), kPhotoBackPixels);

    ShownMessage failure;
    responder.Expect(RecordMessageBox(&failure));
    // The result is 1 when the file couldn't be converted, against 0 above. The responder's queue
    // was empty again by now, so the failure message meets the action just added.
    EXPECT_EQ(App().ConvertFiles({dir.File("missing.bmp")}), 1);
    EXPECT_EQ(failure.text, "ERROR: " + dir.File("missing.bmp") + " cannot be read (no such file)");
    EXPECT_EQ(failure.style, wxICON_ERROR);
}

// ---------------------------------------------------------------------------
// F1.

// Points the application's help at a folder of the test's and records what it opens.
class AppHelp : public testing::Test {
protected:
    // Stands for the folder in which the program is installed; a new one is made for each test, so
    // a page written by one test isn't there for the next.
    TempDir dir;
    std::vector<wxString> opened;
    std::vector<wxWindow*> owners;
    // What the recording viewer returns. A test sets it to false to play a help window that
    // couldn't be opened.
    bool launchWorks = true;

    void SetUp() override {
        CConverterApp& app = App();
        // Only the path counts: no program file is created there, but the page is looked for
        // beside this name.
        app.SetExecutablePath(dir.File("bin/app_test"));
        // The function captures this fixture, while the application object lives on through all
        // tests. TearDown therefore has to put the real viewer back, or a later F1 would call into
        // a destroyed object.
        app.SetHelpViewer([this](wxWindow* owner, const wxString& url) {
            opened.push_back(url);
            owners.push_back(owner);
            return launchWorks;
        });
    }
    void TearDown() override {
        App().SetHelpViewer(ShowHelpWindow);
        App().SetExecutablePath(wxStandardPaths::Get().GetExecutablePath());
    }
    // Kept out of SetUp so that a test can run with the page missing. The file takes the
    // application's name, because that is the name the program looks for.
    void WritePage() {
        wxFileName::Mkdir(dir.File("bin"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        WriteFileBytes(dir.File("bin/" + AppName().ToStdString() + ".html"), FromHex("3C 70 3E"));
    }
};

TEST_F(AppHelp, F1OpensThePageAtTheMainDialogsSection) {
    WritePage();
    ShownMainDialog shown;
    ModalResponder responder;  // fails on any message
    // Sent to a button and not to the dialog, so the key also has to find its way up from the
    // focused control.
    PressKey(shown.dialog.FindWindow(IDC_ENCODE), WXK_F1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], wxFileName::FileNameToURL(wxFileName(dir.File("bin/app_test.html"))) + "#main-dialog");
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(AppHelp, F1InTheAboutBoxOpensItsSection) {
    WritePage();
    ShownMainDialog shown;
    ModalResponder responder;
    responder.Expect([](wxDialog* about) {
        PressKey(about->FindWindow(wxID_OK), WXK_F1);
        about->EndModal(wxID_OK);
    });
    // Returns once the about box has been ended by the action, so the recorded address can be
    // checked right afterwards.
    SendMenuCommand(&shown.dialog, IDM_ABOUTBOX);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].EndsWith("/bin/app_test.html#about-box")) << opened[0];
}

TEST_F(AppHelp, MissingPageOrFailedLaunchIsReported) {
    ShownMainDialog shown;
    // The order matters: the page is missing in the first round and stays in place after the
    // second has written it. The viewer is therefore called in the second round only, which the
    // count of 1 at the end relies on.
    for (bool pageThere : {false, true}) {
        SCOPED_TRACE(pageThere ? "browser fails" : "page missing");
        if (pageThere) {
            WritePage();
            launchWorks = false;
        }
        ShownMessage message;
        ModalResponder responder;
        responder.Expect(RecordMessageBox(&message));
        PressKey(shown.dialog.FindWindow(wxID_OK), WXK_F1);
        EXPECT_EQ(responder.seen(), 1);
        // Builds the folder's path with the ".." resolved, as the message names it:
        // bin/../share/doc/vorlix becomes share/doc/vorlix. The empty file name makes GetPath
        // return the whole folder.
        wxFileName docs(dir.File("bin") + "/../share/doc/vorlix", "");
        docs.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        EXPECT_EQ(message.text,
                  pageThere ? "Failed to launch help.\nThe help page " + dir.File("bin/app_test.html") +
                                  " could not be read."
                            : "Failed to launch help.\nThe help page app_test.html was not found in " +
                                  dir.File("bin") + " or " + docs.GetPath() + ".");
        EXPECT_EQ(message.caption, AppName());
        // Only the icon bits are compared, so other style bits that the box may carry don't
        // disturb the check.
        EXPECT_EQ(message.style & wxICON_MASK, wxICON_EXCLAMATION);
        EXPECT_TRUE(message.iconShown);
        EXPECT_EQ(message.parent, &shown.dialog);
        EXPECT_FALSE(wxIsBusy());
    }
    EXPECT_EQ(opened.size(), 1u) << "a missing page is not handed to the help window";
}

// F1 in the question before files are replaced opens the page at that question,
// over the question.
TEST_F(AppHelp, F1InTheReplaceQuestionOpensItsSection) {
    WritePage();
    ShownMainDialog shown;
    WxCommandUi ui(&shown.dialog);
    // Both forms of the question, for a single file and for one of several, have to lead to the
    // same section.
    for (bool several : {false, true}) {
        opened.clear();
        owners.clear();
        ModalResponder responder;
        // Used only for comparing identities below; the box has finished by then, so it must not
        // be accessed through this pointer.
        wxWindow* question = nullptr;
        responder.Expect([&question](wxDialog* box) {
            question = box;
            PressKey(box->FindWindow(wxID_CANCEL), WXK_F1);
            box->EndModal(wxID_CANCEL);
        });
        if (several)
            EXPECT_EQ(ui.AskToReplaceOneOf("a.zrv already exists. Replace it?\n/tmp/a.zrv", 2).answer,
                      CommandUi::ReplaceAnswer::Cancel);
        else
            EXPECT_FALSE(ui.AskToReplace("a.zrv already exists. Replace it?\n/tmp/a.zrv"));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0].EndsWith("/bin/app_test.html#replace-question")) << opened[0];
        EXPECT_EQ(owners[0], question) << "the help window belongs to the question";
    }
}

TEST_F(AppHelp, F1WithAModifierOrAnotherKeyAsksForNoHelp) {
    WritePage();
    ShownMainDialog shown;
    ModalResponder responder;
    wxWindow* focused = shown.dialog.FindWindow(wxID_OK);
    // The single modifiers are converted to int because they are enumerators, while their
    // combination with '|' is already an int; the list needs one common type for the loop to
    // compile.
    for (int modifiers : {int{wxMOD_SHIFT}, int{wxMOD_CONTROL}, int{wxMOD_ALT}, wxMOD_SHIFT | wxMOD_CONTROL})
        PressKey(focused, WXK_F1, modifiers);
    PressKey(focused, WXK_F2);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(responder.seen(), 0);
}

TEST(app, HelpPageIsFoundBesideTheProgramOrInItsDocumentationFolder) {
    // Two layouts are laid out here: a build folder with the page beside the program, and an
    // installed tree with the program in usr/bin and the page under usr/share/doc.
    TempDir dir;
    wxFileName::Mkdir(dir.File("build"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(dir.File("usr/bin"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(dir.File("usr/share/doc/vorlix"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    WriteFileBytes(dir.File("build/Vorlix.html"), kNotAnImage);
    WriteFileBytes(dir.File("usr/share/doc/vorlix/Vorlix.html"), kNotAnImage);
    const wxString docs = "../share/doc/vorlix";

    EXPECT_EQ(FindHelpPage(dir.File("build/Vorlix"), "Vorlix", docs), dir.File("build/Vorlix.html"));
    EXPECT_EQ(FindHelpPage(dir.File("usr/bin/Vorlix"), "Vorlix", docs), dir.File("usr/share/doc/vorlix/Vorlix.html"));
    EXPECT_EQ(FindHelpPage(dir.File("usr/bin/Foo"), "Foo", docs), "") << "a renamed program looks for Foo.html";
    // With an empty documentation folder only the program's own folder is searched, so the page
    // that does exist in the installed tree isn't found.
    EXPECT_EQ(FindHelpPage(dir.File("usr/bin/Vorlix"), "Vorlix", ""), "");
    wxArrayString searched;
    // The folder "elsewhere" doesn't exist, yet it is listed along with the documentation folder
    // computed from it, so the failure text can name both places.
    EXPECT_EQ(FindHelpPage(dir.File("elsewhere/Vorlix"), "Vorlix", docs, &searched), "");
    ASSERT_EQ(searched.size(), 2u);
    EXPECT_EQ(searched[0], dir.File("elsewhere"));
    EXPECT_EQ(searched[1], dir.File("share/doc/vorlix"));
    EXPECT_EQ(HelpFailureText("Vorlix", "", searched),
              "Failed to launch help.\nThe help page Vorlix.html was not found in " + dir.File("elsewhere") + " or " +
                  dir.File("share/doc/vorlix") + ".");
    // The same array is passed again with two entries in it; a successful search has to empty it
    // instead of leaving the old folders there.
    EXPECT_EQ(FindHelpPage(dir.File("build/Vorlix"), "Vorlix", docs, &searched), dir.File("build/Vorlix.html"));
    EXPECT_TRUE(searched.empty());
}

TEST(app, HelpSectionsExistInTheShippedPage) {
    EXPECT_EQ(HelpSection(IDD_MAIN), "main-dialog");
    EXPECT_EQ(HelpSection(IDD_ABOUTBOX), "about-box");
    // An id without a section of its own gives an empty name, for which HelpPageUrl adds no '#'.
    EXPECT_EQ(HelpSection(0), "");
    const Bytes page = ReadFileBytes(VORLIX_SOURCE_DIR "/app/help/Vorlix.html");
    const std::string text(page.begin(), page.end());
    EXPECT_EQ(HelpSection(IDD_REPLACE), "replace-question");
    // Looks for the literal id="..." in the page, so renaming a section in only one of the two
    // places fails here.
    for (const char* section : {"main-dialog", "about-box", "replace-question"})
        EXPECT_NE(text.find(std::string("id=\"") + section + "\""), std::string::npos) << section;
}

// The help window shows the shipped page itself, scrolled to the section asked for,
// without any browser.
TEST(app, HelpWindowShowsThePageAtItsSection) {
    ShownMainDialog shown;
    const wxString page = VORLIX_SOURCE_DIR "/app/help/Vorlix.html";
    for (const char* section : {"main-dialog", "replace-question", "about-box"}) {
        SCOPED_TRACE(section);
        ModalResponder responder;
        // Keeps this value if the window has no HTML child, and the checks below then fail because
        // they need at least 0.
        int top = -1;
        wxString anchor, title;
        responder.Expect([&](wxDialog* window) {
            title = window->GetTitle();
            for (wxWindow* child : window->GetChildren())
                if (auto* html = wxDynamicCast(child, wxHtmlWindow)) {
                    anchor = html->GetOpenedAnchor();
                    // The scroll position has to be read while the window is open; it is in scroll
                    // units, and anything above 0 means that the page has moved down.
                    top = html->GetViewStart().y;
                    EXPECT_EQ(html->GetOpenedPageTitle(), "Vorlix Help");
                    EXPECT_NE(html->ToText().Find(wxString::FromUTF8("Info über Vorlix")), wxNOT_FOUND)
                        << "the page is read as UTF-8";
                }
            window->EndModal(wxID_CLOSE);
        });
        EXPECT_TRUE(ShowHelpWindow(&shown.dialog, HelpPageUrl(page, section)));
        EXPECT_EQ(title, AppName() + " Help");
        EXPECT_EQ(anchor, section);
        if (std::string(section) == "main-dialog")
            EXPECT_GE(top, 0);
        else
            EXPECT_GT(top, 0) << "scrolled down to the section";
    }
    // A page that can't be read makes the call return false without opening a window. No responder
    // exists at this point, so a modal window would have nobody to end it.
    EXPECT_FALSE(ShowHelpWindow(&shown.dialog, HelpPageUrl("/nonexistent/Vorlix.html", "")));
}

TEST(app, HelpUrlEscapesThePath) {
    EXPECT_EQ(HelpPageUrl("/opt/my tools/Vorlix.html", "main-dialog"), "file:///opt/my%20tools/Vorlix.html#main-dialog");
    EXPECT_EQ(HelpPageUrl("/usr/share/doc/vorlix/Vorlix.html", ""), "file:///usr/share/doc/vorlix/Vorlix.html");
}

// ---------------------------------------------------------------------------
// The icon.

uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// Puts two little-endian halves together, the lower one first: 28 00 00 00 gives 40. The upper
// half is widened before the shift, because a value from 0x8000 up would not fit into a signed int
// once shifted. All four bytes from `at` on must exist.
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16; }

TEST(app, IconFileHoldsNineImagesInTheirOrder) {
    const Bytes ico = ReadFileBytes(VORLIX_SOURCE_DIR "/app/icon/vorlix.ico");
    // 6 bytes of header and 9 entries of 16 bytes, 150 in all. Checked first, so that the reads of
    // the directory in the loop stay inside the file.
    ASSERT_GE(ico.size(), 6u + 9 * 16);
    EXPECT_EQ(U16(ico, 0), 0);
    EXPECT_EQ(U16(ico, 2), 1) << "an icon, not a cursor";
    ASSERT_EQ(U16(ico, 4), 9);
    size_t entry = 6;
    // The loops give the expected order: by colour depth first, and from the largest to the
    // smallest size within each depth.
    for (int bits : {4, 8, 24}) {
        for (int size : {48, 32, 16}) {
            SCOPED_TRACE(std::to_string(size) + " px at " + std::to_string(bits) + " bits");
            EXPECT_EQ(ico[entry], size);
            EXPECT_EQ(ico[entry + 1], size);
            EXPECT_EQ(U16(ico, entry + 6), bits);
            const uint32_t length = U32(ico, entry + 8);
            const uint32_t offset = U32(ico, entry + 12);
            // Added in 64 bits, since two 32-bit values from the file could wrap round to a small
            // sum and pass.
            ASSERT_LE(uint64_t{offset} + length, ico.size());
            // An uncompressed bitmap of double height: colours, then the mask.
            EXPECT_EQ(U32(ico, offset), 40u);
            EXPECT_EQ(U32(ico, offset + 4), static_cast<uint32_t>(size));
            EXPECT_EQ(U32(ico, offset + 8), static_cast<uint32_t>(2 * size));
            EXPECT_EQ(U16(ico, offset + 14), bits);
            EXPECT_EQ(U32(ico, offset + 16), 0u);
            // The number of palette entries, 4 bytes each: 16 at 4 bits and 256 at 8 bits, while a
            // 24-bit image has no palette.
            const size_t colours = bits == 24 ? 0 : (size_t{1} << bits);
            const size_t stride = (size_t(size) * bits + 31) / 32 * 4;
            const size_t maskStride = (size_t(size) + 31) / 32 * 4;
            // For 48 pixels at 4 bits, the colour rows take (192 + 31) / 32 * 4 = 24 bytes and the
            // mask rows (48 + 31) / 32 * 4 = 8. With 16 palette entries that makes 40 + 64 + 48 *
            // 32 = 1640 bytes.
            EXPECT_EQ(length, 40 + 4 * colours + size * (stride + maskStride));
            entry += 16;
        }
    }
}

TEST(app, CompiledInIconHasThreeSizesWithTransparency) {
    for (int size : {16, 32, 48, 64}) {
        const wxBitmap bitmap = LoadAppBitmap(size);
        ASSERT_TRUE(bitmap.IsOk()) << size;
        EXPECT_EQ(bitmap.GetSize(), wxSize(size, size));
        const wxImage image = bitmap.ConvertToImage();
        // Fatal, because the alpha values below can't be read from an image that has none.
        ASSERT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.GetAlpha(0, 0), 0) << "the corner is transparent";
        // The point scales with the icon: (8, 2) at 16 pixels, (24, 5) at 48 and (32, 7) at 64.
        EXPECT_EQ(image.GetAlpha(size / 2, size / 10 + 1), 255) << "the ring is opaque at the top";
    }
    // A size that has no drawing gives an invalid bitmap, not a scaled one.
    EXPECT_FALSE(LoadAppBitmap(24).IsOk());
}

}  // namespace

// The tests need a running wx application: wx is started before them and shut down
// after. Listing the tests needs no display.
int main(int argc, char** argv) {
    // Runs before wx starts, because it removes GoogleTest's own options from the arguments; wx
    // and GTK then see only what is left.
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // GTK gets an in-memory settings store, so that the tests neither read nor write
    // the user's, and no accessibility bus.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // Both variables have to be in place before wxEntryStart, since GTK reads the environment as
    // it starts.
    setenv("NO_AT_BRIDGE", "1", 1);

    // wx takes over the object and deletes it in wxEntryCleanup, so there is no delete here. It
    // must be set before wxEntryStart, which otherwise would have to find or create an application
    // by itself.
    wxApp::SetInstance(new CConverterApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "app_test: wxWidgets could not start (no display? set DISPLAY)\n");
        return 1;
    }
    // Start-up has succeeded by now, so this failure has to undo it with wxEntryCleanup, unlike
    // the one above. No main event loop is ever started: the tests pump events themselves through
    // Settle, or through the loops of modal dialogs.
    if (!wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "app_test: the application's start-up failed\n");
        wxEntryCleanup();
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    // Called by hand, because the usual wx entry function that would do so isn't used. The test
    // result is kept aside first, so that shutting down can't change the exit code.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
