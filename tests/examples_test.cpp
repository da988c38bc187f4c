// The bundled examples: they are what the generator makes, and the tool
// prunes them as described in the README.
#include <gtest/gtest.h>

#include <string>

#include "app/version.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel::testing {
namespace {

const std::string kExamples = hostPath(SORVADEL_EXAMPLES_DIR);

TEST(ExamplesTest, GeneratorMakesTheBundledFiles) {
  TemporaryFolder folder;
  ToolRun run;
  run.program = SORVADEL_MAKE_EXAMPLES;
  run.arguments = {folder.path()};
  ASSERT_EQ(runTool(run).exitStatus, 0);
  for (const char* name : {"room.dat", "netid.cit", "roomreq.abc"}) {
    EXPECT_EQ(folder.read(name), readFile(kExamples + "/" + name)) << name;
  }
}

TEST(ExamplesTest, ToolPrunesTheExampleRequests) {
  TemporaryFolder folder;
  folder.write("roomreq.abc", readFile(kExamples + "/roomreq.abc"));
  ToolRun run;
  run.arguments = {kExamples + "/room.dat", kExamples + "/netid.cit", "roomreq.abc"};
  run.program = SORVADEL_TOOL;
  // The request file is given relative to the folder the tool runs in.
  run.arguments[2] = folder.pathOf("roomreq.abc");
  const ToolResult result = runTool(run);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(folder.read("roomreq.abc"), readFile(kExamples + "/roomreq.abc.pruned"));
}

#ifndef _WIN32
// The transcript as a terminal shows it: of each line, what follows its
// last carriage return.
std::string asShown(const std::string& out) {
  std::string shown;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    shown += line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1) + "\n";
  }
  return shown;
}

// The lines of `document` after the one that is `command`, each less its
// `indent`, up to the line `end` or the first without the indent.
std::string transcriptAfter(const std::string& document, const std::string& command,
                            const std::string& indent, const std::string& end) {
  const std::size_t at = document.find(command + "\n");
  if (at == std::string::npos) return "<no such command in the document: " + command + ">";
  std::string transcript;
  std::size_t start = at + command.size() + 1;
  for (std::size_t stop; (stop = document.find('\n', start)) != std::string::npos;
       start = stop + 1) {
    const std::string line = document.substr(start, stop - start);
    if (line == end || !line.starts_with(indent)) break;
    transcript += line.substr(indent.size()) + "\n";
  }
  return transcript;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The transcripts that the README and the manual page show for the bundled
// examples are the tool's, line for line.
TEST(ExamplesTest, TheDocumentsShowTheToolsOwnTranscript) {
  TemporaryFolder folder;
  folder.write("roomreq.abc", readFile(kExamples + "/roomreq.abc"));
  const std::string request = folder.pathOf("roomreq.abc");
  ToolRun run;
  run.arguments = {kExamples + "/room.dat", kExamples + "/netid.cit", request};
  const ToolResult result = runTool(run);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string shown = asShown(result.out);
  const std::string top = kExamples + "/..";
  const std::string readme = transcriptAfter(
      readFile(top + "/README.md"),
      "    $ build/release/sorvadel examples/room.dat examples/netid.cit /tmp/roomreq.abc", "    ",
      "");
  EXPECT_EQ(replaced(readme, "/tmp/roomreq.abc", request), shown)
      << "README.md's transcript of the example run";
  const std::string page =
      transcriptAfter(readFile(top + "/man/sorvadel.1.in"),
                      "$ sorvadel /bbs/room.dat /bbs/netid.cit /bbs/roomreq.abc", "", ".Ed");
  EXPECT_EQ(
      replaced(replaced(page, "@PROJECT_VERSION@", SORVADEL_VERSION), "/bbs/roomreq.abc", request),
      shown)
      << "man/sorvadel.1.in's transcript of the example run";
}
#endif

}  // namespace
}  // namespace sorvadel::testing
