// wpgconv's command line: options, where each output goes, batches in parallel, messages and the
// exit status (0 all converted, 1 any failed, 2 bad usage).
#pragma once

namespace wpgconv {

int runCommandLine(int argc, char** argv);

}  // namespace wpgconv
