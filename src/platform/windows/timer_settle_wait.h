#pragma once
// The settle wait on a waitable timer: sleeps shorter than Windows' own
// millisecond sleeps, high resolution where the system grants it, and never
// shorter than asked (what a timer ends early is slept again).
#include "link/settle_wait.h"

namespace corvanta {

class TimerSettleWait final : public SettleWait {
public:
    TimerSettleWait();
    ~TimerSettleWait() override;
    TimerSettleWait(const TimerSettleWait&) = delete;
    TimerSettleWait& operator=(const TimerSettleWait&) = delete;
    void settle(int count) override;

private:
    void* timer_ = nullptr;
};

}  // namespace corvanta
