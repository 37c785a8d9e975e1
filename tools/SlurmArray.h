// SlurmArray: a render's segments as one Slurm job array. The job script is
// a POSIX shell script that runs the command of segment
// $SLURM_ARRAY_TASK_ID (every word quoted, so names stay names) with its
// output appended to the segment's log; sbatch submits it as
// --array=LIST with the caller's extra options before the script, and
// squeue is polled until no task of the job is left (sbatch --wait returns
// late). The programs are found on PATH and started without a shell.
#pragma once

#include <string>
#include <vector>

#include "tools/SegmentPlan.h"

class SlurmArray {
public:
    static constexpr const char* kScriptName = "segments.sh";

    explicit SlurmArray(const SegmentPlan& plan) : plan(plan) {}

    // The job script's text, and writing it to workDir/kScriptName.
    std::string scriptText() const;
    bool writeScript(std::string* error) const;
    // "0-3" or "1,4": the indices as sbatch's --array takes them.
    static std::string arrayList(const std::vector<size_t>& indices);
    // sbatch's arguments (after its name) for these segments.
    std::vector<std::string> submitArguments(const std::vector<size_t>& indices,
                                             const std::vector<std::string>& extra) const;
    // Submits; the job id, or "" with the reason in error.
    std::string submit(const std::vector<size_t>& indices, const std::vector<std::string>& extra,
                       std::string* error) const;
    // True while squeue still lists a task of the job.
    static bool isQueued(const std::string& jobId);

private:
    const SegmentPlan& plan;
};
