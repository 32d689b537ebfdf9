// Having the desktop open a file with the program the user chose for its kind (the help document
// with a PDF viewer): the host's only view of the system's shell. One adapter per platform:
// shell_open_xdg.cpp (xdg-open) and shell_open_windows.cpp (ShellExecuteW).
#pragma once

#include <string>

namespace standin::plugins {

// Asks the desktop to open the file at `path` (UTF-8); true when the request was taken. The path
// reaches the system as one argument, never through a command line a shell would take apart. [ui]
bool openWithDesktop(const std::string& path);

}  // namespace standin::plugins
