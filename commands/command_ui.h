// The three platform operations that the conversion commands need: the open-file
// chooser, the message box and the busy cursor. The desktop program implements them
// with wxWidgets; the tests implement them with a fake that records every call.
#pragma once

#include <string>

enum class MessageIcon { Information, Error };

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
    // the user confirmed a file; `path` then holds its full path. False when the
    // chooser was cancelled, closed or failed; `path` is then unchanged.
    virtual bool ChooseFile(const ChooserRequest& request, std::string* path) = 0;

    // Shows one modal message with an OK button, captioned with the application name.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;

    // The nesting busy cursor: each Begin is matched by one End.
    virtual void BeginBusyCursor() = 0;
    virtual void EndBusyCursor() = 0;
};
