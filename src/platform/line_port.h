#pragma once
// The serial port the station's line runs on, as this system has it.
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/windows/win32_serial_port.h"
namespace corvanta {
using LinePort = Win32SerialPort;
}
#else
#include "platform/qt_serial_port.h"
namespace corvanta {
using LinePort = QtSerialPort;
}
#endif
