#include "form/StepThread.h"

#include "form/FrontEnd.h"
#include "passes/DatabaseThread.h"

namespace conferez::form {

StepThread::StepThread(FrontEnd& window)
    : window_(window), windowThread_(std::this_thread::get_id()) {}

void StepThread::handOver(std::function<void()> call) {
    {
        const std::lock_guard lock(lock_);
        calls_.push_back(std::move(call));
    }
    window_.wake();
}

void StepThread::run(const std::function<void()>& step, const std::function<void()>& onStop) {
    // The client library is made ready once, on this thread, before any other uses it.
    prepareDatabaseThreads();
    {
        const std::lock_guard lock(lock_);
        stepEnded_ = false;
    }
    std::exception_ptr raised;
    std::thread worker([&] {
        {
            const DatabaseThread client;
            try {
                step();
            } catch (...) {
                raised = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(lock_);
            stepEnded_ = true;
        }
        window_.wake();
    });
    for (;;) {
        std::deque<std::function<void()>> now;
        {
            const std::lock_guard lock(lock_);
            now.swap(calls_);
            if (now.empty() && stepEnded_)
                break;
        }
        for (const std::function<void()>& call : now) call();
        // A call handed over meanwhile, or the step's end, wakes the wait below.
        if (now.empty() && !window_.waitForEvents())
            onStop();
    }
    worker.join();
    if (raised)
        std::rethrow_exception(raised);
}

}  // namespace conferez::form
