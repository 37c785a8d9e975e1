// The render subcommand of halvorine-tool: renders a show (of an install
// directory, default the current one) to one video with sound by splitting
// its timeline into segments, each rendered by one headless engine process
// (SegmentPlan) - side by side on this machine, as one Slurm job array
// (SlurmArray), or by any other runner given the commands (--print-jobs) -
// then joining the segments' frames in order with the show's sound,
// rendered once for the whole range (SoundTrack), through ffmpeg
// (VideoPipe). Segments found complete in the work folder from an earlier
// run of the same plan are not rendered again, so after --print-jobs and a
// runner the same command only joins. A failed segment is rendered once
// more; a second failure stops the render with the segment and its log
// named, and no output is written. The output appears only complete.
#pragma once

int runRender(int argc, char** argv);  // render [DIR] OUT [options]
