#pragma once
// The serial port the station's line runs on and the settle wait before a
// frame, as this system has them.
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/windows/timer_settle_wait.h"
#include "platform/windows/win32_serial_port.h"
namespace corvanta {
using LinePort = Win32SerialPort;
using LineSettleWait = TimerSettleWait;
}
#else
#include "link/settle_wait.h"
#include "platform/qt_serial_port.h"
namespace corvanta {
using LinePort = QtSerialPort;
using LineSettleWait = SteadySettleWait;
}
#endif
