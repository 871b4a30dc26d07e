#pragma once

#include <windows.h>

#include <string>

namespace conferez::winapi {

class Dialog;

// The program's name, the title of every box it shows.
inline constexpr const char* kProgramName = "conferez";

// The modal boxes of the Windows window, behind an interface so that a test can answer them
// without a modal loop. Texts are UTF-8. Each call returns once the operator has closed the box.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // A message for the operator: information icon, one OK button.
    virtual void information(HWND owner, const std::string& title, const std::string& text) = 0;
    // The error box: stop icon, one OK button.
    virtual void error(HWND owner, const std::string& title, const std::string& text) = 0;
    // A dialog of the window, modal over the owner; whether the operator accepted it.
    virtual bool showDialog(HWND owner, Dialog& dialog) = 0;
};

// The boxes of a running program, with MessageBoxW.
class SystemMessageBoxes : public MessageBoxes {
  public:
    void information(HWND owner, const std::string& title, const std::string& text) override;
    void error(HWND owner, const std::string& title, const std::string& text) override;
    bool showDialog(HWND owner, Dialog& dialog) override;
};

}  // namespace conferez::winapi
