// The shared fixtures: real calculator files that the HP48 tests read, kept
// outside the repository, beside the source tree, in ../shared/fixtures/
// (hp48/SOURCES.md there says where each file comes from and under which
// licence). A plain clone has none: a test that needs them then skips with
// one line saying so (MissingFixtures), and the rest of it still runs. On
// CI (the environment has CI=true) they must be there: a missing folder is
// a failure of the test that asked for it.
#pragma once

#include <string>

namespace testsupport {

// The folder `name` of the shared fixtures ("hp48"), ending in '/', or ""
// when it is missing (a failure of the calling test under CI=true).
std::string SharedFixtureDir(const std::string& name);

// The one line a test skips with when the folder `name` is missing: where it
// was looked for and where the files come from.
std::string MissingFixtures(const std::string& name);

}  // namespace testsupport
