#pragma once

#include <QFile>
#include <QList>

// OVRIN_UNDER_ASAN: AddressSanitizer's allocator stands in for glibc's, which changes what a
// memory figure means (its quarantine keeps freed memory resident).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVRIN_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(OVRIN_UNDER_ASAN)
#define OVRIN_UNDER_ASAN 1
#endif

// The process's resident memory in MB (Linux); 0 where it cannot be read.
inline double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1e6 : 0;
}
