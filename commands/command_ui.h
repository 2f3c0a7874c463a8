// The platform operations that the conversion commands need: the open-file chooser,
// the message box, the question before an existing file is replaced, and the busy
// cursor. The desktop program implements them with wxWidgets; the tests implement
// them with a fake that records every call.
#pragma once

#include <cstddef>
#include <string>

namespace vorlix {

// Warning: done, but with something the user should know (a damaged source).
enum class MessageIcon { Information, Warning, Error };

// What the chooser is asked to show for one direction.
struct ChooserRequest {
    const char* title;    // "Source BMP To ZRV:"
    const char* pattern;  // "*.bmp": initial file-name text and default extension
    const char* filter;   // "BMP Files (*.BMP)|*.BMP||": description|pattern, "||" ends the list
};

class CommandUi {
public:
    virtual ~CommandUi() = default;

    // Runs the open-file chooser modally (an existing file must be chosen). True when
    // the user confirmed a file; `path` then holds its full path, as the file system's
    // bytes. False when the chooser was cancelled, closed or failed; `path` is then
    // unchanged.
    virtual bool ChooseFile(const ChooserRequest& request, std::string* path) = 0;

    // Shows one modal message with an OK button, captioned with the application name.
    // The text is in the file system's bytes (it holds paths). Its first line is the
    // message itself; the lines after it, if any, are its details: the reason of a
    // failure, or the list of a drop's files.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;

    // Asks, modally, whether existing files may be replaced, with the buttons Replace
    // and Cancel, Cancel the default. `question` is laid out like a message's text:
    // the question on the first line, then the files. True only for Replace.
    virtual bool AskToReplace(const std::string& question) = 0;

    // Asks about one existing file of several that a batch would replace. `question`
    // as above, for this one file; `remaining`: how many more files of the batch
    // would be asked about after it. The buttons are Replace, Skip (keep this file
    // and go on) and Cancel (the default: keep everything, convert nothing), with an
    // "apply to all" choice when `remaining` is not 0; that choice, when ticked, is
    // the answer for the remaining files too. A shell without this question asks
    // AskToReplace, whose answers are Replace and Cancel.
    enum class ReplaceAnswer { Replace, Skip, Cancel };
    struct ReplaceChoice {
        ReplaceAnswer answer = ReplaceAnswer::Cancel;
        bool applyToAll = false;
    };
    virtual ReplaceChoice AskToReplaceOneOf(const std::string& question, size_t remaining) {
        (void)remaining;
        return {AskToReplace(question) ? ReplaceAnswer::Replace : ReplaceAnswer::Cancel, false};
    }

    // The nesting busy cursor: each Begin is matched by one End.
    virtual void BeginBusyCursor() = 0;
    virtual void EndBusyCursor() = 0;
};

// The busy cursor for one scope: begun when the scope is made, ended when End is
// called or at the latest when the scope goes away, and never ended twice.
class BusyCursorScope {
public:
    explicit BusyCursorScope(CommandUi& ui) : ui_(ui) { ui_.BeginBusyCursor(); }
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;
    ~BusyCursorScope() { End(); }

    void End() {
        if (active_) {
            active_ = false;
            ui_.EndBusyCursor();
        }
    }

private:
    CommandUi& ui_;
    bool active_ = true;
};

}  // namespace vorlix
