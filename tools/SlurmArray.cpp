/*
 * Builds and drives a Slurm job array for a SegmentPlan. scriptText turns each segment into one
 * case branch of a shell script, and writeScript stores it in the plan's work folder. submit runs
 * sbatch on that script for chosen segment indices and reads back the job id. isQueued polls
 * squeue for the id. The script must be written before submit, since sbatch is only given its
 * path.
 */
#include "tools/SlurmArray.h"

#include <cstdio>
#include <fstream>

#include "tools/ChildProcess.h"

std::string SlurmArray::scriptText() const {
    std::string text =
        "#!/bin/sh\n"
        "# One segment of a render per task of the job array: the engine renders\n"
        "# the turns of segment $SLURM_ARRAY_TASK_ID into its folder.\n"
        "case \"$SLURM_ARRAY_TASK_ID\" in\n";
    // Branch i runs segment i: exec appends the shell's own output and errors to that segment's
    // log before the command runs, and the branch exits with the command's status.
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        text += std::to_string(i) + ")\n    exec >>" + SegmentPlan::shellQuoted(plan.segmentLog(i)) + " 2>&1\n    " +
                plan.shellLine(i) + "\n    exit $? ;;\n";
    }
    // A task id with no branch falls through to here, reports itself on stderr and exits with 2.
    text += "esac\necho \"no segment $SLURM_ARRAY_TASK_ID\" >&2\nexit 2\n";
    return text;
}

bool SlurmArray::writeScript(std::string* error) const {
    const std::string path = plan.workDir + "/" + kScriptName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << scriptText();
    out.close();
    // Tested after close, so a failure while flushing is caught as well.
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::string SlurmArray::arrayList(const std::vector<size_t>& indices) {
    // {0,1,2,3} gives "0-3" and {1,4} gives "1,4"; a single {5} takes the list branch and gives
    // "5", and an empty vector gives "".
    bool consecutive = !indices.empty();
    for (size_t i = 1; i < indices.size(); ++i) consecutive = consecutive && indices[i] == indices[i - 1] + 1;
    if (consecutive && indices.size() > 1) {
        return std::to_string(indices.front()) + "-" + std::to_string(indices.back());
    }
    std::string list;
    for (size_t i : indices) list += (list.empty() ? "" : ",") + std::to_string(i);
    return list;
}

std::vector<std::string> SlurmArray::submitArguments(const std::vector<size_t>& indices,
                                                     const std::vector<std::string>& extra) const {
    // Output goes to /dev/null because each branch writes to its own segment log; extra options go
    // before the script path, since sbatch hands anything after it to the script.
    std::vector<std::string> a = {"--parsable", "--job-name=halvorine-render", "--array=" + arrayList(indices),
                                  "--output=/dev/null", "--chdir=" + plan.workDir};
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back(plan.workDir + "/" + kScriptName);
    return a;
}

std::string SlurmArray::submit(const std::vector<size_t>& indices, const std::vector<std::string>& extra,
                               std::string* error) const {
    std::vector<std::string> command = {"sbatch"};
    const std::vector<std::string> arguments = submitArguments(indices, extra);
    command.insert(command.end(), arguments.begin(), arguments.end());
    int status = -1;
    const std::string out = ChildProcess::capture(command, &status, error);
    if (status != 0) {
        // error may already hold the reason from capture; the status message is only used when it
        // is empty.
        if (error->empty()) *error = "sbatch failed with exit status " + std::to_string(status);
        return "";
    }
    // --parsable prints "id" or "id;cluster".
    std::string id;
    // Keeps the leading digits only, so "1234;cluster" gives "1234".
    for (char c : out) {
        if (c < '0' || c > '9') break;
        id += c;
    }
    if (id.empty()) *error = "sbatch printed no job id: " + out;
    return id;
}

bool SlurmArray::isQueued(const std::string& jobId) {
    int status = -1;
    std::string error;
    // A failing squeue counts as not queued, the same as an empty listing.
    const std::string out = ChildProcess::capture({"squeue", "--noheader", "--jobs=" + jobId, "--format=%i"},
                                                  &status, &error);
    // A job squeue no longer knows has ended.
    return status == 0 && out.find_first_not_of(" \n") != std::string::npos;
}
