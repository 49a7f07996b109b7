// trimwise-cli --worker: the files given are copies that a job runner (GNU
// parallel, a Slurm job array, a Kubernetes job) brought to this machine.
// Each is optimised into the output folder of --output, and a line tells what
// was given and what is returned (cliworkerline.h). The worker keeps nothing
// of its own: no record of optimised files, no log, no totals, and it reads
// no stored settings: those that decide the bytes come from its command line.
#pragma once

struct CliOptions;

// Optimises the files of inOptions into its output folder, a line each on
// standard output; the exit status: kExitFailed when the output folder could
// not be made or a result not written (a runner then tries again elsewhere),
// else kExitOk, whatever became of the files.
int CliRunWorker(const CliOptions& inOptions);
