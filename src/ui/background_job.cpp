#include "ui/background_job.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QTimer>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace corvanta {

namespace {
constexpr int kScale = 1000;
// Shorter work than this shows no dialog at all.
constexpr int kShowAfterMs = 500;
constexpr int kProgressEveryMs = 100;

// The work yields the processor to the windows: on a busy machine a thread
// of the same rank kept the UI thread waiting for the processor 10-20 ms at a
// time.
void yieldToTheWindows() {
#ifdef __linux__
    // On Linux the nice value belongs to the thread.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
}
}  // namespace

void JobProgress::report(std::uint64_t done, std::uint64_t total) {
    const int permille = total == 0 ? kScale : static_cast<int>(std::min<std::uint64_t>(done, total) * kScale / total);
    permille_.store(permille, std::memory_order_relaxed);
}

BackgroundJob::BackgroundJob(QWidget* owner, const QString& label, std::function<void(JobProgress&)> work,
                             std::function<void()> finished)
    : QObject(owner),
      progress_(std::make_shared<JobProgress>()),
      finished_(std::move(finished)),
      dialog_(new QProgressDialog(label, QStringLiteral("Cancel"), 0, kScale, owner)),
      poll_(new QTimer(this)) {
    dialog_->setObjectName(QStringLiteral("progress"));
    // Modeless: a modal progress dialog runs the event loop inside setValue(),
    // and the other windows stay usable meanwhile anyway.
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setMinimumDuration(kShowAfterMs);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
    connect(dialog_, &QProgressDialog::canceled, this, &BackgroundJob::cancel);
    connect(poll_, &QTimer::timeout, this, &BackgroundJob::showProgress);
    poll_->start(kProgressEveryMs);

    // The thread holds the progress and the work's own captures; of the job
    // only a guarded pointer, which it moves on and never reads: a job deleted
    // meanwhile (its window closed) is told nothing.
    std::thread([progress = progress_, work = std::move(work), job = QPointer<BackgroundJob>(this)]() mutable {
        yieldToTheWindows();
        work(*progress);
        work = nullptr;  // its captures (a whole text, perhaps) are dropped here, not on the UI thread
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [job = std::move(job)] { if (job) job->workEnded(); },
            Qt::QueuedConnection);
    }).detach();
}

BackgroundJob::~BackgroundJob() {
    progress_->cancelled_ = true;
    if (dialog_) dialog_->deleteLater();
}

void BackgroundJob::cancel() { progress_->cancelled_ = true; }

void BackgroundJob::showProgress() {
    if (dialog_ && !progress_->cancelled()) dialog_->setValue(progress_->permille_.load(std::memory_order_relaxed));
}

void BackgroundJob::workEnded() {
    poll_->stop();
    if (dialog_) dialog_->hide();
    const bool completed = !progress_->cancelled();
    if (completed && finished_) finished_();
    emit ended(completed);
    deleteLater();
}

}  // namespace corvanta
