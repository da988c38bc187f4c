// The bundled examples: they are what the generator makes, and the tool
// prunes them as described in the README.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace sorvadel::testing
