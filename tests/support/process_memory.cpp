/*
 * Reads the kernel's memory figures for this process from /proc and turns them into a peak and a
 * rise. Constructing PeakMemory resets the peak and notes the starting size, so it belongs right
 * before the measured step.
 */
#include "support/process_memory.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace korvel::test {

long processStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

PeakMemory::PeakMemory()
{
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    measurable_ = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
    reset.close();
    start_ = processStatusKiB("VmRSS:");
}

double PeakMemory::processPeakMiB() const
{
    return double(processStatusKiB("VmHWM:")) / 1024.0;
}

double PeakMemory::riseMiB() const
{
    // A start of 20480 KiB and a peak of 30720 give 10 MiB.
    return double(processStatusKiB("VmHWM:") - start_) / 1024.0;
}

} // namespace korvel::test
