#pragma once
// Work that may take seconds (reading a large file, making the clipboard text
// of a large selection) on a thread of its own, so the windows go on while it
// runs. A progress dialog shows once the work has lasted half a second; its
// Cancel stops the work at its next step.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <QProgressDialog>
class QTimer;
class QWidget;

namespace corvanta {

// What the work sees of its job: whether to stop, and where to report how far it is.
class JobProgress {
public:
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // The same, for core functions that look at a flag.
    const std::atomic<bool>& cancelFlag() const { return cancelled_; }
    void report(std::uint64_t done, std::uint64_t total);

private:
    friend class BackgroundJob;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> permille_{0};
};

class BackgroundJob : public QObject {
    Q_OBJECT
public:
    // work runs on a thread of its own and must hold everything it uses
    // (captured shared pointers); finished runs on this thread afterwards
    // unless the job was cancelled. The job deletes itself when it has ended.
    BackgroundJob(QWidget* owner, const QString& label, std::function<void(JobProgress&)> work,
                  std::function<void()> finished);
    ~BackgroundJob() override;

    // The work stops at its next step; finished does not run.
    void cancel();
    QProgressDialog* progressDialog() const { return dialog_; }

signals:
    void ended(bool completed);

private:
    void workEnded();
    void showProgress();

    std::shared_ptr<JobProgress> progress_;
    std::function<void()> finished_;
    QPointer<QProgressDialog> dialog_;
    QTimer* poll_;
};

}  // namespace corvanta
