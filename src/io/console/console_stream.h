#pragma once

#include <string_view>

namespace sorvadel {

// The process's standard streams as the platform wants them written. On
// Windows each line end reaches the console, or the file it is redirected
// to, as CR LF (a lone CR stays one CR), and a console is written in UTF-16
// so that a path outside ASCII shows as the user typed it. Neither takes
// memory; write errors are ignored.
void prepareStream(int fd);
bool isTerminal(int fd);
void writeToStream(int fd, std::string_view text);

}  // namespace sorvadel
