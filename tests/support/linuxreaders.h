#pragma once
// The independent readers of what the programs write (poppler, openpyxl,
// python-docx, zbarimg) are Linux programs. A test program built for Windows
// runs under Wine, which starts them but hands it none of their answers: its
// checks that need one are left to the Linux build, and tools/windows/smoke.sh
// reads the Windows programs' files back with the same readers.

#include <QtTest>

#ifdef Q_OS_WIN
#define SKIP_WITHOUT_LINUX_READERS() QSKIP("needs a Linux reader of the file (poppler, openpyxl, python-docx)")
#else
#define SKIP_WITHOUT_LINUX_READERS() \
    do {                             \
    } while (false)
#endif
