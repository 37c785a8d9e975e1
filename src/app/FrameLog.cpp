/*
 * Writes the frame log as CSV. open replaces any open file and writes the header, and write adds
 * one flushed row. A failed flush closes the file, so later writes do nothing.
 */
#include "app/FrameLog.h"

#include <cerrno>
#include <cstring>

#include "core/ErrorLog.h"

FrameLog::~FrameLog() { close(); }

bool FrameLog::open(const char* fileName) {
    // Closing first lets open be called again for a new file without leaving the old handle open.
    close();
    std::snprintf(name, sizeof name, "%s", fileName ? fileName : "");
    file = std::fopen(name, "w");
    if (!file) {
        logError(g_errorLog, "Cannot write the frame log %s: %s", name, std::strerror(errno));
        return false;
    }
    std::fputs("loop,frame,show_ms,frame_ms", file);
    // One column per profile step, in step order, matching the loop over record.stepMs in write.
    for (int i = 0; i < FrameProfile::kStepCount; ++i) std::fprintf(file, ",%s_ms", FrameProfile::stepName(i));
    std::fputs(",scene\n", file);
    if (std::fflush(file) != 0) {
        fail();
        return false;
    }
    return true;
}

void FrameLog::write(const char* loop, long frame, double showMs, const FrameProfile::Record& record) {
    if (!file) return;
    // The row goes out in one piece with the flush: a cut run ends on a whole row.
    std::fprintf(file, "%s,%ld,%.3f,%.3f", loop, frame, showMs, static_cast<double>(record.frameMs));
    for (float ms : record.stepMs) std::fprintf(file, ",%.3f", static_cast<double>(ms));
    std::fprintf(file, ",%d\n", static_cast<int>(record.scene));
    if (std::fflush(file) != 0) fail();
}

void FrameLog::fail() {
    logError(g_errorLog, "Writing the frame log %s failed: %s; it ends here", name, std::strerror(errno));
    // With file null, isOpen turns false and each later write returns at once.
    std::fclose(file);
    file = nullptr;
}

void FrameLog::close() {
    if (!file) return;
    if (std::fclose(file) != 0) {
        logError(g_errorLog, "Writing the frame log %s failed: %s", name, std::strerror(errno));
    }
    file = nullptr;
}
