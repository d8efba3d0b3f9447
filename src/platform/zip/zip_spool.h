#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace zip_detail {

// The data of the entries a ZipWriter added so far, as they will be stored, one after
// another. Made on first use beside the archive's temporary file; the archive reads it at
// commit(), in the order it was written. Both ways go through a buffer of kBuffer bytes, so
// thousands of small entries cost a few large writes and reads instead of a seek, a write and
// a read each. One thread uses it at a time.
class Spool {
public:
    static constexpr qint64 kBuffer = 1024 * 1024;

    explicit Spool(QString path);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    qint64 end() const { return m_end; }

    // Adds the data at the end; gives where it starts. What waits in the buffer goes to disk
    // when the buffer is full and before the first read; a failed write fails every later
    // call, so a hole can never be read back as data. A failure's detail is the file's error.
    Result<qint64> append(QByteArrayView data);
    // Drops what was written from `end` on (the next write takes its place).
    void cutBackTo(qint64 end);
    // Reads `size` bytes from `offset` into `into`; false when they cannot be read whole.
    bool read(qint64 offset, char* into, qint64 size);
    // Closes and removes the file.
    void remove();

private:
    bool writeAt(qint64 offset, const char* data, qint64 size);
    bool flush();

    QFile m_file;
    qint64 m_end = 0;
    QByteArray m_pending;  // the last bytes added, not yet written
    QByteArray m_ahead;    // what was read on ahead, from m_aheadStart
    qint64 m_aheadStart = 0;
    bool m_broken = false;
};

}  // namespace zip_detail
